// The scan with its messages loaded on reader threads against the scan on one
// thread: for Squish, JAM and *.MSG bases on disk, clean and damaged byte by byte,
// everything a scan leaves (the area's results, every statistic table in its
// order, the data file's entries) must come out the same for every number of
// readers and every chunk size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "config/area_def.h"
#include "msgbase/base_factory.h"
#include "msgbase/msg_base.h"
#include "stats/area_scan.h"
#include "stats/data_file.h"
#include "stats/echo_stats.h"
#include "stats/line_pool.h"
#include "support/clock.h"
#include "support/dates.h"
#include "support/streams.h"
#include "tests/support/jam_fixture.h"
#include "tests/support/squish_fixture.h"

namespace {

namespace fs = std::filesystem;

// ---- Everything a scan leaves, as text ---------------------------------------------

std::string Esc(std::string_view S) {
  std::string out;
  for (const char ch : S) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c >= 0x7F || c == '\\') {
      char b[5];
      std::snprintf(b, sizeof b, "\\x%02X", c);
      out += b;
    } else {
      out += ch;
    }
  }
  return out;
}

// One fact a line, so that a difference can be shown as the first line that differs.
std::string Render(bool Opened, const AreaDef& A, const EchoStats& S, const DataList& D) {
  std::string o;
  auto line = [&o](const std::string& s) {
    o += s;
    o += '\n';
  };
  line("opened " + std::to_string(Opened));
  line("MsgCount " + std::to_string(A.MsgCount));
  line("DaysToStat " + std::to_string(A.DaysToStat));
  line("FirstDate " + A.FirstDate);
  line("LastDate " + A.LastDate);
  line("AvgDelivery " + std::to_string(A.AvgDelivery));
  line("PerDay " + std::to_string(A.PerDay));
  // An entry's key, and the spelling kept for it where that differs.
  auto key = [](std::string_view Name, const Spellings& Spelled) {
    const std::string_view shown = Spelled.Of(Name);
    return "[" + Esc(Name) + "]" + (shown != Name ? " as [" + Esc(shown) + "]" : "");
  };
  auto names = [&](const char* Table, const NameList& L, const Spellings& Spelled) {
    for (const NameCount* e : L) line(std::string(Table) + " " + key(e->Name, Spelled) + " " + std::to_string(e->Count));
  };
  names("Writers", S.Writers, S.WriterSpellings);
  names("Recipients", S.Recipients, S.RecipientSpellings);
  names("Subjects", S.Subjects, S.SubjectSpellings);
  names("Programs", S.Programs, Spellings());
  names("Systems", S.Systems, Spellings());
  for (size_t i = 0; i < S.Pairs.size(); ++i) {
    const PairList::Pair& p = S.Pairs[i];
    line("Pairs [" + Esc(p.From->Name) + "] [" + Esc(p.To->Name) + "] as [" + Esc(S.Pairs.ShownFrom(p)) + "] [" +
         Esc(S.Pairs.ShownTo(p)) + "] " + std::to_string(p.Count));
  }
  names("Totals", S.Totals, S.TotalSpellings);
  for (int d = 0; d < 7; ++d) line("Weekdays " + std::to_string(d) + " " + std::to_string(S.Weekdays[d]));
  for (const SizeStat* e : S.Sizes)
    line("Sizes " + key(e->Name, S.WriterSpellings) + " " + std::to_string(e->Size) + " " +
         std::to_string(e->Lines) + " " + std::to_string(e->Quoted));
  for (const auto& d : S.Days)
    line("Days " + std::to_string(d->Day) + "." + std::to_string(d->Month) + "." + std::to_string(d->Year) + " " +
         std::to_string(d->Count));
  for (int h = 0; h < 24; ++h) line("Hours " + std::to_string(h) + " " + std::to_string(S.Hours[h]));
  for (const auto& e : D) line("Data [" + Esc(e->Tag) + "] " + std::to_string(e->LastMsgNum));
  return o;
}

std::string FirstDifference(const std::string& Want, const std::string& Got) {
  size_t at = 0, lineNo = 1;
  while (at < Want.size() && at < Got.size()) {
    const size_t w = Want.find('\n', at), g = Got.find('\n', at);
    if (Want.compare(at, w - at + 1, Got, at, g - at + 1) != 0)
      return "line " + std::to_string(lineNo) + ": one thread [" + Want.substr(at, w - at) + "], readers [" +
             Got.substr(at, g - at) + "]";
    at = w + 1;
    ++lineNo;
  }
  return "line " + std::to_string(lineNo) + ": one thread has " + std::to_string(Want.size() - at) +
         " more bytes, readers " + std::to_string(Got.size() - at);
}

// ---- Random messages ----------------------------------------------------------------

class Rng {
 public:
  explicit Rng(uint32_t Seed) : g_(Seed) {}
  uint32_t Below(uint32_t N) { return static_cast<uint32_t>(g_() % N); }
  bool Percent(uint32_t P) { return Below(1000) < P * 10; }
  bool PerMille(uint32_t P) { return Below(1000) < P; }
  uint32_t Raw() { return static_cast<uint32_t>(g_()); }
  const std::string& Pick(const std::vector<std::string>& V) { return V[Below(static_cast<uint32_t>(V.size()))]; }

 private:
  std::mt19937 g_;
};

const std::vector<std::string> kWords = {
    "hello", "all", "the", "nodelist", "is", "out", "today", "\xAF\xE0\xA8\xA2\xA5\xE2",  // CP866
    "fido", "point", "boss", "echo", ">", "-->", "@", "---", "*", "Origin:", "quote", "x"};

// Character set kludges, known, unknown and empty ones.
const std::vector<std::string> kCharsetKludges = {
    "CHRS: UTF-8 4", "CHRS: KOI8-R 2", "CHRS: CP1251 2", "CHRS: IBMPC 2", "CHRS: +7_FIDO 2",
    "CHRS:",         "CHRS: MARTIAN 2", "CODEPAGE: 866", "CODEPAGE: 1251"};

// A name, recipient or subject: a small pool with empty ones, near the width of a
// Squish field, and many more that appear a few times each.
std::string RandomName(Rng& R, const char* Many, uint32_t ManyCount) {
  static const std::vector<std::string> pool = {
      "Alex Ivanov", "Sergey Petrov", "All", "", "", "Vasya Pupkin", "SysOp", "sysop", "Sysop ",
      "\x88\xA2\xA0\xAD \x8F\xA5\xE2\xE0\xAE\xA2", std::string(35, 'N'), std::string(36, 'M'),
      std::string(40, 'L'), " ", "Re: test", "RE: Re: test",
      // One writer in several character sets and letter cases, for the scans that
      // decode: UTF-8, KOI8-R, CP1251, a UTF-8 name cut by a 36-byte field.
      "Сергей Ёлкин", "СЕРГЕЙ ЁЛКИН", "\xF3\xC5\xD2\xC7\xC5\xCA \xB3\xCC\xCB\xC9\xCE",
      "\xD1\xE5\xF0\xE3\xE5\xE9 \xA8\xEB\xEA\xE8\xED", "Сергей Ёлкин из Москвы \xD0"};
  if (R.Percent(35)) return Many + std::to_string(R.Below(ManyCount));
  return R.Pick(pool);
}

std::string RandomLine(Rng& R) {
  auto words = [&R](uint32_t n) {
    std::string s;
    for (uint32_t i = 0; i < n; ++i) s += (i ? " " : "") + R.Pick(kWords);
    return s;
  };
  switch (R.Below(20)) {
    case 0: return "> " + words(1 + R.Below(8));
    case 1: return " AB> " + words(1 + R.Below(8));
    case 2: return "";
    case 3: {
      const uint32_t k = R.Below(8);
      return k == 0 ? "---" : k == 1 ? "--- hpt/lnx 1." + std::to_string(R.Below(20)) : "--- GoldED+/LNX 1.1.5";
    }
    case 4: {
      const std::string node = "2:5020/" + std::to_string(R.Below(9999));
      switch (R.Below(6)) {
        case 0: return " * Origin: The (inner) place (" + node + "." + std::to_string(R.Below(9)) + ")";
        case 1: return " * Origin: no address at all";
        case 2: return " * Origin: relative (" + std::to_string(R.Below(99)) + ")";
        default: return " * Origin: Somewhere far away (" + node + ")";
      }
    }
    case 5: return "@PATH: 5020/1";
    case 6: return "SEEN-BY: 5020/1 2 3 " + std::to_string(R.Below(999));
    case 7: return "\x01PATH: 5020/1 " + std::to_string(R.Below(999));
    case 8: {  // longer than a line GetString gives, ">" somewhere
      std::string s(200 + R.Below(500), 'w');
      s[R.Below(static_cast<uint32_t>(s.size()))] = '>';
      return s;
    }
    case 9: {  // ">" around the 11th character
      std::string s(8 + R.Below(8), 'q');
      const size_t at = 9 + R.Below(3);
      s[at < s.size() ? at : 0] = '>';
      return s;
    }
    default: return words(R.Below(14));
  }
}

// A text of exactly Size bytes: lines ended mostly by CR, some by CR LF or LF, a
// few zero bytes, the last line possibly cut.
std::string RandomText(Rng& R, size_t Size) {
  std::string t;
  while (t.size() < Size) {
    t += RandomLine(R);
    const uint32_t e = R.Below(50);
    t += e == 0 ? std::string("\r\n") : e == 1 ? std::string("\n") : e == 2 ? std::string(1, '\0') : "\r";
  }
  t.resize(Size);
  return t;
}

size_t RandomTextSize(Rng& R) {
  const uint32_t k = R.Below(1000);
  if (k < 60) return 0;
  if (k < 66) return 20000 + R.Below(12000);
  if (k < 74) return 32769 + R.Below(8200);  // past 32 KB
  if (k < 76) return 32767 + R.Below(3);
  return R.Below(1500);
}

// Written dates from late October 2023 to a few days past today (1 March 2024),
// in Unix seconds; some zero.
constexpr int32_t kFirstWritten = 1697760000;  // 2023-10-20
constexpr int32_t kLastWritten = 1709683200;   // 2024-03-06
int32_t RandomWritten(Rng& R) {
  if (R.Percent(3)) return 0;
  return kFirstWritten + static_cast<int32_t>(R.Below(static_cast<uint32_t>(kLastWritten - kFirstWritten)));
}
int32_t RandomArrived(Rng& R, int32_t Written) {
  const uint32_t k = R.Below(100);
  if (k < 5) return 0;
  if (k < 7) return Written - static_cast<int32_t>(R.Below(200000));  // before it was written
  if (k < 8) return Written + static_cast<int32_t>(R.Below(300000000));  // years later
  return Written + static_cast<int32_t>(R.Below(3 * 86400));
}

uint32_t SquishStamp(Rng& R, int32_t Secs) {
  if (Secs == 0) return 0;
  if (R.PerMille(5)) return R.Raw();  // anything at all
  DateTimeRec d;
  UnixToDateTime(Secs, d);
  const int hour = R.PerMille(10) ? 24 + static_cast<int>(R.Below(8)) : d.Hour;  // no such hour
  return sqfix::Stamp(d.Year, d.Month, d.Day, hour, d.Min, d.Sec);
}

std::string Hex8(uint32_t V) {
  char b[9];
  std::snprintf(b, sizeof b, "%08x", V);
  return b;
}

constexpr size_t kMessages = 2500;
// A base of many short messages, whose index spans more than one read window of
// either format (4096 JAM entries, 5461 Squish records).
constexpr size_t kManyMessages = 6000;
size_t ShortTextSize(Rng& R) { return R.Below(200); }

// The messages of the random Squish base: identifiers rising with gaps.
const std::vector<sqfix::Msg>& RandomSquishMsgs(size_t N = kMessages) {
  static std::map<size_t, std::vector<sqfix::Msg>> made;
  std::vector<sqfix::Msg>& msgs = made[N];
  if (msgs.empty()) msgs = [N] {
    Rng r(20240301 + static_cast<uint32_t>(N));
    std::vector<sqfix::Msg> out(N);
    int32_t uid = 0;
    for (sqfix::Msg& m : out) {
      uid += 1 + (r.Percent(10) ? static_cast<int32_t>(r.Below(4)) : 0);
      m.Uid = uid;
      m.From = RandomName(r, "Writer ", 150);
      m.To = RandomName(r, "Reader ", 60);
      m.Subj = RandomName(r, "Topic ", 400);
      const int32_t written = RandomWritten(r);
      m.Written = SquishStamp(r, written);
      m.Arrived = SquishStamp(r, written == 0 ? (r.Percent(50) ? 0 : kFirstWritten) : RandomArrived(r, written));
      if (!r.Percent(10)) {
        m.Ctrl = "\x01MSGID: 2:5020/" + std::to_string(r.Below(999)) + " " + Hex8(r.Raw());
        if (r.Percent(30)) m.Ctrl += "\x01REPLY: 2:5020/1 " + Hex8(r.Raw());
        if (r.Percent(40)) m.Ctrl += "\x01PID: GoldED+/LNX 1.1.5";
        if (r.Percent(40)) m.Ctrl += "\x01" + r.Pick(kCharsetKludges);
        if (r.Percent(50)) m.Ctrl += '\0';
      }
      m.Text = RandomText(r, N > kMessages ? ShortTextSize(r) : RandomTextSize(r));
    }
    return out;
  }();
  return msgs;
}

// The random JAM base: subfields in the usual order or shuffled, some missing
// (no MSGID, no names), free index entries between the messages.
jamfix::Files MakeRandomJamFiles(int32_t BaseMsgNum, size_t N) {
  Rng r(19991231 + static_cast<uint32_t>(N));
  jamfix::Builder b;
  b.BaseMsgNum(BaseMsgNum);
  for (size_t i = 0; i < N; ++i) {
    if (r.Percent(2)) b.AddFree();
    jamfix::Msg m;
    auto add = [&m](uint16_t Id, std::string Data) { m.Subfields.push_back({Id, std::move(Data)}); };
    if (r.Percent(80)) add(0, "2:5020/" + std::to_string(r.Below(9999)));
    if (r.Percent(92)) add(2, RandomName(r, "Writer ", 150));
    if (r.Percent(92)) add(3, RandomName(r, "Reader ", 60));
    if (r.Percent(70)) add(4, "2:5020/" + std::to_string(r.Below(999)) + " " + Hex8(r.Raw()));
    if (r.Percent(20)) add(5, "2:5020/1 " + Hex8(r.Raw()));
    if (r.Percent(92)) add(6, RandomName(r, "Topic ", 400));
    if (r.Percent(20)) add(7, "GoldED+/LNX 1.1.5");
    if (r.Percent(30)) add(2000, r.Percent(50) ? "TID: hpt/lnx 1.9" : "CHRS: CP866 2");
    if (r.Percent(30)) add(2000, r.Pick(kCharsetKludges));
    if (r.Percent(3)) add(2000, "broken\rkludge");
    if (r.Percent(50)) add(2001, "5020/1 2 3 " + std::to_string(r.Below(999)));
    if (r.Percent(50)) add(2002, "5020/1 " + std::to_string(r.Below(999)));
    if (r.Percent(20)) add(2004, "0300");
    if (r.Percent(2)) add(9, "FILE.ZIP");     // an attached file's name
    if (r.Percent(2)) add(9999, "unknown");  // a kind no one knows
    if (r.Percent(10)) std::shuffle(m.Subfields.begin(), m.Subfields.end(), std::mt19937(r.Raw()));
    if (r.Percent(2)) m.Attribute = r.Raw();
    const int32_t written = RandomWritten(r);
    m.DateWritten = r.PerMille(3) ? static_cast<int32_t>(r.Raw()) : written;
    m.DateReceived = RandomArrived(r, written);
    m.DateProcessed = m.DateReceived;
    m.Body = RandomText(r, N > kMessages ? ShortTextSize(r) : RandomTextSize(r));
    b.Add(m);
  }
  b.AddLastRead(0x12345678u, 1, 5, 10);
  return b.Build();
}
jamfix::Files RandomJamFiles(int32_t BaseMsgNum, size_t N = kMessages) {
  static std::map<std::pair<int32_t, size_t>, jamfix::Files> made;
  const auto [at, added] = made.try_emplace({BaseMsgNum, N});
  if (added) at->second = MakeRandomJamFiles(BaseMsgNum, N);
  return at->second;
}

// ---- Byte surgery ------------------------------------------------------------------

void Put32(std::string& B, size_t Ofs, uint32_t V) { sqfix::PutU32(B, Ofs, V); }
uint32_t Get32(const std::string& B, size_t Ofs) { return sqfix::GetU32(B, Ofs); }

// Squish: index record I at 12 x I (frame offset, identifier, hash); a frame's
// header fields at +12 frame length, +16 message length, +20 control length, +24
// frame type; the message header follows the frame's 28 bytes.
constexpr size_t kSqRec = 12, kSqFrame = 28, kSqHeader = 238;
size_t SqFrame(const sqfix::Base& B, size_t I) { return Get32(B.Sqi, I * kSqRec); }
size_t SqRecords(const sqfix::Base& B) { return B.Sqi.size() / kSqRec; }
// The first message at or after record I whose text is longer than Min bytes.
size_t SqLongText(const sqfix::Base& B, size_t I, uint32_t Min) {
  for (;; ++I) {
    const size_t f = SqFrame(B, I);
    if (Get32(B.Sqd, f + 16) - kSqHeader - Get32(B.Sqd, f + 20) > Min) return I;
  }
}

// JAM: index entry I at 8 x I (recipient CRC, header offset); a header's
// SubfieldLen at +8, TxtOffset at +60, TxtLen at +64, subfields from +76; the
// base header's BaseMsgNum at 20.
constexpr size_t kJamEntry = 8, kJamFixed = 76;
// The header offset of the first used entry at or after I, and that entry.
size_t JamUsed(const jamfix::Files& F, size_t& I) {
  while (Get32(F.Jdx, I * kJamEntry + 4) == 0xFFFFFFFFu) ++I;
  return Get32(F.Jdx, I * kJamEntry + 4);
}
size_t JamHdr(const jamfix::Files& F, size_t I) { return JamUsed(F, I); }
size_t JamEntries(const jamfix::Files& F) { return F.Jdx.size() / kJamEntry; }

// Places a damage hits: the first messages, both sides of chunk borders, the
// middle, the last.
const std::vector<size_t> kSpots = {0, 1, 2, 63, 64, 65, 700, 1023, 1024, 2046, 2047, 2048, kMessages - 1};

// ---- The cases ----------------------------------------------------------------------

// A case writes its bases into Dir and gives their base paths (type letter + path).
struct Case {
  std::string Name;
  std::function<std::vector<std::string>(const fs::path& Dir)> Make;
};

Case SquishCase(std::string Name, std::function<void(sqfix::Base&)> Damage, size_t N = kMessages) {
  return {std::move(Name), [Damage, N](const fs::path& Dir) {
            sqfix::Base b = sqfix::Build(RandomSquishMsgs(N), RandomSquishMsgs(N).back().Uid + 5);
            Damage(b);
            sqfix::WriteBase((Dir / "area").string(), b);
            return std::vector<std::string>{"S" + (Dir / "area").string()};
          }};
}

Case JamCase(std::string Name, std::function<void(jamfix::Files&)> Damage, int32_t BaseMsgNum = 1,
             size_t N = kMessages) {
  return {std::move(Name), [Damage, BaseMsgNum, N](const fs::path& Dir) {
            jamfix::Files f = RandomJamFiles(BaseMsgNum, N);
            Damage(f);
            jamfix::WriteBase(f, (Dir / "area").string());
            return std::vector<std::string>{"J" + (Dir / "area").string()};
          }};
}

// The bases of a folder of tests/data, copied.
Case DataCase(std::string Name, std::string Folder, char Kind, std::vector<std::string> Bases) {
  return {std::move(Name), [Folder, Kind, Bases](const fs::path& Dir) {
            fs::copy(fs::path(NORVEL_TEST_DATA) / Folder, Dir / "copy", fs::copy_options::recursive);
            std::vector<std::string> out;
            for (const std::string& b : Bases) out.push_back(Kind + (Dir / "copy" / b).string());
            return out;
          }};
}

// A base written by the program's own writer, some of its messages deleted and
// others stored after that (into freed room, where the format reuses it).
Case WrittenCase(std::string Name, char Kind) {
  return {std::move(Name), [Kind](const fs::path& Dir) {
            const std::string path = (Dir / "own").string();
            std::unique_ptr<MsgBase> b;
            EXPECT_TRUE(NewMsgBase(std::string(1, Kind) + path, b));
            EXPECT_TRUE(b->CreateBase(path));
            Rng r(77);
            auto store = [&] {
              EXPECT_TRUE(b->StartNewMsg());
              b->SetMailType(1);
              b->SetFrom(RandomName(r, "Writer ", 30));
              b->SetTo(RandomName(r, "Reader ", 10));
              b->SetSubj(RandomName(r, "Topic ", 40));
              const int32_t written = RandomWritten(r);
              DateTimeRec w, a;
              UnixToDateTime(written, w);
              UnixToDateTime(RandomArrived(r, written), a);
              b->SetDateWritten(w);
              b->SetDateArrived(a);
              if (r.Percent(70)) b->PutString("\x01MSGID: 2:5020/1 " + Hex8(r.Raw()));
              const std::string text = RandomText(r, RandomTextSize(r) / 4);
              for (size_t at = 0; at < text.size();) {
                size_t end = text.find('\r', at);
                if (end == std::string::npos) end = text.size();
                b->PutString(text.substr(at, std::min<size_t>(end - at, 250)));
                at = end + 1;
              }
              EXPECT_TRUE(b->WriteMsg());
            };
            for (int i = 0; i < 300; ++i) store();
            for (int32_t n = 3; n <= 300; n += 7) {
              b->SeekFirst(n);
              if (b->SeekFound() && b->GetMsgNum() == n) {
                EXPECT_TRUE(b->DeleteMsg()) << n;
              }
            }
            for (int i = 0; i < 40; ++i) store();
            CloseMsgBase(b);
            return std::vector<std::string>{std::string(1, Kind) + path};
          }};
}

std::vector<Case> Cases() {
  std::vector<Case> c;
  // ---- Squish
  c.push_back(SquishCase("SquishRandom", [](sqfix::Base&) {}));
  c.push_back(SquishCase("SquishFrameSignaturesBroken", [](sqfix::Base& b) {
    for (const size_t i : kSpots) Put32(b.Sqd, SqFrame(b, i), 0x12345678u);
  }));
  c.push_back(SquishCase("SquishFramesMarkedFree", [](sqfix::Base& b) {
    for (const size_t i : kSpots) sqfix::PutU16(b.Sqd, SqFrame(b, i) + 24, 1);
    for (size_t i = 300; i < 450; ++i) sqfix::PutU16(b.Sqd, SqFrame(b, i) + 24, i % 3 == 0 ? 1 : 7);
  }));
  c.push_back(SquishCase("SquishIndexOffsetsAstray", [](sqfix::Base& b) {
    const auto end = static_cast<uint32_t>(b.Sqd.size());
    const std::vector<uint32_t> ofs = {end + 100, end, end - 10, end - static_cast<uint32_t>(kSqFrame),  // past and at the end
                                       0, 0xFFFFFFF0u, 0x80000000u, 255,            // none, negative, the header
                                       static_cast<uint32_t>(SqFrame(b, 5)),        // another message's frame
                                       static_cast<uint32_t>(SqFrame(b, 9) + 300)};  // inside a frame
    for (size_t k = 0; k < ofs.size(); ++k) Put32(b.Sqi, kSpots[k] * kSqRec, ofs[k]);
    for (size_t i = 1500; i < 1600; ++i) Put32(b.Sqi, i * kSqRec, end + static_cast<uint32_t>(i));
  }));
  c.push_back(SquishCase("SquishIndexIdentifierZero", [](sqfix::Base& b) { Put32(b.Sqi, 1500 * kSqRec + 4, 0); }));
  c.push_back(SquishCase("SquishIndexIdentifiersOutOfOrder", [](sqfix::Base& b) {
    for (size_t i = 100; i < 2400; i += 97) Put32(b.Sqi, i * kSqRec + 4, Get32(b.Sqi, (i + 500) % SqRecords(b) * kSqRec + 4));
    Put32(b.Sqi, 1200 * kSqRec + 4, 0xFFFFFFFFu);  // negative
    Put32(b.Sqi, 1201 * kSqRec + 4, 0x7FFFFFFFu);
  }));
  c.push_back(SquishCase("SquishIndexCutMidRecord", [](sqfix::Base& b) { b.Sqi.resize(1800 * kSqRec + 7); }));
  c.push_back(SquishCase("SquishDataCutMidText", [](sqfix::Base& b) {
    const size_t f = SqFrame(b, SqLongText(b, 1900, 2000));
    b.Sqd.resize(f + kSqFrame + kSqHeader + Get32(b.Sqd, f + 20) + 1000);
  }));
  c.push_back(SquishCase("SquishDataCutMidHeader", [](sqfix::Base& b) { b.Sqd.resize(SqFrame(b, 2100) + kSqFrame + 100); }));
  c.push_back(SquishCase("SquishControlLengths", [](sqfix::Base& b) {
    const std::vector<uint32_t> clen = {0x7FFFFFF0u, 0x80000000u, 65519, 65520, 0, 100000};
    for (size_t k = 0; k < kSpots.size(); ++k) Put32(b.Sqd, SqFrame(b, kSpots[k]) + 20, clen[k % clen.size()]);
    const size_t f = SqFrame(b, 1500);  // longer than the message
    Put32(b.Sqd, f + 20, Get32(b.Sqd, f + 16) + 50);
  }));
  c.push_back(SquishCase("SquishMessageLengths", [](sqfix::Base& b) {
    // Past the end of the file only late in the file, where little text follows.
    const std::vector<uint32_t> len = {10, 0xFFFFFF00u, kSqHeader, 0};
    for (size_t k = 0; k < kSpots.size(); ++k)
      Put32(b.Sqd, SqFrame(b, kSpots[k]) + 16, kSpots[k] >= 2047 ? 0x7FFFFFFFu : len[k % len.size()]);
  }));
  c.push_back(SquishCase("SquishEmptyIndex", [](sqfix::Base& b) { b.Sqi.clear(); }));
  c.push_back(SquishCase("SquishNextIdentifierLow", [](sqfix::Base& b) { Put32(b.Sqd, 20, 1); }));
  c.push_back(SquishCase(
      "SquishManyShortMessages",
      [](sqfix::Base& b) {  // damage on both sides of the index window's border
        Put32(b.Sqd, SqFrame(b, 5460), 0x12345678u);
        Put32(b.Sqi, 5461 * kSqRec, static_cast<uint32_t>(b.Sqd.size()) + 1);
        sqfix::PutU16(b.Sqd, SqFrame(b, 5462) + 24, 1);
        // A text that runs to the end of the file, larger than a reader's window.
        Put32(b.Sqd, SqFrame(b, 2000) + 16, 0x7FFFFFFFu);
      },
      kManyMessages));
  // ---- JAM
  c.push_back(JamCase("JamRandom", [](jamfix::Files&) {}));
  c.push_back(JamCase("JamDeletedEntries", [](jamfix::Files& f) {
    for (const size_t i : kSpots) Put32(f.Jdx, i * kJamEntry + 4, 0xFFFFFFFFu);
    for (size_t i = 1000; i < 1100; ++i) Put32(f.Jdx, i * kJamEntry + 4, 0xFFFFFFFFu);  // more than a chunk
    for (size_t i = JamEntries(f) - 70; i < JamEntries(f); ++i) Put32(f.Jdx, i * kJamEntry + 4, 0xFFFFFFFFu);
  }));
  c.push_back(JamCase("JamIndexOffsetsAstray", [](jamfix::Files& f) {
    const auto end = static_cast<uint32_t>(f.Jhr.size());
    const std::vector<uint32_t> ofs = {end + 1, end, end - 10, 0xFFFFFFFEu, 0x80000000u, 0, 1024,
                                       static_cast<uint32_t>(JamHdr(f, 7)), static_cast<uint32_t>(JamHdr(f, 9) + 20)};
    for (size_t k = 0; k < ofs.size(); ++k) Put32(f.Jdx, kSpots[k] * kJamEntry + 4, ofs[k]);
    for (size_t i = 1500; i < 1600; ++i) Put32(f.Jdx, i * kJamEntry + 4, end + static_cast<uint32_t>(i));
  }));
  c.push_back(JamCase("JamHeadersDamaged", [](jamfix::Files& f) {
    const auto txtEnd = static_cast<uint32_t>(f.Jdt.size());
    for (size_t k = 0; k < kSpots.size(); ++k) {
      const size_t h = JamHdr(f, kSpots[k]);
      switch (k % 7) {
        case 0: Put32(f.Jhr, h + 60, txtEnd + 1); break;         // text past the end
        case 1: Put32(f.Jhr, h + 60, txtEnd); break;             // text at the end
        case 2: Put32(f.Jhr, h + 64, 0); break;                  // no text
        case 3: Put32(f.Jhr, h + 64, 0xFFFFFFF0u); break;        // negative text length
        case 4: Put32(f.Jhr, h + 60, 0xFFFFFFFFu); break;        // negative text offset
        case 5: Put32(f.Jhr, h, 0x11223344u); break;             // no signature
        case 6: Put32(f.Jhr, h + 60, txtEnd - 5); break;         // text running past the end
      }
    }
    // A length past the end late in the file, where little text follows.
    Put32(f.Jhr, JamHdr(f, kMessages - 40) + 64, 0x7FFFFFFFu);
  }));
  c.push_back(JamCase("JamSubfieldsPastTheHeader", [](jamfix::Files& f) {
    for (size_t k = 0; k < kSpots.size(); ++k) {
      const size_t h = JamHdr(f, kSpots[k]);
      switch (k % 5) {
        case 0: Put32(f.Jhr, h + 8, 0x7FFFFFFFu); break;  // subfield area past the header
        case 1: Put32(f.Jhr, h + 8, 0xFFFFFF00u); break;  // negative
        case 2: Put32(f.Jhr, h + 8, 3); break;            // shorter than a subfield's head
        case 3:  // the first subfield's data past the area
          if (Get32(f.Jhr, h + 8) >= 8) Put32(f.Jhr, h + kJamFixed + 4, 0x00100000u);
          break;
        case 4:  // a negative subfield length
          if (Get32(f.Jhr, h + 8) >= 8) Put32(f.Jhr, h + kJamFixed + 4, 0xFFFFFFFFu);
          break;
      }
    }
  }));
  c.push_back(JamCase("JamIndexCutMidRecord", [](jamfix::Files& f) { f.Jdx.resize(1700 * kJamEntry + 5); }));
  c.push_back(JamCase("JamTextCutMidText", [](jamfix::Files& f) {
    for (size_t i = 1900;; ++i) {
      const size_t h = JamHdr(f, i);
      if (Get32(f.Jhr, h + 64) > 2000) {
        f.Jdt.resize(Get32(f.Jhr, h + 60) + Get32(f.Jhr, h + 64) / 2);
        return;
      }
    }
  }));
  c.push_back(JamCase("JamHeaderFileCutMidHeader", [](jamfix::Files& f) { f.Jhr.resize(JamHdr(f, 2100) + 40); }));
  c.push_back(JamCase("JamEmptyIndex", [](jamfix::Files& f) { f.Jdx.clear(); }));
  c.push_back(JamCase("JamBaseNumber500", [](jamfix::Files&) {}, 500));
  c.push_back(JamCase("JamBaseNumber0", [](jamfix::Files&) {}, 0));
  c.push_back(JamCase("JamBaseNumberNearTheTop", [](jamfix::Files&) {}, 0x7FFFFFFF - 1000));
  c.push_back(JamCase(
      "JamManyShortMessages",
      [](jamfix::Files& f) {  // damage on both sides of the index window's border
        for (size_t i = 4090; i < 4097; ++i) Put32(f.Jdx, i * kJamEntry + 4, 0xFFFFFFFFu);
        Put32(f.Jdx, 4098 * kJamEntry + 4, static_cast<uint32_t>(f.Jhr.size()) + 1);
        Put32(f.Jdx, (JamEntries(f) - 1) * kJamEntry + 4, 0xFFFFFFFFu);
        // A text that runs to the end of the file, larger than a reader's window.
        Put32(f.Jhr, JamHdr(f, 2000) + 64, 0x7FFFFFFFu);
      },
      500, kManyMessages));
  // ---- Bases written by other programs, and by this one
  c.push_back(DataCase("SquishHpt", "squish/hpt", 'S', {"test.one", "ru.test", "local.chat"}));
  c.push_back(DataCase("JamHpt", "jam/hpt", 'J', {"test.one", "ru.test", "local.chat"}));
  c.push_back(DataCase("JamCrashmail", "jam/crashmail", 'J', {"TEST.ONE", "RU.TEST", "LOCAL.CHAT"}));
  c.push_back(DataCase("JamCrashmaintDamaged", "jam/crashmail-maint", 'J', {"TEST.ONE", "RU.TEST", "LOCAL.CHAT"}));
  c.push_back(DataCase("MsgHpt", "msg/hpt", 'F', {"test.one", "ru.test", "local.chat"}));
  c.push_back(WrittenCase("SquishWrittenHere", 'S'));
  c.push_back(WrittenCase("JamWrittenHere", 'J'));
  return c;
}

void PrintTo(const Case& C, std::ostream* Os) { *Os << C.Name; }

// ---- The areas and the modes --------------------------------------------------------

// Today is 1 March 2024: a window of 62 days begins on 30 December 2023, amid the
// random bases and the tossers' bases.
struct AreaSetup {
  const char* Name;
  int32_t DaysToStat;
  int32_t ByTo, BySubjects;
  bool ByTime, UseDataFile;
  bool Decode = false, IgnoreCase = false;
  bool More = false;  // programs, systems, pairs, totals and weekdays
};
const AreaSetup kSetups[] = {
    {"every day, every table", -1, 10, 10, true, false, false, false, true},
    {"62 days, no optional table", 62, 0, 0, false, false},
    {"data file start in the middle, 120 days", 120, 0, 10, true, true},
    {"decoded, letter case ignored, more tables", -1, 10, 10, false, false, true, true, true},
    {"letter case of the bytes ignored", 62, 10, 10, false, false, false, true},
    {"more tables without the recipients list, data file", 62, 0, 0, false, true, false, false, true},
};

struct Mode {
  unsigned Readers;
  size_t Chunk;
  int LineWorkers;
  unsigned Counters = 0;  // threads counting the names, each a share of the keys
  std::string Name() const {
    return "readers " + std::to_string(Readers) + ", chunk " + std::to_string(Chunk) + ", line workers " +
           std::to_string(LineWorkers) + ", counters " + std::to_string(Counters);
  }
};

std::vector<Mode> Modes() {
  std::vector<Mode> m = {{0, 2048, 2}};
  int k = 0;
  for (const unsigned readers : {1u, 2u, 4u})
    for (const size_t chunk : {size_t{1}, size_t{3}, size_t{64}, size_t{2048}}) {
      m.push_back({readers, chunk, k % 2 ? 0 : 2, static_cast<unsigned>(k % 3 == 0 ? 0 : k % 3 == 1 ? 1 : 3)});
      ++k;
    }
  // A chunk size no chunk can take is taken as the largest one.
  m.push_back({2, SIZE_MAX, 0, 2});
  // A walk that one chunk holds: loaded and its names counted in shares on the
  // walk's own thread.
  m.push_back({1, 1 << 16, 0, 4});
  return m;
}

class ParallelScan : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    RegisterStreamFactories();
    SetFixedClock(platform::LocalTime{2024, 3, 1, 10, 30, 0, 0});
  }
  void TearDown() override {
    SetScanTuning(nullptr);
    LinePool::SetLineWorkers(-1);
    SetFixedClock(std::nullopt);
  }

  // One scan of the base in the mode, everything it leaves as text.
  static std::string Scan(const std::string& BasePath, const AreaSetup& S, uint16_t Start, const Mode& M) {
    ScanTuning tuning;
    tuning.Readers = M.Readers;
    tuning.Chunk = M.Chunk;
    tuning.Counters = M.Counters;
    SetScanTuning(&tuning);
    LinePool::SetLineWorkers(M.LineWorkers);
    AreaDef area("Area.Tag");
    area.BasePath = BasePath;
    area.DaysToStat = S.DaysToStat;
    area.ByTo = S.ByTo;
    area.BySubjects = S.BySubjects;
    area.ByTime = S.ByTime;
    area.UseDataFile = S.UseDataFile;
    area.Decode = S.Decode;
    area.IgnoreCase = S.IgnoreCase;
    area.ChrsMap = {{"IBMPC", "CP866"}};
    if (S.More) area.ByPrograms = area.BySystems = area.ByPairs = area.ByTotal = 10;
    area.ByWeekday = S.More;
    DataList data;
    FindOrAddEntry(data, "OTHER.AREA").LastMsgNum = 7;
    if (S.UseDataFile) FindOrAddEntry(data, "AREA.TAG").LastMsgNum = Start;
    EchoStats stats;
    const bool opened = ScanArea(area, stats, data);
    return Render(opened, area, stats, data);
  }

  jamfix::TempDir dir_;
};

TEST_P(ParallelScan, EveryModeGivesTheResultsOfOneThread) {
  const std::vector<Mode> modes = Modes();
  for (const std::string& path : GetParam().Make(dir_.Path())) {
    // The data file's start: halfway up the base's numbers.
    uint16_t start = 0;
    {
      std::unique_ptr<MsgBase> b;
      ASSERT_TRUE(OpenMsgBase(path, b)) << path;
      start = static_cast<uint16_t>(std::clamp<int64_t>(b->GetHighMsgNum() / 2, 0, 65535));
      CloseMsgBase(b);
    }
    for (const AreaSetup& s : kSetups) {
      const std::string want = Scan(path, s, start, {0, 2048, 0});
      ASSERT_NE(want.find("opened 1"), std::string::npos) << path;
      for (const Mode& m : modes) {
        const std::string got = Scan(path, s, start, m);
        if (got != want) ADD_FAILURE() << path << ", " << s.Name << ", " << m.Name() << ": " << FirstDifference(want, got);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Bases, ParallelScan, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& I) { return I.param.Name; });

}  // namespace
