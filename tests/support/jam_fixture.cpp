/*
 * Builds the files of a JAM message base in memory and puts them on disk for tests. The Add calls
 * queue entries in index order, Build turns the queue into bytes without changing it, and
 * WriteBase stores the result. SetU32At and TruncateTo then damage or adjust a file already
 * written.
 */
#include "tests/support/jam_fixture.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace jamfix {
namespace {

// Shifts put the low byte first whatever the host's byte order: 0x12345678 becomes 78 56 34 12.
void Put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void Put16(std::string& s, uint16_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>(v >> 8));
}

}  // namespace

Builder& Builder::Add(const Msg& m) {
  // The two zeros are placeholders; Build works out the index record of a real message itself.
  entries_.push_back({m, 0, 0});
  return *this;
}

Builder& Builder::AddFree() {
  entries_.push_back({std::nullopt, -1, 0xFFFFFFFFu});
  return *this;
}

Builder& Builder::AddEntry(int32_t hdr_offset, uint32_t user_crc) {
  // Adds an index record only: no header or text is written for it, so hdr_offset may point
  // anywhere.
  entries_.push_back({std::nullopt, hdr_offset, user_crc});
  return *this;
}

Builder& Builder::AddLastRead(uint32_t crc, int32_t user, int32_t last, int32_t high) {
  Put32(jlr_, crc);
  Put32(jlr_, static_cast<uint32_t>(user));
  Put32(jlr_, static_cast<uint32_t>(last));
  Put32(jlr_, static_cast<uint32_t>(high));
  return *this;
}

Files Builder::Build() const {
  Files f;
  int32_t count = 0;
  // Only real messages count; free and raw index entries do not. A value in active_msgs_ replaces
  // this count in ActiveMsgs but not in ModCounter.
  for (const Entry& e : entries_) count += e.M ? 1 : 0;
  // Base header: signature, DateCreated, ModCounter, ActiveMsgs, PasswordCRC,
  // BaseMsgNum, 1000 reserved bytes.
  f.Jhr = std::string("JAM\0", 4);
  Put32(f.Jhr, 0x5A000000u);
  Put32(f.Jhr, static_cast<uint32_t>(count));
  Put32(f.Jhr, static_cast<uint32_t>(active_msgs_.value_or(count)));
  Put32(f.Jhr, 0xFFFFFFFFu);
  Put32(f.Jhr, static_cast<uint32_t>(base_msg_num_));
  f.Jhr.append(1000, '\0');

  uint32_t num = static_cast<uint32_t>(base_msg_num_);  // MsgNum field, wrapping
  for (const Entry& e : entries_) {
    if (!e.M) {
      Put32(f.Jdx, e.Crc);
      Put32(f.Jdx, static_cast<uint32_t>(e.Offset));
      // An entry without a message still uses up a number, so numbers follow index position: with
      // base number 1, message, free, message, the last one gets 3.
      ++num;
      continue;
    }
    const Msg& m = *e.M;
    std::string subs;
    for (const Subfield& s : m.Subfields) {
      Put16(subs, s.Id);
      Put16(subs, 0);
      Put32(subs, static_cast<uint32_t>(s.Data.size()));
      subs += s.Data;
    }
    // Taken before the header is appended, so it is where this header will start. The first is at
    // 1024 (24 bytes of fields plus 1000 reserved).
    const uint32_t offset = static_cast<uint32_t>(f.Jhr.size());
    Put32(f.Jdx, 0x12345678u);
    Put32(f.Jdx, offset);

    // The explicit length keeps the zero byte, at which a plain C string would end.
    std::string h("JAM\0", 4);
    Put16(h, 1);
    Put16(h, 0);
    // An override changes only the stated length; the real subfields are still written in full.
    // TxtOffset and TxtLen below work the same way.
    Put32(h, static_cast<uint32_t>(m.SubfieldLen.value_or(static_cast<int32_t>(subs.size()))));
    Put32(h, 0);                 // TimesRead
    Put32(h, 0xFFFFFFFFu);       // MSGIDcrc
    Put32(h, 0xFFFFFFFFu);       // REPLYcrc
    Put32(h, 0);                 // ReplyTo
    Put32(h, 0);                 // Reply1st
    Put32(h, 0);                 // ReplyNext
    Put32(h, static_cast<uint32_t>(m.DateWritten));
    Put32(h, static_cast<uint32_t>(m.DateReceived));
    Put32(h, static_cast<uint32_t>(m.DateProcessed));
    Put32(h, num);
    Put32(h, m.Attribute);
    Put32(h, 0);                 // Attribute2
    Put32(h, static_cast<uint32_t>(m.TxtOffset.value_or(static_cast<int32_t>(f.Jdt.size()))));
    Put32(h, static_cast<uint32_t>(m.TxtLen.value_or(static_cast<int32_t>(m.Body.size()))));
    Put32(h, 0xFFFFFFFFu);       // PasswordCRC
    Put32(h, 0);                 // Cost
    f.Jhr += h + subs;
    f.Jdt += m.Body;
    ++num;
  }
  f.Jlr = jlr_;
  return f;
}

void WriteBase(const Files& f, const std::string& base, bool with_jlr) {
  WriteFile(base + ".jhr", f.Jhr);
  WriteFile(base + ".jdx", f.Jdx);
  WriteFile(base + ".jdt", f.Jdt);
  // Without the flag, a .jlr file already there is left as it is.
  if (with_jlr) WriteFile(base + ".jlr", f.Jlr);
}

std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + p.string());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + p.string());
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void SetU32At(const std::filesystem::path& p, size_t offset, uint32_t v) {
  std::string s = ReadFile(p);
  // All four bytes must lie within the file, so a patch never lengthens it: in 10 bytes the last
  // valid offset is 6.
  if (offset + 4 > s.size()) throw std::runtime_error("offset past the end of " + p.string());
  for (int i = 0; i < 4; ++i) s[offset + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  WriteFile(p, s);
}

void TruncateTo(const std::filesystem::path& p, size_t n) { std::filesystem::resize_file(p, n); }

TempDir::TempDir() {
  // The counter keeps names apart within one process even when two clock readings are equal.
  static std::atomic<int> counter{0};
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  path_ = std::filesystem::temp_directory_path() /
          ("norvel-jam-" + std::to_string(stamp) + "-" + std::to_string(std::random_device{}()) +
           "-" + std::to_string(counter++));
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  // The error_code overload reports failure without a filesystem exception, which must not leave a
  // destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace jamfix
