// Whole runs of the program over damaged message bases of every format: files cut
// short, offsets and lengths past the end or negative, frames and headers with a
// wrong signature, JAM subfields running past their area, empty *.MSG files,
// Squish indexes whose identifiers do not rise. Each damaged area must end as
// "Unable to open message base." or be walked to its end, the area after it must
// be processed, the run must end with a leak line of 0 bytes and exit code 0, and
// it must stay within 64 MB of memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/support/e2e.h"
#include "tests/support/jam_fixture.h"
#include "tests/support/msg_fixture.h"
#include "tests/support/squish_fixture.h"

namespace {

constexpr int64_t kPeakLimitKb = 64 * 1024;

// The files of a damaged area, relative to the run's directory.
struct Layout {
  std::map<std::string, std::string> Files;
  std::vector<std::string> Dirs;
  std::string PathLine;  // the area's "path" line
};

void Put32(std::string& b, size_t ofs, uint32_t v) { sqfix::PutU32(b, ofs, v); }
void Cut(std::string& b, size_t n) { b.resize(std::min(n, b.size())); }

// ---- A good base of each format, three messages --------------------------------

const char kText[] = "Hello, all.\r> quoted line\r\r--- tosser\r * Origin: Somewhere (2:5020/1)\r";

std::vector<sqfix::Msg> SquishMsgs() {
  std::vector<sqfix::Msg> msgs(3);
  for (int i = 0; i < 3; ++i) {
    sqfix::Msg& m = msgs[static_cast<size_t>(i)];
    m.Uid = i + 1;
    m.From = "Writer " + std::to_string(i);
    m.To = "All";
    m.Subj = "Subject " + std::to_string(i);
    m.Written = m.Arrived = sqfix::Stamp(2023, 5, 10 + i, 12, 0, 0);
    m.Ctrl = "\x01MSGID: 2:5020/1 1234567" + std::to_string(i) + "\x01PID: Fixture";
    m.Ctrl += '\0';
    m.Text = kText;
  }
  return msgs;
}

Layout Squish(const std::vector<sqfix::Msg>& msgs = SquishMsgs()) {
  const sqfix::Base b = sqfix::Build(msgs, 100);
  return {{{"bad.sqd", b.Sqd}, {"bad.sqi", b.Sqi}}, {}, "path squish bad"};
}

// Offset of frame i of the good Squish base.
size_t Frame(int i) {
  return static_cast<size_t>(sqfix::FrameOffsets(SquishMsgs())[static_cast<size_t>(i)]);
}

jamfix::Files JamFiles(int32_t baseMsgNum = 1) {
  jamfix::Builder b;
  b.BaseMsgNum(baseMsgNum);
  for (int i = 0; i < 3; ++i) {
    jamfix::Msg m;
    m.Subfields = {{0, "2:5020/1"},
                   {2, "Writer " + std::to_string(i)},
                   {3, "All"},
                   {4, "2:5020/1 1234567" + std::to_string(i)},
                   {6, "Subject " + std::to_string(i)}};
    m.Body = kText;
    m.DateWritten = m.DateReceived = 1683720000 + i * 86400;
    b.Add(m);
  }
  return b.Build();
}

Layout Jam(const jamfix::Files& f = JamFiles()) {
  return {{{"bad.jhr", f.Jhr}, {"bad.jdx", f.Jdx}, {"bad.jdt", f.Jdt}, {"bad.jlr", f.Jlr}},
          {},
          "path jam bad"};
}

// Offset of message header i of the good JAM base (from its index entry).
size_t JamHdr(int i) { return sqfix::GetU32(JamFiles().Jdx, static_cast<size_t>(i) * 8 + 4); }
constexpr size_t kJamSubfieldLen = 8, kJamTxtOffset = 60, kJamTxtLen = 64, kJamHdrSize = 76;

std::string MsgFile(int i) {
  msgfix::MsgHeader h;
  h.From = "Writer " + std::to_string(i);
  h.To = "All";
  h.Subject = "Subject " + std::to_string(i);
  h.DateText = "10 May 23  12:00:00";
  h.DateWritten = h.DateArrived = msgfix::Stamp(2023, 5, 10, 12, 0, 0);
  return msgfix::MsgFile(h, std::string("\x01MSGID: 2:5020/1 12345678\r") + kText + '\0');
}

Layout Msg() {
  return {{{"bad/1.MSG", MsgFile(1)}, {"bad/2.MSG", MsgFile(2)}, {"bad/3.MSG", MsgFile(3)}},
          {},
          "path msg bad/"};
}

// ---- The cases -------------------------------------------------------------------

struct Case {
  std::string Name;
  std::function<Layout()> Make;
};

// One case per way of damaging a good layout.
Case Damage(std::string name, std::function<Layout()> good, std::function<void(Layout&)> hurt) {
  return {std::move(name), [good, hurt] {
            Layout l = good();
            hurt(l);
            return l;
          }};
}

std::vector<Case> Cases() {
  std::vector<Case> cases;
  auto squish = [] { return Squish(); };
  auto jam = [] { return Jam(); };
  auto msg = [] { return Msg(); };
  auto sqd = [](Layout& l) -> std::string& { return l.Files["bad.sqd"]; };
  auto sqi = [](Layout& l) -> std::string& { return l.Files["bad.sqi"]; };
  auto jhr = [](Layout& l) -> std::string& { return l.Files["bad.jhr"]; };
  auto jdx = [](Layout& l) -> std::string& { return l.Files["bad.jdx"]; };
  auto jdt = [](Layout& l) -> std::string& { return l.Files["bad.jdt"]; };

  // Squish: the data file cut inside its header, inside a frame header, inside a
  // message header and inside the last text; the index cut inside a record.
  for (size_t n :
       {size_t{0}, size_t{100}, size_t{255}, size_t{256}, Frame(0) + 10, Frame(0) + 28 + 100,
        Frame(2) + 28 + 238 + 3, Squish().Files["bad.sqd"].size() - 1})
    cases.push_back(
        Damage("SqdCutAt" + std::to_string(n), squish, [=](Layout& l) { Cut(sqd(l), n); }));
  for (size_t n : {0, 5, 12, 20})
    cases.push_back(
        Damage("SqiCutAt" + std::to_string(n), squish, [=](Layout& l) { Cut(sqi(l), n); }));
  cases.push_back(Damage("SqiFramePastEnd", squish, [=](Layout& l) {
    Put32(sqi(l), 12, static_cast<uint32_t>(sqd(l).size() + 1000));
  }));
  cases.push_back(
      Damage("SqiFrameNegative", squish, [=](Layout& l) { Put32(sqi(l), 12, 0xFFFFFFF0u); }));
  cases.push_back(Damage("SqiFrameInsideHeader", squish, [=](Layout& l) { Put32(sqi(l), 12, 8); }));
  for (auto [field, name] : {std::pair{12, "FrameLength"}, {16, "MsgLength"}, {20, "CtrlLength"}}) {
    for (uint32_t v : {0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu})
      cases.push_back(Damage(std::string("Sqd") + name + std::to_string(v), squish, [=](Layout& l) {
        Put32(sqd(l), Frame(1) + static_cast<size_t>(field), v);
      }));
  }
  cases.push_back(Damage("SqdWrongFrameSignature", squish,
                         [=](Layout& l) { Put32(sqd(l), Frame(1), 0x12345678u); }));
  cases.push_back(Damage("SqdNextFrameLoops", squish, [=](Layout& l) {
    Put32(sqd(l), Frame(1) + 4, static_cast<uint32_t>(Frame(0)));
  }));
  cases.push_back(
      Damage("SqdNumMsgHuge", squish, [=](Layout& l) { Put32(sqd(l), 4, 0x7FFFFFFFu); }));
  cases.push_back(
      Damage("SqdHeaderLengthZero", squish, [=](Layout& l) { sqfix::PutU16(sqd(l), 0, 0); }));
  cases.push_back(
      Damage("SqdBeginFramePastEnd", squish, [=](Layout& l) { Put32(sqd(l), 104, 0x7FFFFF00u); }));
  cases.push_back(
      Damage("SqdMsgHeaderSizeZero", squish, [=](Layout& l) { sqfix::PutU16(sqd(l), 130, 0); }));
  for (auto [name, uids] : {std::pair<const char*, std::vector<int32_t>>{"Falling", {5, 3, 9}},
                            {"Repeated", {2, 2, 2}},
                            {"ZeroInside", {1, 0, 3}},
                            {"Negative", {-7, 1, 0x7FFFFFFF}}}) {
    cases.push_back({std::string("SqiIdentifiers") + name, [uids] {
                       std::vector<sqfix::Msg> msgs = SquishMsgs();
                       for (size_t i = 0; i < msgs.size(); ++i) msgs[i].Uid = uids[i];
                       return Squish(msgs);
                     }});
  }

  // JAM: the header file cut in the base header, in a message header and in its
  // subfields; the index and the text cut short.
  for (size_t n : {size_t{0}, size_t{3}, size_t{100}, size_t{1023}, size_t{1024}, JamHdr(0) + 40,
                   JamHdr(0) + kJamHdrSize + 5, Jam().Files["bad.jhr"].size() - 1})
    cases.push_back(
        Damage("JhrCutAt" + std::to_string(n), jam, [=](Layout& l) { Cut(jhr(l), n); }));
  for (size_t n : {0, 3, 8, 12})
    cases.push_back(
        Damage("JdxCutAt" + std::to_string(n), jam, [=](Layout& l) { Cut(jdx(l), n); }));
  for (size_t n : {0, 5})
    cases.push_back(
        Damage("JdtCutAt" + std::to_string(n), jam, [=](Layout& l) { Cut(jdt(l), n); }));
  for (auto [field, name] : {std::pair{kJamTxtOffset, "TxtOffset"},
                             {kJamTxtLen, "TxtLen"},
                             {kJamSubfieldLen, "SubfieldLen"}}) {
    for (uint32_t v : {0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0x00100000u})
      cases.push_back(Damage(std::string("Jhr") + name + std::to_string(v), jam,
                             [=](Layout& l) { Put32(jhr(l), JamHdr(1) + field, v); }));
  }
  cases.push_back(Damage("JhrSubfieldLenCutsSubfield", jam,
                         [=](Layout& l) { Put32(jhr(l), JamHdr(1) + kJamSubfieldLen, 10); }));
  for (uint32_t v : {0x7FFFFFF0u, 0xFFFFFFFFu, 0x00000100u})
    cases.push_back(Damage("JhrSubfieldDataPastArea" + std::to_string(v), jam, [=](Layout& l) {
      Put32(jhr(l), JamHdr(1) + kJamHdrSize + 4, v);  // DatLen of the first subfield
    }));
  cases.push_back(Damage("JhrWrongMsgSignature", jam,
                         [=](Layout& l) { Put32(jhr(l), JamHdr(1), 0x4D414A00u); }));
  cases.push_back(
      Damage("JhrWrongBaseSignature", jam, [=](Layout& l) { Put32(jhr(l), 0, 0x004D414Bu); }));
  for (uint32_t v : {0x7FFFFFF0u, 0xFFFFFF00u, 0u, static_cast<uint32_t>(JamHdr(0) + 1)})
    cases.push_back(
        Damage("JdxHdrOffset" + std::to_string(v), jam, [=](Layout& l) { Put32(jdx(l), 12, v); }));
  for (int32_t n : {2000000000, INT32_MIN, -5})
    cases.push_back({"JhrBaseMsgNum" + std::string(n < 0 ? "Minus" : "") +
                         std::to_string(n < 0 ? -static_cast<int64_t>(n) : n),
                     [n] { return Jam(JamFiles(n)); }});
  cases.push_back(
      Damage("JhrActiveMsgsHuge", jam, [=](Layout& l) { Put32(jhr(l), 12, 0x7FFFFFFFu); }));

  // *.MSG: a message file of 0 bytes, files cut inside the header, a directory in
  // a message file's place, header fields without zeros, a text without any.
  cases.push_back(Damage("MsgEmptyFile", msg, [](Layout& l) { l.Files["bad/2.MSG"].clear(); }));
  for (size_t n : {1, 100, 189, 190})
    cases.push_back(Damage("MsgCutAt" + std::to_string(n), msg,
                           [=](Layout& l) { Cut(l.Files["bad/2.MSG"], n); }));
  cases.push_back(Damage("MsgDirectoryInPlace", msg, [](Layout& l) {
    l.Files.erase("bad/2.MSG");
    l.Dirs.push_back("bad/2.MSG");
  }));
  cases.push_back(Damage("MsgFieldsWithoutZeros", msg, [](Layout& l) {
    std::string& f = l.Files["bad/2.MSG"];
    for (size_t i = 0; i < 164; ++i) f[i] = 'x';
  }));
  cases.push_back(Damage("MsgLongTextWithoutZeroOrLineEnd", msg, [](Layout& l) {
    l.Files["bad/2.MSG"] = l.Files["bad/2.MSG"].substr(0, 190) + std::string(3 << 20, 'y');
  }));
  cases.push_back(Damage("MsgOnlyEmptyFiles", msg, [](Layout& l) {
    for (auto& [name, bytes] : l.Files) bytes.clear();
  }));
  return cases;
}

void PrintTo(const Case& c, std::ostream* out) { *out << c.Name; }

class DamagedBase : public ::testing::TestWithParam<Case> {};

TEST_P(DamagedBase, ReportedOrWalkedAndTheRunGoesOn) {
  E2E_REQUIRE_CHILD_PROCESS();
  e2e::TempDir dir;
  const Layout l = GetParam().Make();
  for (const std::string& d : l.Dirs) dir.MakeDir(d);
  for (const auto& [name, bytes] : l.Files) dir.Write(name, bytes);
  dir.Write("next/1.MSG", MsgFile(1));
  dir.Write(
      "Norvel.Cfg",
      "define damaged\r\n" + l.PathLine +
          "\r\nout damaged.txt\r\ndaystostat -1\r\n"
          "byfrom 5\r\nbyto 5\r\nbysize 5\r\nbysubjects 5\r\nbydays\r\nbytime\r\nend\r\n"
          "define next\r\npath msg next/\r\nout next.txt\r\ndaystostat -1\r\nbyfrom 5\r\nend\r\n");

  const e2e::RunResult r = e2e::RunW32(dir, {});
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_FALSE(r.TimedOut);
  EXPECT_EQ(r.Err, "");

  const std::string start = "Generating statistic for [DAMAGED]... ";
  const size_t at = r.Out.find(start);
  ASSERT_NE(at, std::string::npos) << r.Out;
  const std::string outcome =
      r.Out.substr(at + start.size(), r.Out.find("\r\n", at) + 2 - at - start.size());
  EXPECT_TRUE(outcome == "Unable to open message base.\r\n" || outcome == "done.\r\n") << outcome;
  RecordProperty("Outcome", outcome.substr(0, outcome.size() - 2));
  RecordProperty("PeakKb", std::to_string(r.PeakKb));
  EXPECT_EQ(outcome == "done.\r\n", dir.Exists("damaged.txt"));

  EXPECT_NE(r.Out.find("Generating statistic for [NEXT]... done.\r\n"), std::string::npos) << r.Out;
  EXPECT_TRUE(dir.Exists("next.txt"));
  EXPECT_TRUE(r.Out.ends_with("[Leak: 0 bytes]\r\n")) << r.Out;

#ifndef NORVEL_UNDER_SANITIZER
  // Sanitizers and wrappers keep memory of their own; the plain build is measured.
  if (!e2e::Wrapped()) {
    EXPECT_LT(r.PeakKb, kPeakLimitKb);
  }
#endif
}

INSTANTIATE_TEST_SUITE_P(AllFormats, DamagedBase, ::testing::ValuesIn(Cases()),
                         [](const auto& p) { return p.param.Name; });

}  // namespace
