// The line reader every text configuration file is read with: a 61440-byte
// buffer; a line ends at LF; CR bytes are left out; a byte 26 (Ctrl-Z) ends the
// file; only the first 255 characters of a line count, CR bytes included in the
// count (the rest is dropped). Formats whose own readers take longer lines may
// set another limit.
#pragma once

#include <memory>
#include <string>
#include <string_view>

class TextFileReader {
 public:
  static constexpr size_t kBufferSize = 61440;
  TextFileReader();
  // Keeps the first `maxLine` characters of each line instead of 255.
  explicit TextFileReader(size_t maxLine);
  ~TextFileReader();
  bool Open(std::string_view name);
  bool IsOpen() const;
  // Next line into `line`; false at the end of the file.
  bool ReadLine(std::string& line);
  void Close();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  size_t max_line_;
};
