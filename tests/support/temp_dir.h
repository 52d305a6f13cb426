// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes away.
#pragma once

#include <string>
#include <string_view>

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The directory, without a trailing separator.
  const std::string& Path() const { return path_; }
  // Path() + "/" + name.
  std::string File(std::string_view name) const;
  // Writes bytes to Path()/name (creating directories on the way) and returns the full path.
  std::string Write(std::string_view name, std::string_view bytes) const;
  // The whole contents of a file, or "" when it cannot be read.
  static std::string Read(std::string_view path);

 private:
  std::string path_;
};
