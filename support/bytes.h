// Little-endian decoding and encoding of on-disk numbers, and a bounds-checked
// reader over a byte span with a sticky failure flag.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

inline uint16_t GetU16LE(const unsigned char* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline int16_t GetS16LE(const unsigned char* p) { return static_cast<int16_t>(GetU16LE(p)); }
inline uint32_t GetU32LE(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline int32_t GetS32LE(const unsigned char* p) { return static_cast<int32_t>(GetU32LE(p)); }

inline void PutU16LE(unsigned char* p, uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
inline void PutS16LE(unsigned char* p, int16_t v) { PutU16LE(p, static_cast<uint16_t>(v)); }
inline void PutU32LE(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}
inline void PutS32LE(unsigned char* p, int32_t v) { PutU32LE(p, static_cast<uint32_t>(v)); }

// Reads fields one after another from a span. Any read past the end sets Failed()
// for good and yields zeros; a length is compared with what remains, never added
// to a pointer first.
class ByteReader {
 public:
  ByteReader(const unsigned char* data, size_t size) : data_(data), size_(size) {}
  bool Failed() const { return failed_; }
  size_t Remaining() const { return size_ - pos_; }
  size_t Pos() const { return pos_; }
  // Returns a pointer to the next n bytes, or nullptr (and fails) when fewer remain.
  const unsigned char* Take(size_t n) {
    if (failed_ || n > size_ - pos_) {
      failed_ = true;
      return nullptr;
    }
    const unsigned char* p = data_ + pos_;
    pos_ += n;
    return p;
  }
  uint8_t U8() { auto p = Take(1); return p ? p[0] : 0; }
  uint16_t U16() { auto p = Take(2); return p ? GetU16LE(p) : 0; }
  int16_t S16() { auto p = Take(2); return p ? GetS16LE(p) : 0; }
  uint32_t U32() { auto p = Take(4); return p ? GetU32LE(p) : 0; }
  int32_t S32() { auto p = Take(4); return p ? GetS32LE(p) : 0; }
  void Skip(size_t n) { Take(n); }

 private:
  const unsigned char* data_;
  size_t size_;
  size_t pos_ = 0;
  bool failed_ = false;
};
