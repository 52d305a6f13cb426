// The *.MSG directory base over small directories built by the tests, and over
// bases written by two independent tossers (tests/data/msg).
#include "msgbase/fido_msg_base.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "msgbase/base_factory.h"
#include "tests/support/e2e.h"
#include "tests/support/msg_fixture.h"

namespace {

using msgfix::MsgHeader;

// Prints every field at fixed width without normalising, so one string comparison covers the whole
// record and a zero month or day stays visible, as in "1980-00-00 00:00:00".
std::string DateStr(const DateTimeRec& d) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u", d.Year, d.Month, d.Day, d.Hour,
                d.Min, d.Sec);
  return buf;
}

// Tests tell messages apart by the From name, so each file gets its own; the other fields are only
// plausible filler.
MsgHeader Hdr(const std::string& from) {
  MsgHeader h;
  h.From = from;
  h.To = "All";
  h.Subject = "subj " + from;
  h.DateText = "05 Mar 99  17:04:09";
  return h;
}

// Each test gets its own temporary directory. The stream factories are process-wide state that one
// test replaces, so they are registered again on both sides of every test.
class FidoMsg : public ::testing::Test {
 protected:
  void SetUp() override { RegisterStreamFactories(); }
  void TearDown() override { RegisterStreamFactories(); }

  void Put(const std::string& name, const std::string& bytes) { dir.Write(name, bytes); }
  // The leading "M" selects the *.MSG kind of base. Opening scans the directory, so files that
  // should be counted must be written first. A failure is only recorded here, which is why callers
  // assert the pointer before using it.
  std::unique_ptr<MsgBase> Open() {
    std::unique_ptr<MsgBase> base;
    EXPECT_TRUE(OpenMsgBase("M" + dir.Path(), base));
    return base;
  }
  // Collects numbers from the first existing message at or after the start: with 1, 2, 5 and 7
  // present, a start of 3 gives 5 and 7.
  std::vector<int32_t> Walk(MsgBase& b, int32_t from) {
    std::vector<int32_t> nums;
    for (b.SeekFirst(from); b.SeekFound(); b.SeekNext()) nums.push_back(b.GetMsgNum());
    return nums;
  }
  // Reads the text in a single call whose count is 16 bits wide, so it suits texts below 65536
  // bytes. The position is put back to 0 so the caller can read the text again from the top.
  std::string Text(MsgBase& b) {
    std::string out(static_cast<size_t>(b.GetTextSize()), '\0');
    b.SetTextPos(0);
    if (!out.empty()) b.ReadText(out.data(), static_cast<uint16_t>(out.size()));
    b.SetTextPos(0);
    return out;
  }

  e2e::TempDir dir;
};

// Four names qualify: 1, 2, 5 and the zero-padded 7. The others fail on the extension, on number
// 0, on not being a number, or on lying above 61439.
TEST_F(FidoMsg, ScanCountsNumberedNamesAndWalksFromAnyStart) {
  Put("1.MSG", msgfix::MsgFile(Hdr("one"), "1\r"));
  Put("2.msg", msgfix::MsgFile(Hdr("two"), "2\r"));
  Put("5.MSG", msgfix::MsgFile(Hdr("five"), "5\r"));
  Put("0007.MSG", msgfix::MsgFile(Hdr("seven"), "7\r"));
  Put("NOTES.TXT", "not a message");
  Put("0.MSG", msgfix::MsgFile(Hdr("zero"), ""));
  Put("ABC.MSG", msgfix::MsgFile(Hdr("abc"), ""));
  Put("70000.MSG", msgfix::MsgFile(Hdr("big"), ""));
  Put("2000000000.MSG", msgfix::MsgFile(Hdr("huge"), ""));
  auto b = Open();
  ASSERT_TRUE(b);
  EXPECT_EQ(b->GetMsgCount(), 4);
  // Numbers past the table neither count nor raise the highest number.
  EXPECT_EQ(b->GetHighMsgNum(), 7);
  EXPECT_FALSE(b->MsgExists(70000));
  EXPECT_EQ(b->GetPath(), dir.Path() + "\\");

  // A start in a gap moves up to the next message, 0 acts like 1, and a start past the highest
  // number gives an empty walk, even when it lies outside the presence table.
  const std::map<int32_t, std::vector<int32_t>> walks = {
      {0, {1, 2, 5, 7}}, {1, {1, 2, 5, 7}}, {2, {2, 5, 7}}, {3, {5, 7}},
      {6, {7}},          {7, {7}},          {8, {}},        {70000, {}}};
  for (const auto& [start, nums] : walks) EXPECT_EQ(Walk(*b, start), nums) << start;

  // Every message is loaded from the name the scan found, 0007.MSG included.
  const std::map<int32_t, std::string> from = {{1, "one"}, {2, "two"}, {5, "five"}, {7, "seven"}};
  for (b->SeekFirst(0); b->SeekFound(); b->SeekNext()) {
    ASSERT_TRUE(b->OpenMsg()) << b->GetMsgNum();
    EXPECT_EQ(b->GetFrom(), from.at(b->GetMsgNum()));
    // Each text is its own message number, so this shows that header and text came from the same
    // file and that the carriage return is not part of the line.
    EXPECT_EQ(b->GetString(), std::to_string(b->GetMsgNum()));
    EXPECT_TRUE(b->CloseMsg());
  }
  b->SeekFirst(5);
  // Going back from 5 has to skip the unused 4 and 3 and stop at 2.
  b->SeekPrior();
  EXPECT_EQ(b->GetMsgNum(), 2);
  EXPECT_TRUE(CloseMsgBase(b));
}

// The plain decimal name wins over padded ones. When only padded names exist, "0008.MSG" is
// expected although "008.MSG" is written first, so the choice must not follow the order of
// creation.
TEST_F(FidoMsg, OneNumberUnderTwoNames) {
  Put("7.MSG", msgfix::MsgFile(Hdr("plain"), ""));
  Put("0007.MSG", msgfix::MsgFile(Hdr("padded"), ""));
  Put("007.MSG", msgfix::MsgFile(Hdr("padded3"), ""));
  Put("008.MSG", msgfix::MsgFile(Hdr("eight3"), ""));
  Put("0008.MSG", msgfix::MsgFile(Hdr("eight4"), ""));
  auto b = Open();
  ASSERT_TRUE(b);
  EXPECT_EQ(b->GetMsgCount(), 5);  // every name counts
  const std::map<int32_t, std::string> from = {{7, "plain"}, {8, "eight4"}};
  for (const auto& [num, name] : from) {
    b->SeekFirst(num);
    ASSERT_TRUE(b->OpenMsg());
    EXPECT_EQ(b->GetFrom(), name);
  }
}

TEST_F(FidoMsg, EmptyDirectoryAndMissingDirectory) {
  auto b = Open();
  ASSERT_TRUE(b);
  EXPECT_EQ(b->GetMsgCount(), 0);
  b->SeekFirst(0);
  EXPECT_FALSE(b->SeekFound());

  // Built directly rather than through the factory, because the error code has to be read from the
  // object whose open failed.
  FidoMsgBase missing;
  EXPECT_FALSE(missing.OpenBase(dir.PathOf("nothing-here")));
  EXPECT_EQ(missing.GetError(), 0x1000);
  EXPECT_FALSE(missing.IsOpen());
  EXPECT_FALSE(missing.OpenBase(""));
  EXPECT_EQ(missing.GetError(), 0x1000);
}

// The text is everything after the 190-byte header, less a final zero byte.
TEST_F(FidoMsg, TextSizeFromTheFileSize) {
  // The expected size is the file size less 190, less one more if the last byte is zero. 7.MSG has
  // 5 bytes after its header and loses one zero, leaving 4 with the other zero still in the text.
  // Literals holding zeros need an explicit length, or the string would end at the first one.
  const struct {
    std::string name;
    std::string file;
    std::string text;
    std::string from;
  } cases[] = {
      {"2.MSG", msgfix::HeaderBytes(Hdr("exact")), "", "exact"},
      {"3.MSG", msgfix::MsgFile(Hdr("zero"), std::string(1, '\0')), "", "zero"},
      {"4.MSG", msgfix::MsgFile(Hdr("one char"), "X"), "X", "one char"},
      {"5.MSG", msgfix::MsgFile(Hdr("cr zero"), std::string("AB\r\0", 4)), "AB\r", "cr zero"},
      {"6.MSG", msgfix::MsgFile(Hdr("cr"), "AB\r"), "AB\r", "cr"},
      {"7.MSG", msgfix::MsgFile(Hdr("two zeros"), std::string("AB\r\0\0", 5)),
       std::string("AB\r\0", 4), "two zeros"},
  };
  for (const auto& c : cases) Put(c.name, c.file);
  auto b = Open();
  ASSERT_TRUE(b);
  for (const auto& c : cases) {
    // The conversion stops at the dot, so "2.MSG" yields 2.
    b->SeekFirst(std::stoi(c.name));
    ASSERT_TRUE(b->OpenMsg()) << c.name;
    EXPECT_EQ(b->GetFrom(), c.from) << c.name;
    EXPECT_EQ(b->GetTextSize(), static_cast<int32_t>(c.text.size())) << c.name;
    EXPECT_EQ(Text(*b), c.text) << c.name;
    EXPECT_EQ(b->GetTextPos(), 0) << c.name;
  }
}

// A file shorter than the header is a message a tosser is still writing: left out
// of the table, so it neither counts nor raises the highest number, until it is
// whole. A header and no text is a message.
TEST_F(FidoMsg, FileShorterThanTheHeaderIsNotAMessageYet) {
  const std::string header = msgfix::HeaderBytes(Hdr("exact"));
  // The limit lies between 189 and 190 bytes: at 189 only 1 and 5 count and the highest number is
  // 5; at 190 the newest file joins, giving 3 and 9.
  const struct {
    size_t Bytes;  // of the newest file, 9.MSG
    int32_t Count, High;
  } cases[] = {{0, 2, 5}, {1, 2, 5}, {100, 2, 5}, {189, 2, 5}, {190, 3, 9}};
  for (const auto& c : cases) {
    // A fresh directory for each size keeps files of the previous round out of the counts.
    e2e::TempDir d;
    d.Write("1.MSG", msgfix::MsgFile(Hdr("one"), "1\r"));
    d.Write("5.MSG", header.substr(0, 190));
    d.Write("7.MSG", "");  // an older one caught empty as well
    d.Write("9.MSG", header.substr(0, c.Bytes));
    std::unique_ptr<MsgBase> b;
    ASSERT_TRUE(OpenMsgBase("M" + d.Path(), b));
    EXPECT_EQ(b->GetMsgCount(), c.Count) << c.Bytes;
    EXPECT_EQ(b->GetHighMsgNum(), c.High) << c.Bytes;
    EXPECT_FALSE(b->MsgExists(7));
    std::vector<int32_t> expect = {1, 5};
    if (c.Count == 3) expect.push_back(9);
    EXPECT_EQ(Walk(*b, 0), expect) << c.Bytes;
    // A walk from 6 must pass over the empty 7.MSG, so what remains is the expected list without 1
    // and 5: either nothing or just 9.
    EXPECT_EQ(Walk(*b, 6), std::vector<int32_t>(expect.begin() + 2, expect.end())) << c.Bytes;
  }
}

TEST_F(FidoMsg, HeaderFieldsAndDates) {
  MsgHeader h;
  // With all 36 bytes used there is no terminator, so the reader has to stop at the field's width
  // or it would run on into ToName.
  h.From = std::string(36, 'F');  // full width, no zero
  h.To = "To";
  h.Subject = std::string(72, 'S');
  h.DateText = "05 Mar 99  17:04:09";
  h.DateArrived = msgfix::Stamp(2024, 2, 29, 23, 59, 58);
  std::string file = msgfix::MsgFile(h, "");
  // ToName starts at offset 36; "To" fills 36 and 37 and its zero is at 38. The byte at 39 is
  // therefore past the end and must not show up in the name.
  file[36 + 3] = 'x';  // left-over bytes after the zero that ends a field
  Put("1.MSG", file);
  // Written dates come from the text field, with or without weekday and seconds; text that can't
  // be parsed gives year 2000 with zeros elsewhere. Arrival dates come from the packed stamp,
  // where 0 reads as 1980 with month and day 0. The stamp keeps seconds in steps of two, so
  // 01:02:03 returns as 01:02:02.
  const struct {
    std::string dateText;
    uint32_t arrived;
    std::string written, arrivedStr;
  } dates[] = {
      {"05 Mar 99 17:04:09", 0, "1999-03-05 17:04:09", "1980-00-00 00:00:00"},
      {"Tue  5 Mar 99 17:04", msgfix::Stamp(1999, 3, 6, 1, 2, 3), "1999-03-05 17:04:00",
       "1999-03-06 01:02:02"},
      {"", 0, "2000-00-00 00:00:00", "1980-00-00 00:00:00"},
      {std::string(20, '9'), 0, "2000-00-00 00:00:00", "1980-00-00 00:00:00"},
  };
  // Number 1 is taken by the full-width message, so the date cases start at 2. The reading loop
  // resets the counter and relies on the same order.
  int n = 2;
  for (const auto& d : dates) {
    MsgHeader g = Hdr("d");
    g.DateText = d.dateText;
    g.DateArrived = d.arrived;
    Put(std::to_string(n++) + ".MSG", msgfix::MsgFile(g, ""));
  }
  auto b = Open();
  ASSERT_TRUE(b);
  b->SeekFirst(1);
  ASSERT_TRUE(b->OpenMsg());
  EXPECT_EQ(b->GetFrom(), std::string(36, 'F'));
  EXPECT_EQ(b->GetTo(), "To");
  EXPECT_EQ(b->GetSubj(), std::string(72, 'S'));
  DateTimeRec w, a;
  b->GetDateWritten(w);
  b->GetDateArrived(a);
  EXPECT_EQ(DateStr(w), "1999-03-05 17:04:09");
  EXPECT_EQ(DateStr(a), "2024-02-29 23:59:58");
  n = 2;
  for (const auto& d : dates) {
    b->SeekFirst(n++);
    ASSERT_TRUE(b->OpenMsg());
    b->GetDateWritten(w);
    b->GetDateArrived(a);
    EXPECT_EQ(DateStr(w), d.written) << d.dateText;
    EXPECT_EQ(DateStr(a), d.arrivedStr) << d.dateText;
  }
}

TEST_F(FidoMsg, AddressesFromHeaderAndKludges) {
  // INTL names the destination first and the origin second, and FMPT and TOPT add their points.
  // MSGID gives the origin when INTL is absent; when both are there, INTL decides zone, net and
  // node while the MSGID's point stays, so 2:460/300 becomes 2:460/300.7. With no kludge at all,
  // net and node come from the header.
  const struct {
    // Control-A is spelled \001 before a letter from A to F, because a \x escape would swallow
    // that letter as another hex digit.
    std::string text;
    std::string orig, dest;
  } cases[] = {
      {"Hello\r", "2:5020/101.0", "2:5020/999.0"},
      {"\x01INTL 1:100/200 3:300/400\r\001FMPT 7\r\x01TOPT 8\rHi\r", "3:300/400.7", "1:100/200.8"},
      {"\x01MSGID: 1:2/3.4 abcd\rHi\r", "1:2/3.4", "2:5020/999.0"},
      {"\x01MSGID: 2:450/100.7 1\r\x01INTL 2:450/200 2:460/300\r", "2:460/300.7", "2:450/200.0"},
      {"\001FMPT 3\r", "2:5020/101.3", "2:5020/999.0"},
  };
  int n = 1;
  for (const auto& c : cases) {
    MsgHeader h = Hdr("a");
    // All cases share the same header addresses, so any difference in the results comes from the
    // kludges in the text.
    h.OrigNet = 5020;
    h.OrigNode = 101;
    h.DestNet = 5020;
    h.DestNode = 999;
    Put(std::to_string(n++) + ".MSG", msgfix::MsgFile(h, c.text));
  }
  auto b = Open();
  ASSERT_TRUE(b);
  n = 1;
  for (const auto& c : cases) {
    b->SeekFirst(n++);
    ASSERT_TRUE(b->OpenMsg());
    // The combined call must agree with the two separate ones, hence a second pair of addresses.
    FidoAddr o, d, o2, d2;
    b->GetOrigAddr(o);
    b->GetDestAddr(d);
    b->GetOrigDestAddr(o2, d2);
    EXPECT_EQ(AddrToStr4D(o), c.orig) << c.text;
    EXPECT_EQ(AddrToStr4D(d), c.dest) << c.text;
    EXPECT_EQ(AddrToStr4D(o2), c.orig) << c.text;
    EXPECT_EQ(AddrToStr4D(d2), c.dest) << c.text;
  }
}

TEST_F(FidoMsg, Attributes) {
  MsgHeader h = Hdr("a");
  h.Attr = 0x0001 | 0x0400 | 0x0800 | 0x8000;
  // The FLAGS line asks for a return receipt, yet the attribute is expected to be off: attributes
  // are taken from the header word, not from this kludge.
  Put("1.MSG", msgfix::MsgFile(h, "\001FLAGS RRQ\r"));
  auto b = Open();
  ASSERT_TRUE(b);
  b->SeekFirst(1);
  ASSERT_TRUE(b->OpenMsg());
  const std::map<uint32_t, bool> expect = {
      {attrPrivate, true},
      {attrCrash, false},
      {attrFileRequest, true},        // stored as 800h
      {attrFileUpdateRequest, true},  // stored as 8000h
      {attrHold, false},
      {attrScanned, false},
      {attrTypeEcho, false},
      {attrReturnReceiptRequest, false},
  };
  for (const auto& [code, on] : expect) EXPECT_EQ(b->IsAttr(code), on) << std::hex << code;
  // Bit 400h belongs to no code.
  b->SetAttr(attrFileRequest, false);
  // Scanned has no bit in this format, so setting it is silently ignored and it still reads as
  // off.
  b->SetAttr(attrScanned, true);
  EXPECT_FALSE(b->IsAttr(attrFileRequest));
  EXPECT_FALSE(b->IsAttr(attrScanned));
  b->SetAttr(attrIsReturnReceipt, true);
  EXPECT_TRUE(b->IsAttr(attrIsReturnReceipt));
}

TEST_F(FidoMsg, ErrorCodes) {
  Put("2.MSG", msgfix::MsgFile(Hdr("two"), ""));
  Put("3.MSG", msgfix::MsgFile(Hdr("three"), ""));
  auto b = Open();
  ASSERT_TRUE(b);
  EXPECT_FALSE(b->CloseMsg());
  EXPECT_EQ(b->GetError(), 0x1003);
  // Only 2 and 3 exist, so the number itself is rejected, before any question of opening a file.
  b->SetMsgNum(1);
  EXPECT_FALSE(b->OpenMsg());
  EXPECT_EQ(b->GetError(), 0x1001);
  EXPECT_FALSE(b->OpenMsgHeader());
  // The presence table still lists 3, so the failure comes from opening the file and the code is
  // 0x1002 rather than 0x1001.
  dir.Remove("3.MSG");  // gone after the scan
  b->SetMsgNum(3);
  EXPECT_FALSE(b->OpenMsg());
  EXPECT_EQ(b->GetError(), 0x1002);
  // A failed open must not leave the text of an earlier message reachable.
  EXPECT_EQ(b->GetTextStream(), nullptr);
  b->SetMsgNum(2);
  EXPECT_TRUE(b->OpenMsg());
}

// Collection stops at the first ordinary line, so the PATH kludge after the body is left out. The
// leading AREA line is passed over without being collected, and the line feed after a carriage
// return is dropped.
TEST_F(FidoMsg, OpenMsgHeaderTakesTheLeadingKludges) {
  Put("1.MSG", msgfix::MsgFile(Hdr("a"),
                               "AREA:TEST\r\x01MSGID: 1:2/3 4\r\n\x01PID: X\rbody\r\x01PATH: 1\r"));
  Put("2.MSG", msgfix::MsgFile(Hdr("b"), "\001A\rbody\r"));
  Put("3.MSG", msgfix::MsgFile(Hdr("c"), "no kludges\r\0"));
  auto b = Open();
  ASSERT_TRUE(b);
  const std::map<int32_t, std::string> expect = {
      {1, "\x01MSGID: 1:2/3 4\r\x01PID: X\r"}, {2, "\001A\r"}, {3, ""}};
  for (const auto& [num, text] : expect) {
    b->SeekFirst(num);
    ASSERT_TRUE(b->OpenMsgHeader());
    EXPECT_EQ(Text(*b), text) << num;
  }
  // The last message opened is still loaded, which shows that OpenMsgHeader fills the header
  // fields as OpenMsg does.
  EXPECT_EQ(b->GetFrom(), "c");
}

// The file is an array of 16-bit little-endian numbers indexed by user from 0, so user 1 is at
// offset 2. A user beyond its end reads as 0, and so does everyone when the file is absent.
TEST_F(FidoMsg, LastRead) {
  auto b = Open();
  ASSERT_TRUE(b);
  EXPECT_EQ(b->GetLastRead(0), 0);  // no file
  Put("lastread", std::string("\x01\x00\x02\x00\x03\x00", 6));
  EXPECT_EQ(b->GetLastRead(1), 2);
  EXPECT_EQ(b->GetLastRead(3), 0);
  Put("lastread", std::string("\x01\x00\x02\x00\x03\x00\xFF\xFF", 8));
  // The entry is unsigned: FF FF is 65535, not -1.
  EXPECT_EQ(b->GetLastRead(3), 65535);
  // Only the low 16 bits fit, so 0x12345 is stored as 0x2345, bytes 45 23. The neighbouring
  // entries must stay as they were.
  b->SetLastRead(1, 0x12345);
  EXPECT_EQ(dir.Read("lastread"), std::string("\x01\x00\x45\x23\x03\x00\xFF\xFF", 8));
  dir.Remove("lastread");
  // Writing for user 2 creates the file and fills the entries of users 0 and 1 with zeros, so the
  // value lands at offset 4.
  b->SetLastRead(2, 9);
  EXPECT_EQ(dir.Read("lastread"), std::string("\x00\x00\x00\x00\x09\x00", 6));
}

TEST_F(FidoMsg, WriteReadBackAndDelete) {
  FidoMsgBase b;
  // Neither "new" nor "area" exists yet, so creating the base has to make both levels.
  ASSERT_TRUE(b.CreateBase(dir.PathOf("new/area")));
  EXPECT_TRUE(dir.Exists("new/area"));
  ASSERT_TRUE(b.StartNewMsg());
  EXPECT_EQ(b.GetMsgNum(), 1);
  b.SetFrom(std::string(40, 'f'));
  b.SetTo("Sysop");
  b.SetSubj("Hello");
  DateTimeRec d;
  d.Day = 5;
  d.Month = 3;
  d.Year = 1999;
  d.Hour = 17;
  d.Min = 4;
  d.Sec = 9;
  b.SetDateWritten(d);
  b.SetDateArrived(d);
  b.SetAttr(attrPrivate, true);
  FidoAddr o, t;
  StrToAddr("2:5020/999", o);
  StrToAddr("2:5020/100", t);
  // The last argument asks for a new MSGID kludge built from the origin address; the search after
  // reopening depends on it.
  b.SetOrigDestAddr(o, t, true);
  b.PutString("Line one");
  ASSERT_TRUE(b.WriteMsg());
  ASSERT_TRUE(b.CloseMsg());

  const std::string file = dir.Read("new/area/1.MSG");
  ASSERT_GE(file.size(), 191u);
  // The writer cuts 40 characters to 35 to keep room for a terminator, although the reader also
  // accepts a name filling all 36 bytes.
  EXPECT_EQ(file.substr(0, 36), std::string(35, 'f') + std::string(1, '\0'));
  EXPECT_EQ(file.substr(144, 20), std::string("05 Mar 99  17:04:09\0", 20));
  EXPECT_EQ(file.back(), '\0');

  // Opening again makes the checks below read what is on disk instead of values left in memory.
  ASSERT_TRUE(b.OpenBase(dir.PathOf("new/area")));
  EXPECT_EQ(b.GetMsgCount(), 1);
  b.SeekFirst(0);
  ASSERT_TRUE(b.OpenMsg());
  EXPECT_EQ(b.GetFrom(), std::string(35, 'f'));
  EXPECT_EQ(b.GetSubj(), "Hello");
  EXPECT_TRUE(b.IsAttr(attrPrivate));
  DateTimeRec w;
  b.GetDateWritten(w);
  EXPECT_EQ(DateStr(w), "1999-03-05 17:04:09");
  FidoAddr o2, t2;
  b.GetOrigDestAddr(o2, t2);
  EXPECT_EQ(AddrToStr(o2), "2:5020/999");
  EXPECT_EQ(AddrToStr(t2), "2:5020/100");
  std::string line;
  EXPECT_TRUE(b.FindKludgeStr("\x01MSGID: 2:5020/999 ", line));
  // The text begins with the generated kludges, so reading must start past them to get the first
  // line that was put in.
  b.SetTextPos(b.GetKludgeEnd());
  EXPECT_EQ(b.GetString(), "Line one");
  EXPECT_TRUE(b.EndOfText());

  // The setter changes only the loaded header; RewriteHeader is what carries it to the file.
  b.SetSubj("Changed");
  EXPECT_TRUE(b.RewriteHeader());
  ASSERT_TRUE(b.CloseMsg());  // the Windows program lets nobody in while a message is open
  EXPECT_EQ(dir.Read("new/area/1.MSG").substr(72, 8), std::string("Changed\0", 8));
  ASSERT_TRUE(b.OpenMsg());

  EXPECT_TRUE(b.DeleteMsg());
  EXPECT_FALSE(dir.Exists("new/area/1.MSG"));
  EXPECT_EQ(b.GetMsgCount(), 0);
  // Deleting lowers the count but not the highest number, so the next new message becomes 2 and
  // the number 1 is not handed out again while the base stays open.
  EXPECT_EQ(b.GetHighMsgNum(), 1);
  EXPECT_FALSE(b.DeleteMsg());
  ASSERT_TRUE(b.StartNewMsg());
  EXPECT_EQ(b.GetMsgNum(), 2);
}

// A file stream layer that refuses to open one message for writing, as a file
// system does for a read-only file or a sysop without write access.
std::string gDenied;
// Only the low byte of the mode is compared, so other mode bits don't affect the match. The name
// is matched by its ending because it may arrive with a directory in front. The refusal is
// signalled by a non-null stream with a nonzero Status, so callers must look at both.
std::unique_ptr<BaseStream> DenyingFileStream(std::string_view name, int32_t mode) {
  std::unique_ptr<BaseStream> s = FileStream::Create(name, mode);
  if ((mode & 0xFF) == stOpenReadWrite && name.ends_with(gDenied)) {
    s = FileStream::Create(name, stOpenRead);
    s->Status = 5;  // access denied
  }
  return s;
}
std::unique_ptr<BaseStream> PlainMemoryStream(int32_t) { return std::make_unique<MemoryStream>(); }
std::unique_ptr<DirSearch> PlainDirSearch() { return std::make_unique<DirSearch>(); }

TEST_F(FidoMsg, MessageRefusedForWritingIsReadReadOnly) {
  Put("1.MSG", msgfix::MsgFile(Hdr("locked"), "text\r"));
  gDenied = "1.MSG";
  SetStreamFactories(DenyingFileStream, PlainMemoryStream, PlainDirSearch);
  // Declared as the concrete class because MsgReadOnly belongs to FidoMsgBase.
  FidoMsgBase b;
  ASSERT_TRUE(b.OpenBase(dir.Path()));
  b.SeekFirst(0);
  ASSERT_TRUE(b.OpenMsg());
  EXPECT_TRUE(b.MsgReadOnly());
  EXPECT_EQ(b.GetFrom(), "locked");
  EXPECT_EQ(b.GetString(), "text");
  EXPECT_FALSE(b.WriteMsg());
  EXPECT_FALSE(b.RewriteHeader());
  b.CloseMsg();
  EXPECT_EQ(dir.Read("1.MSG"), msgfix::MsgFile(Hdr("locked"), "text\r"));
}

// The same with real file permissions. Root ignores them, so as root the check
// runs in a child process of this test program under an unprivileged user.
bool CanOpenForWriting(const std::string& path) {
  // This mode needs an existing file and asks for write access without truncating it, so the probe
  // leaves the message intact.
  std::FILE* f = std::fopen(path.c_str(), "r+b");
  if (f) std::fclose(f);
  return f != nullptr;
}

// Takes just a path because it runs both inside the fixture and in the child process, which has no
// fixture of its own.
void CheckReadOnlyBase(const std::string& path) {
  std::unique_ptr<MsgBase> b;
  ASSERT_TRUE(OpenMsgBase("M" + path, b));
  EXPECT_EQ(b->GetMsgCount(), 1);
  b->SeekFirst(0);
  ASSERT_TRUE(b->OpenMsg());
  EXPECT_EQ(b->GetFrom(), "readonly");
  EXPECT_EQ(b->GetString(), "still here");
  EXPECT_FALSE(b->WriteMsg());
}

TEST_F(FidoMsg, ReadOnlyFileIsStillCounted) {
  namespace fs = std::filesystem;
  Put("1.MSG", msgfix::MsgFile(Hdr("readonly"), "still here\r"));
  // Other users need read and search rights on the directory, or the unprivileged child could not
  // list it or reach the message.
  fs::permissions(dir.Path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(dir.PathOf("1.MSG"),
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  if (!CanOpenForWriting(dir.PathOf("1.MSG"))) {
    CheckReadOnlyBase(dir.Path());
    return;
  }
  // Privileged: run the check as nobody.
  E2E_REQUIRE_CHILD_PROCESS();
  std::error_code ec;
  // On Linux this link leads to the running executable, so the child is this same test program.
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) GTEST_SKIP() << "cannot find this test program to run it unprivileged";
  e2e::RunOptions opt;
  // 65534 is the customary id of nobody. Supplementary groups are dropped too, so that no group
  // membership inherited from the parent grants access.
  opt.Prefix = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  opt.Env = {{"NORVEL_READONLY_BASE", dir.Path()}};
  const e2e::RunResult r =
      e2e::Run(self.string(), {"--gtest_filter=FidoMsgReadOnlyChild.*"}, dir.Path(), opt);
  // If the user could not be switched, the child test never starts and its RUN line is missing;
  // that is a limit of the environment, so it skips instead of failing.
  if (r.Out.find("[ RUN      ] FidoMsgReadOnlyChild.") == std::string::npos)
    GTEST_SKIP() << "could not run the check as an unprivileged user: " << r.Out << r.Err;
  EXPECT_EQ(r.ExitCode, 0) << r.Out << r.Err;
  // Exit code 0 alone proves little, since GoogleTest also returns it when a test was skipped. One
  // passed test and no skip show that the check really ran.
  EXPECT_NE(r.Out.find("[  PASSED  ] 1 test"), std::string::npos) << r.Out << r.Err;
  EXPECT_EQ(r.Out.find("SKIPPED"), std::string::npos) << r.Out;
}

TEST(FidoMsgReadOnlyChild, ReadsRefusedFile) {
  const char* path = std::getenv("NORVEL_READONLY_BASE");
  if (!path) GTEST_SKIP() << "runs only as the child of FidoMsg.ReadOnlyFileIsStillCounted";
  RegisterStreamFactories();
  // If writing is still possible the check would prove nothing, so it skips, and the parent treats
  // that skip as a failure.
  if (CanOpenForWriting(std::string(path) + "/1.MSG")) GTEST_SKIP() << "still privileged";
  CheckReadOnlyBase(path);
}

// ---- Bases written by independent tossers ----

struct Expected {
  std::string set, dir;
  int32_t num = 0;
  std::string from, to, subj, written, arrived;
  int32_t size = 0, lines = 0;
  std::string orig;
};

std::vector<Expected> ReadExpected() {
  std::ifstream in(std::string(NORVEL_TEST_DATA) + "/msg/expected.tsv", std::ios::binary);
  std::vector<Expected> out;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f;
    size_t start = 0;
    for (;;) {
      const size_t tab = line.find('\t', start);
      // For the last field tab is npos, and the resulting huge length is clamped by substr to the
      // end of the line. Empty fields between two tabs are kept, so column positions don't shift.
      f.push_back(line.substr(start, tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    if (f.size() != 11) {
      ADD_FAILURE() << "bad line: " << line;
      continue;
    }
    // The braces fill Expected by position, so the column order here and the member order of the
    // struct have to change together.
    out.push_back({f[0], f[1], std::stoi(f[2]), f[3], f[4], f[5], f[6], f[7], std::stoi(f[8]),
                   std::stoi(f[9]), f[10]});
  }
  return out;
}

TEST(FidoMsgFixtures, EveryMessageAsTheTossersStoredIt) {
  RegisterStreamFactories();
  const std::vector<Expected> expected = ReadExpected();
  // A data file that can't be opened just yields an empty list, so the fixed total keeps the test
  // from passing with nothing compared.
  ASSERT_EQ(expected.size(), 123u);
  // The pointers refer into the expected vector, which must not grow or move while this map is in
  // use. Rows keep their file order within a base, so they have to be listed in ascending message
  // number to match the walk.
  std::map<std::string, std::vector<const Expected*>> byBase;
  for (const Expected& e : expected) byBase[e.set + "/" + e.dir].push_back(&e);
  ASSERT_EQ(byBase.size(), 6u);
  for (const auto& [base, msgs] : byBase) {
    SCOPED_TRACE(base);
    std::unique_ptr<MsgBase> b;
    ASSERT_TRUE(OpenMsgBase("M" + std::string(NORVEL_TEST_DATA) + "/msg/" + base, b));
    EXPECT_EQ(b->GetMsgCount(), static_cast<int32_t>(msgs.size()));
    size_t i = 0;
    for (b->SeekFirst(0); b->SeekFound(); b->SeekNext(), ++i) {
      // Stops before indexing past the list if the base returns more messages than expected; the
      // check after the loop catches a walk that ends early.
      ASSERT_LT(i, msgs.size());
      const Expected& e = *msgs[i];
      SCOPED_TRACE(e.num);
      ASSERT_EQ(b->GetMsgNum(), e.num);
      ASSERT_TRUE(b->OpenMsg());
      EXPECT_EQ(b->GetFrom(), e.from);
      EXPECT_EQ(b->GetTo(), e.to);
      EXPECT_EQ(b->GetSubj(), e.subj);
      DateTimeRec w, a;
      b->GetDateWritten(w);
      b->GetDateArrived(a);
      EXPECT_EQ(DateStr(w), e.written);
      EXPECT_EQ(DateStr(a), e.arrived);
      EXPECT_EQ(b->GetTextSize(), e.size);
      int32_t lines = 0;
      while (!b->EndOfText()) {
        b->GetString();
        ++lines;
      }
      EXPECT_EQ(lines, e.lines);
      FidoAddr o;
      b->GetOrigAddr(o);
      EXPECT_EQ(AddrToStr(o), e.orig);
      b->CloseMsg();
    }
    EXPECT_EQ(i, msgs.size());
    EXPECT_TRUE(CloseMsgBase(b));
  }
}

}  // namespace
