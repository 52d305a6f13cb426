#include "support/text_file.h"

#include <vector>

#include "support/platform/platform.h"
#include "support/text.h"

struct TextFileReader::Impl {
  std::unique_ptr<platform::File> file;
  std::vector<unsigned char> buffer;
  size_t pos = 0;
  size_t len = 0;
  bool ended = false;  // end of the file or a Ctrl-Z byte seen

  // Refills the buffer with one read; false when nothing more comes.
  bool Fill() {
    if (ended) return false;
    int64_t n = file->Read(buffer.data(), buffer.size());
    if (n <= 0) {
      ended = true;
      return false;
    }
    pos = 0;
    len = static_cast<size_t>(n);
    return true;
  }
};

TextFileReader::TextFileReader() : max_line_(kMaxText) {}
TextFileReader::TextFileReader(size_t maxLine) : max_line_(maxLine) {}
TextFileReader::~TextFileReader() = default;

bool TextFileReader::Open(std::string_view name) {
  Close();
  int error = 0;
  auto file = platform::OpenFile(name, platform::Access::Read, platform::Share::DenyNone, &error);
  if (!file) return false;
  impl_ = std::make_unique<Impl>();
  impl_->file = std::move(file);
  impl_->buffer.resize(kBufferSize);
  return true;
}

bool TextFileReader::IsOpen() const { return impl_ != nullptr; }

bool TextFileReader::ReadLine(std::string& line) {
  line.clear();
  if (!impl_) return false;
  Impl& r = *impl_;
  size_t counted = 0;  // characters of the line seen so far, CR bytes included
  bool any = false;    // the line has at least one byte (or its LF)
  for (;;) {
    if (r.pos == r.len && !r.Fill()) return any;
    unsigned char c = r.buffer[r.pos];
    if (c == 26) {
      r.ended = true;
      r.pos = r.len = 0;
      return any;
    }
    ++r.pos;
    if (c == '\n') return true;
    any = true;
    if (counted < max_line_) {
      ++counted;
      if (c != '\r') line.push_back(static_cast<char>(c));
    }
  }
}

void TextFileReader::Close() { impl_.reset(); }
