/*
 * Checks how JAM message bases are decoded, walked, loaded and updated, first with record
 * functions on plain byte arrays, then with JamBase on real files. The disk tests describe a base
 * with Builder, write its files to a temporary directory, in some cases damage or lock one of
 * them, and then open the result. Messages are reached by number: a seek or SetMsgLoc picks the
 * current number, OpenMsg loads that message, and names, text, dates and attributes are read from
 * what was loaded. A failed OpenMsg leaves the earlier names in place, so its result has to be
 * checked before the getters mean anything. Table-driven tests write each case to its own
 * directory, so files from one case cannot affect the next.
 */
#include "msgbase/jam_base.h"

#include <gtest/gtest.h>

#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "support/bytes.h"
#include "tests/support/jam_fixture.h"

namespace {

using jamfix::Builder;
using jamfix::Msg;
using jamfix::Subfield;

// Takes ints so that values above 0x7F can stand in a braced list; a list of char would reject
// them as narrowing.
std::string Bytes(const std::vector<int>& v) {
  std::string s;
  for (int b : v) s.push_back(static_cast<char>(b));
  return s;
}

// Builds an 8-byte head (id at 0, two zero bytes, length at 4, little-endian) followed by the
// data. The length is passed apart from the data so that a test can state one that does not match.
std::string SubfieldBytes(uint16_t id, int32_t len, const std::string& data) {
  std::string s(8, '\0');
  PutU16LE(reinterpret_cast<unsigned char*>(s.data()), id);
  PutS32LE(reinterpret_cast<unsigned char*>(s.data()) + 4, len);
  return s + data;
}

// The whole loaded text of the current message.
std::string LoadedText(MsgBase& b) {
  // The buffer is sized from GetTextSize, so a size that disagrees with the real text shows up as
  // a wrong string in the comparison.
  std::string t(static_cast<size_t>(b.GetTextSize()), '\0');
  b.SetTextPos(0);
  for (size_t done = 0; done < t.size();) {
    // ReadText takes a 16-bit count, so the text is fetched in pieces; a single cast of a size
    // above 65535 would lose its high bits.
    const size_t n = std::min<size_t>(t.size() - done, 4096);
    b.ReadText(t.data() + done, static_cast<uint16_t>(n));
    done += n;
  }
  // Rewinds so that a GetString after this call starts at the first line again.
  b.SetTextPos(0);
  return t;
}

// Collects the numbers in walk order without loading any message. Afterwards the base stands past
// its last message, so a caller must seek again before OpenMsg.
std::vector<int32_t> Walk(MsgBase& b) {
  std::vector<int32_t> nums;
  for (b.SeekFirst(0); b.SeekFound(); b.SeekNext()) nums.push_back(b.GetMsgNum());
  return nums;
}

// Gives a date as fixed-width text, so that a failed comparison prints a readable date rather than
// separate fields.
std::string DateText(const DateTimeRec& d) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u", d.Year, d.Month, d.Day, d.Hour,
                d.Min, d.Sec);
  return buf;
}

// ---- Records decoded from byte arrays ----

TEST(JamRecords, BaseHeaderFieldsSitAtTheirOffsets) {
  unsigned char b[kJamBaseHdrSize];
  // Neighbouring bytes differ by 7, so a field read from a shifted offset, or a reserved byte
  // dropped on the way back, changes the comparison.
  for (size_t i = 0; i < sizeof b; ++i) b[i] = static_cast<unsigned char>(i * 7 + 3);
  PutS32LE(b + 4, 1433767372);
  PutS32LE(b + 8, 27);
  PutS32LE(b + 12, 26);
  PutU32LE(b + 16, 0xFFFFFFFFu);
  PutS32LE(b + 20, 1);
  JamBaseHeader h;
  ASSERT_TRUE(DecodeJamBaseHeader(b, sizeof b, h));
  EXPECT_EQ(0, std::memcmp(h.Signature.data(), b, 4));
  EXPECT_EQ(1433767372, h.DateCreated);
  EXPECT_EQ(27, h.ModCounter);
  EXPECT_EQ(26, h.ActiveMsgs);
  EXPECT_EQ(0xFFFFFFFFu, h.PasswordCRC);
  EXPECT_EQ(1, h.BaseMsgNum);
  unsigned char out[kJamBaseHdrSize];
  EncodeJamBaseHeader(h, out);
  EXPECT_EQ(0, std::memcmp(b, out, sizeof b)) << "reserved bytes are carried unchanged";

  JamBaseHeader shortHdr;
  // With 20 bytes given, ActiveMsgs (12 to 15) lies inside and BaseMsgNum (20 to 23) just outside.
  // The call reports failure yet still fills in the fields it could reach.
  EXPECT_FALSE(DecodeJamBaseHeader(b, 20, shortHdr));
  EXPECT_EQ(26, shortHdr.ActiveMsgs);
  EXPECT_EQ(0, shortHdr.BaseMsgNum) << "bytes past the given span read as zero";
}

TEST(JamRecords, MessageHeaderFieldsSitAtTheirOffsets) {
  unsigned char b[kJamMsgHdrSize];
  for (size_t i = 0; i < sizeof b; ++i) b[i] = static_cast<unsigned char>(0xA0 + i);
  PutU16LE(b + 4, 1);
  PutS32LE(b + 8, 210);
  PutU32LE(b + 16, 0xE27C56D0u);
  PutS32LE(b + 36, 1703767066);
  PutS32LE(b + 40, 0);
  PutS32LE(b + 44, 1703913420);
  PutS32LE(b + 48, 7);
  // 0x01000010 joins the echo type bit 0x01000000 and the sent bit 0x10 of the attribute map
  // below, so both ends of the word are exercised.
  PutU32LE(b + 52, 0x01000010u);
  PutS32LE(b + 60, 896);
  PutS32LE(b + 64, -1);
  JamMsgHeader h;
  ASSERT_TRUE(DecodeJamMsgHeader(b, sizeof b, h));
  EXPECT_EQ(1, h.Revision);
  EXPECT_EQ(210, h.SubfieldLen);
  EXPECT_EQ(0xE27C56D0u, h.MSGIDcrc);
  EXPECT_EQ(1703767066, h.DateWritten);
  EXPECT_EQ(0, h.DateReceived);
  EXPECT_EQ(1703913420, h.DateProcessed);
  EXPECT_EQ(7, h.MsgNum);
  EXPECT_EQ(0x01000010u, h.Attribute);
  EXPECT_EQ(896, h.TxtOffset);
  EXPECT_EQ(-1, h.TxtLen) << "lengths are signed";
  unsigned char out[kJamMsgHdrSize];
  EncodeJamMsgHeader(h, out);
  EXPECT_EQ(0, std::memcmp(b, out, sizeof b)) << "every byte of the fixed part round-trips";
  // 75 bytes is one short of the fixed header, which is enough for the decoder to report failure.
  EXPECT_FALSE(DecodeJamMsgHeader(b, 75, h));
}

TEST(JamRecords, IndexAndLastReadRecords) {
  // The bytes 55 19 CC B9 read little-endian give 0xB9CC1955, the value NameCrc yields for "Olga
  // Svetlova" below; 00 04 00 00 gives offset 1024.
  const std::string idx = Bytes({0x55, 0x19, 0xCC, 0xB9, 0x00, 0x04, 0x00, 0x00});
  JamIndexRec r;
  ASSERT_TRUE(DecodeJamIndexRec(reinterpret_cast<const unsigned char*>(idx.data()), 8, r));
  EXPECT_EQ(0xB9CC1955u, r.UserCRC);
  EXPECT_EQ(1024, r.HdrOffset);
  EXPECT_FALSE(DecodeJamIndexRec(reinterpret_cast<const unsigned char*>(idx.data()), 7, r));

  // Four little-endian 32-bit values fill the 16-byte record; the last one is the largest signed
  // value, so a misplaced sign bit would show.
  const std::string lr = Bytes({1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F});
  JamLastRead l;
  ASSERT_TRUE(DecodeJamLastRead(reinterpret_cast<const unsigned char*>(lr.data()), 16, l));
  EXPECT_EQ(1u, l.UserCRC);
  EXPECT_EQ(2, l.UserID);
  EXPECT_EQ(3, l.LastReadMsg);
  EXPECT_EQ(0x7FFFFFFF, l.HighReadMsg);
  EXPECT_FALSE(DecodeJamLastRead(reinterpret_cast<const unsigned char*>(lr.data()), 15, l));
}

TEST(JamRecords, SubfieldWalkStaysInsideItsBounds) {
  // The first subfield takes 8 + 3 bytes, so the second starts at offset 11 and its 8 + 2 bytes
  // end at 21. The limits in the cases are chosen around these offsets.
  const std::string two = SubfieldBytes(2, 3, "Bob") + SubfieldBytes(6, 2, "Hi");  // 21 bytes
  struct Case {
    const char* what;
    std::string area;
    int32_t subfieldLen;
    size_t held;  // 0: the whole area
    std::vector<uint16_t> ids;
  };
  // Two limits act differently. SubfieldLen only decides whether a subfield may start: at 11 the
  // second is left out, at 12 it is taken whole although it ends at 21. The held bytes must cover
  // head and data: 20 cuts the second one's data, 14 cuts its head. Subfields found before the
  // stop are kept.
  const std::vector<Case> cases = {
      {"both inside", two, 21, 0, {2, 6}},
      {"SubfieldLen ends the walk", two, 11, 0, {2}},
      {"a start below SubfieldLen is enough", two, 12, 0, {2, 6}},
      {"negative SubfieldLen holds nothing", two, -83, 0, {}},
      {"negative DatLen ends the walk", SubfieldBytes(2, -1, "") + two, 100, 0, {}},
      {"data past the held bytes ends it", two, 21, 20, {2}},
      {"a head cut by the held bytes ends it", two, 21, 14, {2}},
      {"a huge DatLen ends it", SubfieldBytes(2, 0x7FFFFFFF, "x"), 0x7FFFFFFF, 0, {}},
  };
  for (const Case& c : cases) {
    const size_t held = c.held ? c.held : c.area.size();
    const auto got = WalkJamSubfields(reinterpret_cast<const unsigned char*>(c.area.data()),
                                      held, c.subfieldLen);
    std::vector<uint16_t> ids;
    for (const auto& s : got) ids.push_back(s.LoID);
    EXPECT_EQ(c.ids, ids) << c.what;
  }

  // Subfields may run to the last byte of the 12288-byte area, never past it.
  std::vector<unsigned char> area(kJamSubfieldAreaSize + 8, 0);
  PutU16LE(area.data(), 6);
  // The 8-byte head plus 12280 bytes of data ends exactly at 12288. The vector holds 8 more zero
  // bytes that could pass for another head, so a count of 1 also shows that the walk stops at the
  // area's end.
  PutS32LE(area.data() + 4, static_cast<int32_t>(kJamSubfieldAreaSize - 8));
  EXPECT_EQ(1u, WalkJamSubfields(area.data(), area.size(), 20000).size());
  // One more byte of data would end at 12289. The subfield is dropped although the vector holds
  // 12296 bytes and SubfieldLen allows 20000, so the area size is a limit of its own.
  PutS32LE(area.data() + 4, static_cast<int32_t>(kJamSubfieldAreaSize - 7));
  EXPECT_EQ(0u, WalkJamSubfields(area.data(), area.size(), 20000).size());
}

TEST(JamRecords, NameCrcLowersAsciiLettersOnly) {
  struct Case {
    std::string name;
    uint32_t crc;
  };
  // The empty name gives the start value 0xFFFFFFFF, as the CRC is not inverted at the end: "abc"
  // has the usual CRC-32 352441C2, whose complement is the CADBBE3D expected here. Stored index
  // records hold this form, so a final inversion would make name lookups miss.
  const std::vector<Case> cases = {
      {"", 0xFFFFFFFFu},
      {"abc", 0xCADBBE3Du},
      {"ABC", 0xCADBBE3Du},
      {"All", 0xC4E78E22u},
      {"Olga Svetlova", 0xB9CC1955u},
      {Bytes({0x8E, 0x8B, 0x9C, 0x83, 0x80}), 0x044C3E17u},  // Cyrillic capitals, unchanged
  };
  for (const Case& c : cases) EXPECT_EQ(c.crc, NameCrc(c.name)) << c.name;
}

TEST(JamRecords, AttributeMap) {
  // A zero means the attribute has no JAM bit. The last entry shows that the map takes one
  // attribute code at a time: two codes joined by OR match nothing, even though each has a bit.
  const std::vector<std::pair<uint32_t, uint32_t>> map = {
      {attrPrivate, 0x4},         {attrCrash, 0x100},          {attrReceived, 0x8},
      {attrSent, 0x10},           {attrFileAttach, 0x2000},    {attrInTransit, 0x2},
      {attrOrphan, 0x40000},      {attrKillSent, 0x20},        {attrLocal, 0x1},
      {attrHold, 0x80},           {attrFileRequest, 0x1000},   {attrReturnReceiptRequest, 0x10000},
      {attrAuditRequest, 0x20000}, {attrTypeLocal, 0x800000},  {attrTypeEcho, 0x1000000},
      {attrTypeNet, 0x2000000},   {attrIsReturnReceipt, 0},    {attrFileUpdateRequest, 0},
      {attrScanned, 0},           {attrPrivate | attrCrash, 0},
  };
  for (const auto& [code, bit] : map) EXPECT_EQ(bit, JamAttrBit(code)) << std::hex << code;
}

// ---- Bases on disk ----

class JamBaseTest : public ::testing::Test {
 protected:
  // Runs before each test body, so the factories are in place before a base or a stream is opened.
  void SetUp() override { RegisterStreamFactories(); }
  // Returns the path without an extension, the form OpenBase takes. The name is fixed, so a second
  // call within one test writes over the first base. With jlr false the last-read file is left
  // out.
  std::string Make(const Builder& b, bool jlr = true) {
    const std::string base = dir / "area";
    jamfix::WriteBase(b.Build(), base, jlr);
    return base;
  }
  std::unique_ptr<JamBase> Open(const std::string& base) {
    auto jam = std::make_unique<JamBase>();
    // EXPECT is used because ASSERT needs a function returning void. After a failed open the test
    // therefore goes on with an unopened base, and this message is the one to look at first.
    EXPECT_TRUE(jam->OpenBase(base)) << "error " << std::hex << jam->GetError();
    return jam;
  }
  // Each test gets its own fixture object and so its own directory. As a member it outlives the
  // bases held in locals of the test body.
  jamfix::TempDir dir;
};

// Makes a message with the three name fields, where the sender serves as the mark by which a test
// tells which entry was loaded.
Msg Named(const std::string& from, const std::string& body = "Text\r") {
  Msg m;
  m.Subfields = {{jsfSenderName, from}, {jsfReceiverName, "All"}, {jsfSubject, "Subj"}};
  m.Body = body;
  return m;
}

TEST_F(JamBaseTest, WalkSkipsFreeEntries) {
  // The free entry still uses up a number: the messages are 1, 2 and 4, and 3 names nothing.
  const std::string base =
      Make(Builder().Add(Named("A")).Add(Named("B")).AddFree().Add(Named("D")).ActiveMsgs(3));
  auto jam = Open(base);
  EXPECT_EQ(std::vector<int32_t>({1, 2, 4}), Walk(*jam));
  // The high number is one past the last entry: four entries starting at 1 give 5, free ones
  // included.
  EXPECT_EQ(5, jam->GetHighMsgNum());
  // The count comes from the ActiveMsgs header field, not from the index entries.
  EXPECT_EQ(3, jam->GetMsgCount());
  EXPECT_FALSE(jam->MsgExists(0));
  EXPECT_FALSE(jam->MsgExists(3));
  EXPECT_FALSE(jam->MsgExists(5));
  // Starting on the free entry 3 moves up to the next used one, 4; SeekPrior from there skips 3
  // again and lands on 2.
  jam->SeekFirst(3);
  EXPECT_EQ(4, jam->GetMsgNum());
  ASSERT_TRUE(jam->OpenMsg());
  EXPECT_EQ("D", jam->GetFrom());
  jam->SeekPrior();
  EXPECT_EQ(2, jam->GetMsgNum());
  EXPECT_EQ(jam->GetMsgNum(), jam->GetMsgLoc());
}

// A walk over more entries than one index window holds, with free entries at and
// around the window edges, each message loaded on the way (its text and names
// are those of its own entry, whatever was read ahead for the next one).
TEST_F(JamBaseTest, WalkAndLoadAcrossIndexWindows) {
  Builder b;
  std::vector<int32_t> expected;
  for (int32_t n = 1; n <= 9000; ++n) {
    // 4095 is a multiple of 7, so 4095, 4096 and 4097 form a run of free entries; 8190 and 8192
    // are free around 8191. With 9000 free as well, the walk has to end on an entry that holds no
    // message.
    const bool free = n % 7 == 0 || n == 4096 || n == 4097 || n == 8192 || n == 9000;
    if (free) {
      b.AddFree();
    } else {
      // The length changes with each number, so text left over from a neighbour would not match.
      // At 3000 and 6000 the body is only the CR.
      b.Add(Named("From " + std::to_string(n), std::string(static_cast<size_t>(n % 3000), 'x') + "\r"));
      expected.push_back(n);
    }
  }
  auto jam = Open(Make(b));
  std::vector<int32_t> walked;
  for (jam->SeekFirst(0); jam->SeekFound(); jam->SeekNext()) {
    const int32_t n = jam->GetMsgNum();
    walked.push_back(n);
    ASSERT_TRUE(jam->OpenMsg()) << n;
    ASSERT_EQ("From " + std::to_string(n), jam->GetFrom());
    ASSERT_EQ(std::string(static_cast<size_t>(n % 3000), 'x') + "\r", LoadedText(*jam)) << n;
    jam->CloseMsg();
  }
  EXPECT_EQ(expected, walked);
  // A walk that loads nothing must visit the same numbers, which shows that loading does not
  // disturb the position of the walk.
  EXPECT_EQ(expected, Walk(*jam));
}

TEST_F(JamBaseTest, NumbersStartAtBaseMsgNum) {
  auto jam = Open(Make(Builder().BaseMsgNum(100).Add(Named("A")).Add(Named("B"))));
  EXPECT_EQ(std::vector<int32_t>({100, 101}), Walk(*jam));
  EXPECT_EQ(102, jam->GetHighMsgNum());
  // SetMsgLoc takes a message number and not an index position: 101 is the second entry of a base
  // that starts at 100.
  jam->SetMsgLoc(101);
  ASSERT_TRUE(jam->OpenMsg());
  EXPECT_EQ("B", jam->GetFrom());
}

// Counts the index probes of the walk.
class ProbeCountingJam : public JamBase {
 public:
  // Sees the calls that go through the virtual function, and passes them on so that the seeks
  // behave as in JamBase.
  bool MsgExists(int32_t Num) override {
    ++probes;
    return JamBase::MsgExists(Num);
  }
  // Has 64 bits because several seeks that each step through two billion numbers would overflow a
  // 32-bit count before the limit is checked.
  int64_t probes = 0;
};

// Numbers outside the index name no message; a walk over a base whose first number
// is far from 1 (a damaged header, or a base purged for years) does not probe them
// one by one.
TEST_F(JamBaseTest, NumbersOutsideTheIndexAreNotProbedOneByOne) {
  struct Case {
    int32_t baseMsgNum;
    int messages;
    std::vector<int32_t> walk;
    int32_t priorFromTop;  // SeekPrior from the highest number
  };
  // The second case has no messages, so its walk is empty and SeekPrior ends at 0. In the third
  // the only message has the largest int32_t number, so one past it does not fit the type; the
  // walk must still end, and nothing lies before that message.
  const std::vector<Case> cases = {
      {2000000000, 2, {2000000000, 2000000001}, 2000000001},
      {2000000000, 0, {}, 0},
      {INT32_MAX, 1, {INT32_MAX}, 0},
  };
  for (const Case& c : cases) {
    jamfix::TempDir d;
    Builder b = Builder().BaseMsgNum(c.baseMsgNum);
    for (int i = 0; i < c.messages; ++i) b.Add(Named("A"));
    jamfix::WriteBase(b.Build(), d / "a");
    ProbeCountingJam jam;
    ASSERT_TRUE(jam.OpenBase(d / "a"));
    EXPECT_EQ(c.walk, Walk(jam)) << c.baseMsgNum;
    jam.SeekFirst(0);
    // Number 0 is how a seek reports that it found nothing; the base without messages must give
    // the same.
    jam.SeekPrior();
    EXPECT_EQ(0, jam.GetMsgNum()) << "nothing before the first";
    // This is far above the index in the first case, so SeekPrior has to jump down to the last
    // entry, 2000000001, instead of stepping there.
    jam.SetMsgLoc(INT32_MAX);
    jam.SeekPrior();
    EXPECT_EQ(c.priorFromTop, jam.GetMsgNum()) << c.baseMsgNum;
    // The limit covers all the seeks of the case together, the full walk included.
    EXPECT_LT(jam.probes, 100) << c.baseMsgNum;
  }
}

TEST_F(JamBaseTest, EveryReferencedMessageIsReadWhateverActiveMsgsSays) {
  Msg deleted = Named("Gone");
  deleted.Attribute = 0x80000000u;  // the deleted bit
  // The header claims one active message while the index refers to three. Neither that count nor
  // the deleted bit hides an entry; GetMsgCount still repeats the header's 1.
  auto jam = Open(Make(Builder().Add(Named("A")).Add(deleted).Add(Named("C")).ActiveMsgs(1)));
  std::vector<std::string> from;
  for (jam->SeekFirst(0); jam->SeekFound(); jam->SeekNext()) {
    ASSERT_TRUE(jam->OpenMsg());
    from.push_back(jam->GetFrom());
  }
  EXPECT_EQ(std::vector<std::string>({"A", "Gone", "C"}), from);
  EXPECT_EQ(1, jam->GetMsgCount());
}

TEST_F(JamBaseTest, TextIsRebuiltFromSubfields) {
  Msg m;
  // The order is mixed on purpose. Lines placed before the body keep the order of their subfields,
  // while those after it are grouped by kind: trace, then SEEN-BY, then PATH. The 2004 subfield
  // produces no line.
  m.Subfields = {
      {jsfSenderName, "Ivan"},          {jsfReceiverName, "Olga"},
      {jsfSubject, "Hello"},            {jsfPath2D, "5020/1 999"},
      {jsfMsgId, "2:5020/1 abcd1234"},  {jsfSeenBy2D, "5020/1 2"},
      {jsfFtsKludge, "CHRS: CP866 2"},  {jsfTrace, "2:5020/1 @20240101"},
      {jsfReplyId, "2:5020/2 11112222"}, {jsfFlags, "NPD"},
      {jsfPid, "Ed 1"},                 {jsfSeenBy2D, "5020/3"},
      {2004, "TZUTC: 0300"},            {jsfPath2D, "5020/3"},
  };
  m.Body = "Hi Olga!\r\r--- \r * Origin: here (2:5020/1)\r";
  auto jam = Open(Make(Builder().Add(m)));
  jam->SeekFirst(0);
  ASSERT_TRUE(jam->OpenMsg());
  EXPECT_EQ("Ivan", jam->GetFrom());
  EXPECT_EQ("Olga", jam->GetTo());
  EXPECT_EQ("Hello", jam->GetSubj());
  // The literal is split after \x01 where the next letter is a hex digit, as in CHRS and FLAGS;
  // unsplit, the escape would take in that letter.
  const std::string kludges =
      "\x01MSGID: 2:5020/1 abcd1234\r\x01" "CHRS: CP866 2\r\x01REPLY: 2:5020/2 11112222\r"
      "\x01" "FLAGS: NPD\r\x01PID: Ed 1\r";
  // The first PATH subfield comes before both SEEN-BY ones in the header, yet its line follows
  // them here. Within one kind the header's order is kept.
  const std::string expected = kludges + m.Body +
                               "\x01Via 2:5020/1 @20240101\rSEEN-BY: 5020/1 2\rSEEN-BY: 5020/3\r"
                               "\x01PATH: 5020/1 999\r\x01PATH: 5020/3\r";
  EXPECT_EQ(expected, LoadedText(*jam));
  EXPECT_EQ(static_cast<int32_t>(expected.size()), jam->GetTextSize());
  // GetString returns the line without its CR, and finds the first line because LoadedText rewound
  // the text.
  EXPECT_EQ("\x01MSGID: 2:5020/1 abcd1234", jam->GetString());

  uint16_t id = 0;
  std::string text;
  // Subfields are counted from 1. There are 14 here, so 4 is the first PATH while 15 and 0 are
  // both out of range.
  ASSERT_TRUE(jam->GetSubfield(4, id, text));
  EXPECT_EQ(jsfPath2D, id);
  EXPECT_EQ("5020/1 999", text);
  EXPECT_FALSE(jam->GetSubfield(15, id, text));
  EXPECT_FALSE(jam->GetSubfield(0, id, text));

  // Loading only the header replaces the text with the lines made ahead of the body. The trace,
  // SEEN-BY and PATH lines go along with the body, and the names are still set.
  ASSERT_TRUE(jam->OpenMsgHeader());
  EXPECT_EQ(kludges, LoadedText(*jam));
  EXPECT_EQ("Hello", jam->GetSubj());
}

TEST_F(JamBaseTest, OriginAddressRebuildsTheMsgIdLine) {
  struct Case {
    const char* oaddress;
    const char* msgid;  // nullptr: no MSGID subfield
    const char* firstLine;
    FidoAddr orig;
  };
  // The origin address replaces the one in MSGID and the serial is kept. The domain is not
  // written, nor is a zero point: 2:5020/104.0 becomes 2:5020/104. Zone 0 counts as no address, so
  // in the last case the MSGID line stays as stored and supplies the origin itself.
  const std::vector<Case> cases = {
      {"1:23/45.6@othernet", "1:23/45.6 12345678", "\x01MSGID: 1:23/45.6 12345678", {1, 23, 45, 6}},
      {"1:23/45.6@othernet", "2:5020/1@fidonet 12345678", "\x01MSGID: 1:23/45.6 12345678",
       {1, 23, 45, 6}},
      {"2:5020/104", "2:5020/104.0 1a2b423d", "\x01MSGID: 2:5020/104 1a2b423d", {2, 5020, 104, 0}},
      {"0:0/0", "2:5020/1@fidonet 12345678", "\x01MSGID: 2:5020/1@fidonet 12345678",
       {2, 5020, 1, 0}},
  };
  for (const Case& c : cases) {
    jamfix::TempDir d;
    Msg m;
    m.Subfields = {{jsfOAddress, c.oaddress}, {jsfMsgId, c.msgid}};
    m.Body = "Body\r";
    jamfix::WriteBase(Builder().Add(m).Build(), d / "a");
    JamBase jam;
    ASSERT_TRUE(jam.OpenBase(d / "a"));
    jam.SeekFirst(0);
    ASSERT_TRUE(jam.OpenMsg());
    const std::string text = LoadedText(jam);
    EXPECT_EQ(std::string(c.firstLine) + "\rBody\r", text) << c.oaddress;
    // The rebuilt line can differ in length from the stored one (two bytes shorter in the third
    // case), and the text size has to follow it.
    EXPECT_EQ(static_cast<int32_t>(text.size()), jam.GetTextSize());
    FidoAddr a;
    jam.GetOrigAddr(a);
    EXPECT_EQ(0, CompareAddr(c.orig, a)) << c.oaddress << " gave " << AddrToStr4D(a);
  }

  // Without a MSGID subfield the address gets a MSGID line with a new serial.
  Msg m;
  m.Subfields = {{jsfOAddress, "2:5020/7"}, {jsfFtsKludge, "CHRS: CP866 2"}};
  m.Body = "Body\r";
  auto jam = Open(Make(Builder().Add(m)));
  jam->SeekFirst(0);
  ASSERT_TRUE(jam->OpenMsg());
  std::string line;
  ASSERT_TRUE(jam->FindKludgeStr("\x01MSGID:", line));
  // The new serial cannot be predicted here, so only its length of 8 characters is checked.
  EXPECT_EQ(std::string("\x01MSGID: 2:5020/7 ").size() + 8, line.size()) << line;
  // The size is the CHRS line and the body, plus the MSGID line and its CR, which FindKludgeStr
  // leaves out of the returned line.
  EXPECT_EQ(static_cast<int32_t>(std::string("\x01" "CHRS: CP866 2\rBody\r").size() +
                                 line.size() + 1),
            jam->GetTextSize());
}

TEST_F(JamBaseTest, SubjectFromSubfields) {
  const std::string longSubj(300, 's');
  struct Case {
    const char* what;
    std::vector<Subfield> subfields;
    uint32_t attribute;
    std::string subject;
  };
  // The attribute decides which field is shown: 0x2000 (file attach) and 0x1000 (file request) put
  // the enclosed name in place of the subject, and without the bit that subfield is ignored.
  // Subjects are not joined; the last one stands.
  const std::vector<Case> cases = {
      {"300 bytes are cut to 255", {{jsfSubject, longSubj}}, 0, longSubj.substr(0, 255)},
      {"file name when the file-attach bit is set",
       {{jsfSubject, "Files"}, {jsfEnclosedFile, "NODELIST.Z01"}}, 0x2000, "NODELIST.Z01"},
      {"subject without the bit", {{jsfSubject, "Files"}, {jsfEnclosedFile, "NODELIST.Z01"}}, 0,
       "Files"},
      {"file request with its bit", {{jsfSubject, "Req"}, {jsfEnclosedFreq, "FILES"}}, 0x1000,
       "FILES"},
      {"a later subject wins", {{jsfSubject, "One"}, {jsfSubject, "Two"}}, 0, "Two"},
      {"no subfield, no subject", {}, 0, ""},
  };
  for (const Case& c : cases) {
    jamfix::TempDir d;
    Msg m;
    m.Subfields = c.subfields;
    m.Attribute = c.attribute;
    jamfix::WriteBase(Builder().Add(m).Build(), d / "a");
    JamBase jam;
    ASSERT_TRUE(jam.OpenBase(d / "a"));
    jam.SeekFirst(0);
    ASSERT_TRUE(jam.OpenMsg());
    EXPECT_EQ(c.subject, jam.GetSubj()) << c.what;
  }
}

TEST_F(JamBaseTest, LongSubfieldLinesAreTextsOf255) {
  Msg m;
  // The limit of 255 counts the prefix: "\x01MSGID: " takes 8 bytes and leaves 247 of the 300
  // digits, "SEEN-BY: " takes 9 and leaves 246 of 250. The CR is added after the cut, so a full
  // line occupies 256 bytes.
  m.Subfields = {{jsfMsgId, std::string(300, '7')}, {jsfSeenBy2D, std::string(250, '9')}};
  auto jam = Open(Make(Builder().Add(m)));
  jam->SeekFirst(0);
  ASSERT_TRUE(jam->OpenMsg());
  EXPECT_EQ(("\x01MSGID: " + std::string(300, '7')).substr(0, 255) + "\r" +
                ("SEEN-BY: " + std::string(250, '9')).substr(0, 255) + "\r",
            LoadedText(*jam));
}

TEST_F(JamBaseTest, DatesAndAttributes) {
  // Has no dates at all; a zero is shown as the start of 1970 and not treated as an error.
  Msg zero;
  Msg dated;
  dated.DateWritten = 1703767066;    // 2023-12-28 12:37:46
  dated.DateReceived = 1000000000;   // not the arrival
  dated.DateProcessed = 1703913420;  // 2023-12-30 05:17:00
  // File attach (0x2000) and private (0x4), which makes the 0x2004 expected below.
  dated.Attribute = 0x2000 | 0x4;
  auto jam = Open(Make(Builder().Add(zero).Add(dated)));
  DateTimeRec d;
  jam->SeekFirst(1);
  ASSERT_TRUE(jam->OpenMsg());
  jam->GetDateWritten(d);
  EXPECT_EQ("1970-01-01 00:00:00", DateText(d));
  EXPECT_FALSE(jam->IsAttr(attrPrivate));

  jam->SeekNext();
  ASSERT_TRUE(jam->OpenMsg());
  jam->GetDateWritten(d);
  EXPECT_EQ("2023-12-28 12:37:46", DateText(d));
  // Arrival is taken from DateProcessed. Had DateReceived been used, the result would be a day in
  // September 2001.
  jam->GetDateArrived(d);
  EXPECT_EQ("2023-12-30 05:17:00", DateText(d));
  EXPECT_TRUE(jam->IsAttr(attrPrivate));
  EXPECT_TRUE(jam->IsAttr(attrFileAttach));
  EXPECT_FALSE(jam->IsAttr(attrCrash));
  jam->SetAttr(attrScanned, true);  // does not map: nothing changes
  EXPECT_EQ(0x2004u, jam->MsgHeader().Attribute);
  jam->SetAttr(attrPrivate, false);
  EXPECT_FALSE(jam->IsAttr(attrPrivate));
}

// A three-message base whose second message is damaged; the walk visits all three
// and only the damaged one fails to load.
TEST_F(JamBaseTest, DamagedEntriesFailAloneAndTheWalkGoesOn) {
  const Builder good = Builder().Add(Named("A")).Add(Named("B")).Add(Named("C"));
  const jamfix::Files f = good.Build();
  // Index records are 8 bytes with the header offset at byte 4, so the second message's offset is
  // at 8 + 4 = 12. The same 12 is overwritten in the cases that damage the index.
  const uint32_t hdr2 = GetU32LE(reinterpret_cast<const unsigned char*>(f.Jdx.data()) + 12);
  struct Case {
    const char* what;
    const char* file;
    size_t offset;
    uint32_t value;
    int32_t error;
  };
  // Byte 60 of a message header is its text offset. The values are read as signed: 0x80000000 is
  // the lowest int32_t and 0xFFFFFFF0 is -16, and both must be refused just like offsets beyond
  // the file.
  const std::vector<Case> cases = {
      {"header offset past the .JHR end", "jdx", 12, static_cast<uint32_t>(f.Jhr.size()) + 1,
       kJamErrBadHdrOffset},
      {"negative header offset", "jdx", 12, 0x80000000u, kJamErrBadHdrOffset},
      {"text offset past the .JDT end", "jhr", hdr2 + 60, static_cast<uint32_t>(f.Jdt.size()) + 1,
       kJamErrBadTxtOffset},
      {"negative text offset", "jhr", hdr2 + 60, 0xFFFFFFF0u, kJamErrBadTxtOffset},
  };
  for (const Case& c : cases) {
    jamfix::TempDir d;
    // The intact files are written anew for each case, so exactly one value is wrong at a time.
    jamfix::WriteBase(f, d / "a");
    jamfix::SetU32At(d / (std::string("a.") + c.file), c.offset, c.value);
    JamBase jam;
    ASSERT_TRUE(jam.OpenBase(d / "a"));
    std::vector<std::string> loaded;
    for (jam.SeekFirst(0); jam.SeekFound(); jam.SeekNext()) {
      if (jam.OpenMsg()) {
        loaded.push_back(jam.GetFrom());
      } else {
        // The names stay those of the message loaded before.
        loaded.push_back("fail " + jam.GetFrom());
        EXPECT_EQ(c.error, jam.GetError()) << c.what;
        // A failed load leaves no message open, so there is nothing to close and CloseMsg returns
        // false.
        EXPECT_FALSE(jam.CloseMsg());
      }
    }
    EXPECT_EQ(std::vector<std::string>({"A", "fail A", "C"}), loaded) << c.what;
  }
}

// The names read stay as read while the header they came from changes: a set
// name replaces only itself, and a subfield added where SubfieldLen ends (here
// inside the subject's bytes, as the last subfield runs past it) leaves them.
TEST_F(JamBaseTest, NamesStayAsReadWhileTheHeaderChanges) {
  Msg m;
  m.Subfields = {{jsfSenderName, "Ivan"}, {jsfReceiverName, "Olga"}, {jsfSubject, "Hello there"}};
  // The two names take 12 bytes each, so the subject starts at 24, below 30, and is read in full
  // up to 43. A subfield added at 30 then overwrites the upper half of the subject's length field
  // and its data.
  m.SubfieldLen = 30;
  m.Body = "Text\r";
  auto jam = Open(Make(Builder().Add(m)));
  jam->SeekFirst(0);
  ASSERT_TRUE(jam->OpenMsg());
  // Changes the receiver in memory only after the names were read; the other two must not be read
  // again or lost because of it.
  jam->SetTo("Petr");
  std::string from, to, subj;
  jam->GetNames(from, to, subj);
  EXPECT_EQ("Ivan|Petr|Hello there", from + "|" + to + "|" + subj);
  // Its 48 bytes written from offset 30 cover the stored subject, so a name looked up in the
  // header afterwards would come out wrong.
  jam->AddSubfield(jsfPid, std::string(40, 'x'));
  jam->GetNames(from, to, subj);
  EXPECT_EQ("Ivan|Petr|Hello there", from + "|" + to + "|" + subj);
  EXPECT_EQ("Ivan|Petr|Hello there", jam->GetFrom() + "|" + jam->GetTo() + "|" + jam->GetSubj());
}

TEST_F(JamBaseTest, TextLengthIsBoundedByTheTextFile) {
  Msg huge = Named("A", "Only these bytes\r");
  // The stated length goes far beyond the file, so the load takes what is left from the text
  // offset on, which includes the next message's body. A buffer sized from the field alone would
  // ask for 2 GB.
  huge.TxtLen = 0x7FFFFFFF;  // 2 GB
  Msg negative = Named("B", "Ignored\r");
  // A negative length is read as no text; the open still succeeds.
  negative.TxtLen = -5;
  auto jam = Open(Make(Builder().Add(huge).Add(negative)));
  jam->SeekFirst(0);
  ASSERT_TRUE(jam->OpenMsg());
  EXPECT_EQ("Only these bytes\rIgnored\r", LoadedText(*jam)) << "the rest of the file, no more";
  jam->SeekNext();
  ASSERT_TRUE(jam->OpenMsg());
  EXPECT_EQ("", LoadedText(*jam));
}

TEST_F(JamBaseTest, HeaderCutShortByTheFileShowsNoFieldsOfThePreviousMessage) {
  Msg full = Named("Alex");
  full.DateProcessed = 1703913420;
  full.Attribute = 0x4;
  // The second index entry is only a placeholder here; its header offset is set once the files are
  // written.
  jamfix::Files f = Builder().Add(full).AddEntry(0).Build();
  // The second entry points at the last 40 bytes of the .JHR: a header cut short,
  // its fields from offset 40 on are missing.
  const uint32_t cut = static_cast<uint32_t>(f.Jhr.size());
  // The length is given because the literal contains zero bytes. Signature and revision take 6
  // bytes and the 34 zeros bring the header to 40, ahead of DateProcessed at 44, Attribute at 52
  // and TxtLen at 64.
  f.Jhr += std::string("JAM\0\x01\0", 6) + std::string(34, '\0');
  jamfix::WriteBase(f, dir / "a");
  jamfix::SetU32At(dir / "a.jdx", 12, cut);
  auto jam = Open(dir / "a");
  EXPECT_EQ(std::vector<int32_t>({1, 2}), Walk(*jam));
  jam->SeekFirst(1);
  ASSERT_TRUE(jam->OpenMsg());
  EXPECT_EQ("Alex", jam->GetFrom());
  EXPECT_TRUE(jam->IsAttr(attrPrivate));
  jam->SeekNext();
  ASSERT_TRUE(jam->OpenMsg());
  // The open succeeds with the missing fields as zero. Had the buffer kept the bytes of message 1,
  // its private bit and arrival date would appear here.
  EXPECT_EQ("", jam->GetFrom());
  EXPECT_FALSE(jam->IsAttr(attrPrivate));
  DateTimeRec d;
  jam->GetDateArrived(d);
  EXPECT_EQ("1970-01-01 00:00:00", DateText(d));
  EXPECT_EQ(0, jam->GetTextSize());
}

TEST_F(JamBaseTest, MissingFilesStopTheOpenWithTheirCode) {
  const jamfix::Files f = Builder().Add(Named("A")).Build();
  // Each required file has its own code, so a caller can tell which one is absent. The .jlr file
  // is not in the list, as a base opens without it.
  const std::vector<std::pair<std::string, int32_t>> cases = {
      {"jhr", kJamErrHdrMissing}, {"jdx", kJamErrIdxMissing}, {"jdt", kJamErrTxtMissing}};
  for (const auto& [ext, code] : cases) {
    jamfix::TempDir d;
    jamfix::WriteBase(f, d / "a");
    std::filesystem::remove(d / ("a." + ext));
    JamBase jam;
    EXPECT_FALSE(jam.OpenBase(d / "a")) << ext;
    EXPECT_EQ(code, jam.GetError()) << ext;
    EXPECT_FALSE(jam.IsOpen());
    EXPECT_FALSE(jam.BaseExists(d / "a"));
  }
}

TEST_F(JamBaseTest, AFileHeldByAnotherFailsTheOpenAndNothingStaysOpen) {
  const std::string base = Make(Builder().Add(Named("A")));
  const std::vector<std::pair<std::string, int32_t>> cases = {
      {".jhr", kJamErrHdrOpen}, {".jdx", kJamErrIdxOpen}, {".jdt", kJamErrTxtOpen},
      {".jlr", kJamErrLrdOpen}};
  for (const auto& [held, code] : cases) {
    // The access mode is in the low byte and the sharing mode in the next one. The holder lives
    // until the end of this pass, so the file stays locked during both the open and the checks.
    auto holder = NewFileStream(base + held, stOpenReadWrite | (stShareDenyAll << 8));
    ASSERT_EQ(0, holder->Status);
    JamBase jam;
    EXPECT_FALSE(jam.OpenBase(base)) << held;
    EXPECT_EQ(code, jam.GetError()) << held;
    EXPECT_EQ("", jam.GetPath());
    EXPECT_FALSE(jam.IsOpen());
    // The JamBase object still exists here, so the files opened before the failure must have been
    // closed by OpenBase itself and not by the destructor. An exclusive open succeeds only if
    // nobody holds the file.
    for (const char* ext : {".jhr", ".jdx", ".jdt", ".jlr"}) {
      if (ext == held) continue;
      auto s = NewFileStream(base + ext, stOpenReadWrite | (stShareDenyAll << 8));
      EXPECT_EQ(0, s->Status) << ext << " was left open when " << held << " was held";
    }
  }
}

// Only the entries present at the open count: a message another program appends
// afterwards is not seen.
TEST_F(JamBaseTest, IndexCountIsFixedAtOpen) {
  const std::string base = Make(Builder().Add(Named("A")).Add(Named("B")));
  auto jam = Open(base);
  try {
    // Rewrites the files with a third message while the base is open, which stands in for another
    // program's append.
    jamfix::WriteBase(Builder().Add(Named("A")).Add(Named("B")).Add(Named("C")).Build(), base);
  } catch (const std::exception&) {
    // Where sharing is enforced by the system, nobody can append to an open base.
    GTEST_SKIP() << "this system keeps other writers out of a base while it is open";
  }
  EXPECT_EQ(std::vector<int32_t>({1, 2}), Walk(*jam));
  // Still one past the second entry, the count taken at the open; number 3 is therefore outside
  // the base and cannot be loaded.
  EXPECT_EQ(3, jam->GetHighMsgNum());
  EXPECT_FALSE(jam->MsgExists(3));
  jam->SetMsgLoc(3);
  EXPECT_FALSE(jam->OpenMsg());
}

TEST_F(JamBaseTest, BaseWithoutLastReadFileOpens) {
  const std::string base = Make(Builder().Add(Named("A")), /*jlr=*/false);
  auto jam = Open(base);
  EXPECT_FALSE(jam->HasLastReadFile());
  EXPECT_FALSE(jam->BaseExists(base)) << "a complete base has all four files";
  // A missing file and an unknown user both read as 0, meaning nothing read yet.
  EXPECT_EQ(0, jam->GetLastRead(7));
  EXPECT_EQ(std::vector<int32_t>({1}), Walk(*jam));
  // The first write creates the missing .jlr file, which is why the base counts as complete after
  // CloseBase.
  jam->SetLastRead(7, 42);
  EXPECT_EQ(42, jam->GetLastRead(7));
  jam->CloseBase();
  EXPECT_TRUE(jam->BaseExists(base));
  ASSERT_TRUE(jam->OpenBase(base));
  EXPECT_EQ(42, jam->GetLastRead(7));
}

TEST_F(JamBaseTest, LastReadRecords) {
  const std::string base = Make(Builder().Add(Named("A")).AddLastRead(11, 1, 9, 10).AddLastRead(
      22, 2, 19, 20));
  auto jam = Open(base);
  // Of the stored pair 9 and 10, GetLastRead returns the second, the high-read number.
  EXPECT_EQ(10, jam->GetLastRead(1));
  EXPECT_EQ(20, jam->GetLastRead(2));
  EXPECT_EQ(0, jam->GetLastRead(3));
  jam->SetLastRead(2, 25);
  jam->SetLastRead(3, 5);
  jam->CloseBase();
  const std::string jlr = jamfix::ReadFile(base + ".jlr");
  // Two records of 16 bytes were there, and only the new user adds a third.
  ASSERT_EQ(48u, jlr.size());
  const auto* p = reinterpret_cast<const unsigned char*>(jlr.data());
  // The second record starts at 16, with its read numbers at 24 and 28. Both are set to 25, while
  // the CRC 22 already stored is kept.
  EXPECT_EQ(22u, GetU32LE(p + 16)) << "an existing record is changed in place";
  EXPECT_EQ(25, GetS32LE(p + 24));
  EXPECT_EQ(25, GetS32LE(p + 28));
  // A new record starts at 32 and carries the user number in the CRC field as well as in the id
  // field.
  EXPECT_EQ(3u, GetU32LE(p + 32)) << "a new user's record is appended";
  EXPECT_EQ(3, GetS32LE(p + 36));
  EXPECT_EQ(5, GetS32LE(p + 44));
}

TEST_F(JamBaseTest, OthersMayReadButNotWriteWhileOpen) {
  const std::string base = Make(Builder().Add(Named("A")));
  auto jam = Open(base);
  // A reader that lets others write (one that denies writing would not get in on
  // Windows, where the base itself holds write access).
  auto reader = [](const std::string& name) {
    // The stream is a temporary that is gone when the function returns, so one check does not hold
    // the file against the next.
    return NewFileStream(name, stOpenRead | (stShareDenyNone << 8))->Status == 0;
  };
  auto exclusive = [](const std::string& name) {
    return NewFileStream(name, stOpenReadWrite | (stShareDenyAll << 8))->Status == 0;
  };
  for (const char* ext : {".jhr", ".jdx", ".jdt"}) {
    EXPECT_TRUE(reader(base + ext)) << ext << ": another reader";
    EXPECT_FALSE(exclusive(base + ext)) << ext << ": an exclusive opener";
  }
  // The test program is the Windows flavour, where sharing 00h lets nobody in.
  EXPECT_FALSE(reader(base + ".jlr")) << ".jlr is held with sharing 00h";
  jam->CloseBase();
  for (const char* ext : {".jhr", ".jdx", ".jdt", ".jlr"}) {
    // Exclusive access is the strictest test: it would fail if CloseBase had left even one of the
    // four files open.
    EXPECT_TRUE(exclusive(base + ext)) << ext << " after CloseBase";
  }
}

TEST_F(JamBaseTest, ExtensionsAreFoundWithoutRegardToCase) {
  const jamfix::Files f = Builder().Add(Named("A")).Build();
  jamfix::WriteFile(dir / "Echo.JHR", f.Jhr);
  jamfix::WriteFile(dir / "Echo.jdx", f.Jdx);
  jamfix::WriteFile(dir / "Echo.Jdt", f.Jdt);
  jamfix::WriteFile(dir / "Echo.jlr", f.Jlr);
  JamBase jam;
  // The path ends in a dot and the three required files differ in how their extensions are cased,
  // so each extension has to be matched separately. GetPath returns the path as it was given.
  ASSERT_TRUE(jam.OpenBase(dir / "Echo."));
  EXPECT_EQ(dir / "Echo.", jam.GetPath());
  EXPECT_EQ(std::vector<int32_t>({1}), Walk(jam));
}

// Truncating any one file at any length never crashes or hangs the walk.
TEST_F(JamBaseTest, TruncationAtEveryLength) {
  // This message is stored twice, first and last, around a short one and a free entry. Its address
  // and MSGID subfields make the loads go through the MSGID rebuild as well.
  Msg m = Named("Alex", "Some body text\r");
  m.Subfields.push_back({jsfOAddress, "2:5020/1"});
  m.Subfields.push_back({jsfMsgId, "2:5020/1 12345678"});
  m.Subfields.push_back({jsfSeenBy2D, "5020/1 2"});
  const jamfix::Files f = Builder().Add(m).Add(Named("B")).AddFree().Add(m).Build();
  for (const std::string ext : {"jhr", "jdx", "jdt"}) {
    const std::string& bytes = ext == "jhr" ? f.Jhr : ext == "jdx" ? f.Jdx : f.Jdt;
    // Restores all the files before the next one is cut, so only one file is short at a time.
    jamfix::WriteBase(f, dir / "t");
    // Runs from an empty file to the full length, both included.
    for (size_t n = 0; n <= bytes.size(); ++n) {
      jamfix::WriteFile(dir / ("t." + ext), bytes.substr(0, n));
      JamBase jam;
      // Refusing the open is a valid outcome for a cut file; what matters is that an accepted one
      // can be walked.
      if (!jam.OpenBase(dir / "t")) continue;
      // The index has four entries, so ten visits can be reached only by a walk that does not move
      // on.
      int visited = 0;
      for (jam.SeekFirst(0); jam.SeekFound() && visited < 10; jam.SeekNext(), ++visited) {
        if (!jam.OpenMsg()) continue;
        while (!jam.EndOfText()) jam.GetString();
        FidoAddr a;
        // The address is not checked; the call is there to run the parsing over whatever text the
        // cut file gave.
        jam.GetOrigAddr(a);
      }
      ASSERT_LT(visited, 10) << ext << " cut at " << n;
    }
  }
}

}  // namespace
