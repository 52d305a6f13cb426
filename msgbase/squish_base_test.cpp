/*
 * Checks the Squish record codecs against byte arrays laid out by hand, then runs a SquishBase
 * over small bases written to a temporary directory. The record tests decode an array, compare the
 * fields and encode it back, so that a lost or moved byte shows. The file tests build an image
 * with sqfix::Build, often damage a field or cut the bytes, write it and walk it with SeekFirst,
 * OpenMsg and SeekNext, comparing names, text and error codes. The stream factories and gFailFrom
 * are shared by the whole process, so a test that replaces them must not leave them changed for
 * the next one.
 */
#include "msgbase/squish_base.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/bytes.h"
#include "support/streams.h"
#include "tests/support/e2e.h"
#include "tests/support/squish_fixture.h"

namespace {

using sqfix::Msg;

// A view, not a copy: the string must outlive the span. A temporary such as Long + Z may be passed
// directly, since it lives until the end of the full expression that calls the decoder.
std::span<const unsigned char> Bytes(const std::string& S) {
  return {reinterpret_cast<const unsigned char*>(S.data()), S.size()};
}

// ---- Records decoded from byte arrays ------------------------------------------

TEST(SquishRecords, BaseHeaderFieldsAtTheirOffsets) {
  std::array<unsigned char, 256> B{};
  // Bytes 132 to 255 get their own index as value, so the comparison of Back with B at the end
  // fails if the encoder drops, zeroes or shifts any of them.
  for (size_t I = 132; I < 256; ++I) B[I] = static_cast<unsigned char>(I);  // reserved
  PutU16LE(&B[0], 256);
  // The top bit is set, so a field read as signed 16-bit would come out negative and fail the
  // comparison; the -5 further down checks the opposite for a signed field.
  PutU16LE(&B[2], 0xBEEF);
  PutS32LE(&B[4], 29);
  PutS32LE(&B[8], 28);
  PutS32LE(&B[12], 3);
  PutS32LE(&B[16], 4);
  PutS32LE(&B[20], 30);
  // Twelve characters without their zero, into a field that runs from 24 to 103. The zeroed array
  // supplies the end of the string that the comparison below relies on.
  std::memcpy(&B[24], "c:\\mail\\area", 12);
  PutS32LE(&B[104], 256);
  PutS32LE(&B[108], 57758);
  PutS32LE(&B[112], 1000);
  PutS32LE(&B[116], 2000);
  PutS32LE(&B[120], 58429);
  PutS32LE(&B[124], -5);
  PutU16LE(&B[128], 32767);
  PutU16LE(&B[130], 238);
  SqBaseHeader H;
  ASSERT_TRUE(DecodeSqBaseHeader(B, H));
  EXPECT_EQ(H.Len, 256);
  EXPECT_EQ(H.Reserved, 0xBEEF);
  EXPECT_EQ(H.NumMsg, 29);
  EXPECT_EQ(H.HighMsg, 28);
  EXPECT_EQ(H.SkipMsg, 3);
  EXPECT_EQ(H.HighWater, 4);
  EXPECT_EQ(H.Uid, 30);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(H.Base.data())), "c:\\mail\\area");
  EXPECT_EQ(H.BeginFrame, 256);
  EXPECT_EQ(H.LastFrame, 57758);
  EXPECT_EQ(H.FreeFrame, 1000);
  EXPECT_EQ(H.LastFreeFrame, 2000);
  EXPECT_EQ(H.EndFrame, 58429);
  EXPECT_EQ(H.MaxMsg, -5);
  EXPECT_EQ(H.KeepDays, 32767);
  EXPECT_EQ(H.SzSqhdr, 238);
  std::array<unsigned char, 256> Back{};
  EncodeSqBaseHeader(H, Back);
  EXPECT_EQ(Back, B);  // every byte, reserved ones included
  // One byte less than the record: the decoder must refuse it instead of reading past the span.
  EXPECT_FALSE(DecodeSqBaseHeader(std::span(B).first(255), H));
}

TEST(SquishRecords, FrameHeaderAndIndexRecord) {
  std::array<unsigned char, 28> F{};
  PutU32LE(&F[0], 0xAFAE4453);
  PutS32LE(&F[4], 1510);
  PutS32LE(&F[8], -1);
  PutS32LE(&F[12], 1254);
  PutS32LE(&F[16], 1200);
  PutS32LE(&F[20], 73);
  PutU16LE(&F[24], 1);
  // No named field is compared for these last two bytes. They are checked through the round trip
  // alone: FBack equals F only if decoding keeps them and encoding puts them back.
  PutU16LE(&F[26], 0x1234);
  SqFrameHeader H;
  ASSERT_TRUE(DecodeSqFrameHeader(F, H));
  EXPECT_EQ(H.Id, 0xAFAE4453u);
  EXPECT_EQ(H.NextFrame, 1510);
  EXPECT_EQ(H.PrevFrame, -1);
  EXPECT_EQ(H.FrameLength, 1254);
  EXPECT_EQ(H.MsgLength, 1200);
  EXPECT_EQ(H.CLen, 73);
  EXPECT_EQ(H.FrameType, 1);
  std::array<unsigned char, 28> FBack{};
  EncodeSqFrameHeader(H, FBack);
  EXPECT_EQ(FBack, F);
  EXPECT_FALSE(DecodeSqFrameHeader(std::span(F).first(27), H));

  std::array<unsigned char, 12> I{};
  PutS32LE(&I[0], 256);
  PutS32LE(&I[4], -7);
  PutU32LE(&I[8], 0x7EF047F1);
  SqIndexRec R;
  ASSERT_TRUE(DecodeSqIndexRec(I, R));
  EXPECT_EQ(R.Ofs, 256);
  EXPECT_EQ(R.UMsgId, -7);
  EXPECT_EQ(R.Hash, 0x7EF047F1u);
  std::array<unsigned char, 12> IBack{};
  EncodeSqIndexRec(R, IBack);
  EXPECT_EQ(IBack, I);
  EXPECT_FALSE(DecodeSqIndexRec(std::span(I).first(11), R));
}

TEST(SquishRecords, MessageHeaderFieldsAtTheirOffsets) {
  std::array<unsigned char, 238> M{};
  PutU32LE(&M[0], 0x00020001);
  std::memset(&M[4], 'F', 36);  // names that fill their fields, no zero byte
  std::memset(&M[40], 'T', 36);
  std::memset(&M[76], 'S', 72);
  const int16_t Orig[4] = {2, 5020, 104, -1};
  // The limits of a signed 16-bit number and values on both sides of zero, so that an unsigned or
  // widened read of an address part shows.
  const int16_t Dest[4] = {-2, 32767, -32768, 0};
  for (int K = 0; K < 4; ++K) {
    PutS16LE(&M[148 + 2 * K], Orig[K]);
    PutS16LE(&M[156 + 2 * K], Dest[K]);
  }
  PutU32LE(&M[164], 0x64B7579C);
  PutU32LE(&M[168], 0x2A20579E);
  PutS16LE(&M[172], -60);
  PutS32LE(&M[174], 17);
  // Nine four-byte entries fill 178 to 213, right up to the identifier at 214; one entry too many
  // or too few would shift everything after them.
  for (int K = 0; K < 9; ++K) PutS32LE(&M[178 + 4 * K], 100 + K);
  PutS32LE(&M[214], 42);
  // 19 characters and their zero make 20 bytes, which fill the record exactly from 218 to its last
  // byte, 237.
  std::memcpy(&M[218], "28 Dec 23  12:37:46", 20);
  SqMsgHeader H;
  ASSERT_TRUE(DecodeSqMsgHeader(M, H));
  EXPECT_EQ(H.Attr, 0x00020001u);
  EXPECT_EQ(H.From[35], 'F');
  EXPECT_EQ(H.To[0], 'T');
  EXPECT_EQ(H.To[35], 'T');
  EXPECT_EQ(H.Subj[71], 'S');
  EXPECT_EQ(H.Orig.Zone, 2);
  EXPECT_EQ(H.Orig.Net, 5020);
  EXPECT_EQ(H.Orig.Node, 104);
  EXPECT_EQ(H.Orig.Point, -1);
  EXPECT_EQ(H.Dest.Zone, -2);
  EXPECT_EQ(H.Dest.Net, 32767);
  EXPECT_EQ(H.Dest.Node, -32768);
  EXPECT_EQ(H.DateWritten, 0x64B7579Cu);
  EXPECT_EQ(H.DateArrived, 0x2A20579Eu);
  EXPECT_EQ(H.UtcOfs, -60);
  EXPECT_EQ(H.ReplyTo, 17);
  EXPECT_EQ(H.Replies[0], 100);
  EXPECT_EQ(H.Replies[8], 108);
  EXPECT_EQ(H.UMsgId, 42);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(H.FtscDate.data())), "28 Dec 23  12:37:46");
  std::array<unsigned char, 238> Back{};
  EncodeSqMsgHeader(H, Back);
  EXPECT_EQ(Back, M);
  EXPECT_FALSE(DecodeSqMsgHeader(std::span(M).first(237), H));
}

TEST(SquishRecords, HashOfNames) {
  struct Case {
    const char* Name;
    uint32_t Hash;
  };
  // The short values can be followed by hand as a shift by four bits and an addition of the
  // lowered letter. For "abc": 0x61, then 0x610 + 0x62 = 0x672, then 0x6720 + 0x63 = 0x6783. "ABC"
  // must give the same, as the hash takes no account of case there.
  const Case Cases[] = {
      {"", 0},
      {"abc", 0x6783},
      {"ABC", 0x6783},
      {"All", 0x682C},
      // Long enough for the top nibble to fold back in.
      {"Rerezever Vadovi", 0x4FCFFEC9},
  };
  for (const Case& C : Cases) EXPECT_EQ(SquishHash(C.Name), C.Hash) << C.Name;
  // Only A-Z are lowered: the code page 866 letters keep their case.
  EXPECT_NE(SquishHash("\xF0"), SquishHash("\xF1"));
}

TEST(SquishRecords, ControlInformationIntoKludgeLines) {
  struct Case {
    std::string Ctrl, Lines;
  };
  // Built from a count and a character, because a string made from the literal "\0" would end at
  // that zero and be empty.
  const std::string Z(1, '\0');
  // Literals are split after \x01 where a hexadecimal digit follows: the escape takes as many
  // digits as it finds, so "\x01A" would be the single byte 1Ah and not 01h followed by the
  // letter.
  const Case Cases[] = {
      {"\x01MSGID: 2:5020/104 1a2b423d\x01PID: Msged" + Z, "\x01MSGID: 2:5020/104 1a2b423d\r\x01PID: Msged\r"},
      {"\x01MSGID: 1\x01PID: x", "\x01MSGID: 1\r\x01PID: x\r"},  // no zero at the end
      {"", ""},
      {Z, ""},                 // nothing but the terminating zero
      {Z + Z + "\x01" "A", "\x01" "A\r"},
      {"AB\x01" "C", "AB\r\x01" "C\r"},  // bytes before a first 01h: a line of their own
      {"\x01" "A" + Z + "B\x01" "C", "\x01" "AB\r\x01" "C\r"},  // zero bytes add nothing
      {"\x01\x01", "\x01\r\x01\r"},
      {"\x01" "A\x01" + Z + Z, "\x01" "A\r\x01\r"},  // a last line of only its 01h
      // A zero byte well inside a line, and 01h bytes at every place of an
      // eight-byte step.
      {"\x01MSGID: 1234567890" + Z + "ab\x01PID: x" + Z, "\x01MSGID: 1234567890ab\r\x01PID: x\r"},
      {"\x01" "ABCDEFG\x01" "ABCDEF\x01" "ABCDE\x01" "AB\x01\x01" "C",
       "\x01" "ABCDEFG\r\x01" "ABCDEF\r\x01" "ABCDE\r\x01" "AB\r\x01\r\x01" "C\r"},
  };
  for (const Case& C : Cases) EXPECT_EQ(SplitControlInfo(Bytes(C.Ctrl)), C.Lines) << C.Ctrl;

  // A kludge longer than the line buffer is cut at 16383 bytes; the next one is
  // whole. Also as the last line, and with a zero byte in it.
  for (const size_t Len : {16382u, 16383u, 16384u, 20000u}) {
    // Len counts the leading 01h. At 16382 and 16383 substr returns the whole line and nothing is
    // cut; 16384 loses one byte and 20000 loses 3617.
    const std::string Long = "\x01" + std::string(Len - 1, 'A');
    const std::string Cut = Long.substr(0, 16383);
    EXPECT_EQ(SplitControlInfo(Bytes(Long + "\x01PID: x")), Cut + "\r\x01PID: x\r") << Len;
    EXPECT_EQ(SplitControlInfo(Bytes("\x01PID: x" + Long + Z)), "\x01PID: x\r" + Cut + "\r") << Len;
    // The zero byte in front must not count towards the limit: the cut falls at the same letter as
    // without it.
    EXPECT_EQ(SplitControlInfo(Bytes(Z + Long)), Cut + "\r") << Len;
  }
}

// ---- The base over real files ---------------------------------------------------

std::string TextOf(MsgBase& B) {
  BaseStream* S = B.GetTextStream();
  if (!S) return "<none>";
  // The position is kept and put back at the end, so a test can look at the whole text and still
  // go on with GetString and EndOfText from where it was.
  const int32_t Pos = S->GetPos();
  std::string Out(static_cast<size_t>(S->GetSize()), '\0');
  S->Seek(0);
  // Read takes a 16-bit count, so a longer text comes in pieces of at most 65535 bytes; one of
  // 160000 bytes takes three. An empty text makes no read at all.
  for (size_t Done = 0; Done < Out.size();) {
    const uint16_t N = static_cast<uint16_t>(std::min<size_t>(Out.size() - Done, 65535));
    S->Read(Out.data() + Done, N);
    Done += N;
  }
  S->Seek(Pos);
  return Out;
}

// The identifier goes into the subject, the control line and the text, so a message loaded from
// the wrong frame is noticed. The control information has no terminating zero, and tests expect it
// back as Ctrl followed by a carriage return.
Msg Simple(int32_t Uid, const std::string& From = "Writer") {
  Msg M;
  M.Uid = Uid;
  M.From = From;
  M.To = "All";
  M.Subj = "Subject " + std::to_string(Uid);
  M.Ctrl = "\x01MSGID: 2:5020/1 " + std::to_string(Uid);
  M.Text = "Text of " + std::to_string(Uid) + "\r";
  return M;
}

// Registers the standard stream factories on both sides of a test. TearDown runs even when a
// failed ASSERT leaves the test body early, so factories replaced by one test do not reach the
// next.
class SquishTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterStreamFactories(); }
  void TearDown() override { RegisterStreamFactories(); }

  // Writes the image under Name and opens it. A function that returns a value cannot use ASSERT,
  // so a failed open is reported with its error code and the unopened base is still returned.
  // Tests that need a second base at the same time pass another name.
  std::unique_ptr<SquishBase> OpenBuilt(const sqfix::Base& B, const std::string& Name = "area") {
    sqfix::WriteBase(Dir(Name), B);
    auto Base = std::make_unique<SquishBase>();
    EXPECT_TRUE(Base->OpenBase(Dir(Name))) << Base->GetError();
    return Base;
  }

  // gtest makes a new fixture object, and with it a new TempDir, for each test, so the default
  // name "area" can be used again and again.
  e2e::TempDir Tmp;
  // Absolute path of a name inside the temporary directory.
  std::string Dir(const std::string& Name) const { return Tmp.PathOf(Name); }
};

TEST_F(SquishTest, WalkByIdentifier) {
  // The second argument is the next identifier to be given out, kept in the header; the high
  // message number is one less, here 12.
  auto B = OpenBuilt(sqfix::Build({Simple(5), Simple(9), Simple(12)}, 13));
  EXPECT_EQ(B->GetHighMsgNum(), 12);
  EXPECT_EQ(B->GetMsgCount(), 3);

  B->SeekFirst(0);
  EXPECT_EQ(B->GetMsgNum(), 5);
  B->SeekNext();
  EXPECT_EQ(B->GetMsgNum(), 9);
  B->SeekNext();
  EXPECT_EQ(B->GetMsgNum(), 12);
  // A location is the byte offset of the index record: 12 bytes each, so the third record lies at
  // 24. Once the walk has run off the end the location is 0, which is also that of the first
  // record; SeekFound tells the two apart.
  EXPECT_EQ(B->GetMsgLoc(), 24);
  B->SeekNext();
  EXPECT_FALSE(B->SeekFound());
  EXPECT_EQ(B->GetMsgLoc(), 0);

  // No message has number 10, so the search settles on the next higher one, 12. Above the last
  // identifier, as with 13 below, it finds nothing.
  B->SeekFirst(10);
  EXPECT_EQ(B->GetMsgNum(), 12);
  B->SeekPrior();
  EXPECT_EQ(B->GetMsgNum(), 9);
  B->SeekPrior();
  EXPECT_EQ(B->GetMsgNum(), 5);
  B->SeekPrior();
  EXPECT_FALSE(B->SeekFound());
  B->SeekFirst(13);
  EXPECT_FALSE(B->SeekFound());
  B->SeekFirst(9);
  EXPECT_EQ(B->GetMsgNum(), 9);

  EXPECT_TRUE(B->MsgExists(9));
  EXPECT_FALSE(B->MsgExists(10));
  EXPECT_FALSE(B->MsgExists(0));
  EXPECT_EQ(B->GetMsgNum(), 9);  // MsgExists leaves the position alone

  B->SetMsgLoc(12);
  EXPECT_EQ(B->GetMsgNum(), 9);
  EXPECT_EQ(B->GetMsgLoc(), 12);
  // The index is 36 bytes long: 36 is just past the last record, 30 leaves 6 bytes where a record
  // needs 12, and -12 lies before the file. In all three cases there is no current message and the
  // location falls back to 0.
  for (int32_t Bad : {36, 30, -12}) {
    B->SetMsgLoc(Bad);
    EXPECT_EQ(B->GetMsgNum(), 0) << Bad;
    EXPECT_EQ(B->GetMsgLoc(), 0) << Bad;
  }
}

TEST_F(SquishTest, HighNumberComesFromTheHeader) {
  sqfix::Base Data = sqfix::Build({Simple(5), Simple(9), Simple(12)}, 100);
  auto B = OpenBuilt(Data);
  // 99 comes from the header's 100, although the last message present has number 12: the index is
  // not consulted.
  EXPECT_EQ(B->GetHighMsgNum(), 99);
  B->CloseBase();
  sqfix::WriteBase(Dir("empty"), sqfix::Build({}));
  ASSERT_TRUE(B->OpenBase(Dir("empty")));
  EXPECT_EQ(B->GetHighMsgNum(), 0);
  B->SeekFirst(0);
  EXPECT_FALSE(B->SeekFound());
}

TEST_F(SquishTest, WalkEndsAtIdentifierZeroOrAPartialRecord) {
  // Identifier zero ends the walk even though a good record with number 12 follows it.
  auto B = OpenBuilt(sqfix::Build({Simple(5), Simple(0), Simple(12)}));
  B->SeekFirst(0);
  EXPECT_EQ(B->GetMsgNum(), 5);
  B->SeekNext();
  EXPECT_FALSE(B->SeekFound());

  sqfix::Base Data = sqfix::Build({Simple(5), Simple(9)});
  // Half a record, filled with bytes other than zero. Were it completed with zeros and accepted,
  // its identifier would be 0x0707 = 1799, which both the walk and SeekFirst(10) would find; zeros
  // here would pass for the end mark and hide that mistake.
  Data.Sqi += std::string(6, '\x07');
  auto C = OpenBuilt(Data, "partial");
  C->SeekFirst(0);
  C->SeekNext();
  EXPECT_EQ(C->GetMsgNum(), 9);
  C->SeekNext();
  EXPECT_FALSE(C->SeekFound());
  C->SeekFirst(10);
  EXPECT_FALSE(C->SeekFound());
}

TEST_F(SquishTest, LargeIndexWalksBothWaysAcrossReadAhead) {
  // More records than one read-ahead window holds; every record names one frame.
  const int32_t N = 12000;
  // One index read holds at most 65535 / 12 = 5461 whole records, so 12000 of them need three, and
  // both walks must cross the boundaries between them.
  sqfix::Base Data = sqfix::Build({Simple(1)});
  Data.Sqi.clear();
  for (int32_t I = 1; I <= N; ++I) {
    std::string R(12, '\0');
    sqfix::PutU32(R, 0, 256);
    // Identifiers are the even numbers 2 to 24000. The odd ones between them let the searches
    // below ask for numbers that are missing from the middle of a large index.
    sqfix::PutU32(R, 4, static_cast<uint32_t>(2 * I));
    Data.Sqi += R;
  }
  auto B = OpenBuilt(Data);
  int32_t Count = 0;
  int32_t Last = 0;
  bool Rising = true;
  for (B->SeekFirst(0); B->SeekFound(); B->SeekNext()) {
    Rising = Rising && B->GetMsgNum() == Last + 2;
    Last = B->GetMsgNum();
    ++Count;
  }
  EXPECT_EQ(Count, N);
  EXPECT_TRUE(Rising);
  B->SeekFirst(2 * N);
  EXPECT_EQ(B->GetMsgLoc(), 12 * (N - 1));
  Count = 0;
  for (; B->SeekFound(); B->SeekPrior()) {
    // Going back, the numbers must fall by two from 24000. Stopping at the first wrong one also
    // keeps a walk that hangs on one record from running for ever, and Count then differs from N.
    if (B->GetMsgNum() != 2 * (N - Count)) break;
    ++Count;
  }
  EXPECT_EQ(Count, N);
  EXPECT_TRUE(B->MsgExists(2 * 7000));
  EXPECT_FALSE(B->MsgExists(2 * 7000 + 1));
  // 17999 is missing, so the search must land on 18000. Opening the message then shows that the
  // record found still carries its frame offset, 256.
  B->SeekFirst(2 * 9000 - 1);
  EXPECT_EQ(B->GetMsgNum(), 2 * 9000);
  ASSERT_TRUE(B->OpenMsg());
  EXPECT_EQ(B->GetFrom(), "Writer");
}

TEST_F(SquishTest, OpenErrorsLeaveNothingOpen) {
  auto B = std::make_unique<SquishBase>();
  EXPECT_FALSE(B->OpenBase(Dir("none")));
  EXPECT_EQ(B->GetError(), kSqErrNoSqd);

  sqfix::WriteFile(Dir("area.sqd"), sqfix::Build({Simple(1)}).Sqd);
  EXPECT_FALSE(B->OpenBase(Dir("area")));
  EXPECT_EQ(B->GetError(), kSqErrNoSqi);
  EXPECT_FALSE(B->IsOpen());
  const int32_t Exclusive = stOpenReadWrite | (stShareDenyAll << 8);
  // An exclusive open succeeds only when nobody else holds the file, which proves that the failed
  // OpenBase let go of it. The stream is a temporary and closes at the end of the statement, so it
  // does not stand in the way of the next open.
  EXPECT_EQ(NewFileStream(Dir("area.sqd"), Exclusive)->Status, 0);

  // A tosser holding a file so that others may not open it.
  sqfix::WriteFile(Dir("area.sqi"), sqfix::Build({Simple(1)}).Sqi);
  {
    auto Held = NewFileStream(Dir("area.sqi"), Exclusive);
    ASSERT_EQ(Held->Status, 0);
    // OpenBase opens the data file first and fails on the index. The data file must then be
    // released as well, which the exclusive open two lines down checks.
    EXPECT_FALSE(B->OpenBase(Dir("area")));
    EXPECT_EQ(B->GetError(), kSqErrOpenSqi);
    EXPECT_EQ(NewFileStream(Dir("area.sqd"), Exclusive)->Status, 0);  // data file let go
  }
  {
    auto Held = NewFileStream(Dir("area.sqd"), Exclusive);
    EXPECT_FALSE(B->OpenBase(Dir("area")));
    EXPECT_EQ(B->GetError(), kSqErrOpenSqd);
  }
  EXPECT_TRUE(B->OpenBase(Dir("area")));
}

TEST_F(SquishTest, OthersMayReadButNotWriteWhileOpen) {
  auto B = OpenBuilt(sqfix::Build({Simple(1)}));
  for (const char* Ext : {".sqd", ".sqi"}) {
    // The base denies writing to others, so a request for exclusive write access must fail for as
    // long as it is open; after CloseBase the same request succeeds.
    EXPECT_NE(NewFileStream(Dir(std::string("area") + Ext), stOpenReadWrite | (stShareDenyAll << 8))->Status, 0)
        << Ext;
    // A reader that lets others write gets in (one that denies writing would not
    // on Windows, where the base itself holds write access).
    EXPECT_EQ(NewFileStream(Dir(std::string("area") + Ext), stOpenRead | (stShareDenyNone << 8))->Status, 0)
        << Ext;
  }
  B->CloseBase();
  EXPECT_EQ(NewFileStream(Dir("area.sqd"), stOpenReadWrite | (stShareDenyAll << 8))->Status, 0);
}

TEST_F(SquishTest, NamesTakeTheDotRuleAndAnyCaseOfExtension) {
  // The files are stored in capitals and asked for in small letters, while other tests store small
  // extensions: the lookup has to match either. Both spellings of the name, with and without the
  // final dot, must give the same path.
  sqfix::WriteBase(Dir("RUFIDO"), sqfix::Build({Simple(1)}), ".SQD", ".SQI");
  SquishBase B;
  for (const std::string& Name : {Dir("rufido"), Dir("rufido.")}) {
    EXPECT_TRUE(B.BaseExists(Name)) << Name;
    // On the second turn the base is still open from the first, so OpenBase closes it before it
    // opens the files again.
    ASSERT_TRUE(B.OpenBase(Name)) << Name;
    EXPECT_EQ(B.GetPath(), Dir("rufido."));
    B.SeekFirst(0);
    ASSERT_TRUE(B.OpenMsg());
    EXPECT_EQ(B.GetFrom(), "Writer");
  }
  EXPECT_FALSE(B.BaseExists(Dir("other")));
}

TEST_F(SquishTest, MessageFieldsTextAndKludgeLines) {
  Msg A;
  A.Uid = 1;
  A.From = "Alex Brown";
  A.To = "Olga Svetlova";
  A.Subj = "RE: Nodelist for today";
  A.Written = sqfix::Stamp(2023, 12, 28, 12, 37, 46);
  A.Arrived = 0;
  // The zero is appended as a character, since inside the literal it would end the string. It
  // marks the end of the control information and must not appear in the text that is read back.
  A.Ctrl = std::string("\x01MSGID: 2:5020/104 1a2b423d\x01PID: Msged/LNX 6.1") + '\0';
  A.Text = std::string("Hello Olga!\r\rBye\r") + '\0';
  Msg H;  // as hpt stores it: no zero after the control information or the text
  H.Uid = 2;
  // Names and subject fill their fields of 36, 36 and 72 bytes and leave no room for a zero, so
  // the accessors have to stop at the field's length.
  H.From = std::string(36, 'F');
  H.To = std::string(36, 'T');
  H.Subj = std::string(72, 'S');
  H.Ctrl = "\x01MSGID: 2:5020/999.7 1";
  H.Text = "Line one\rLast";
  auto B = OpenBuilt(sqfix::Build({A, H}));

  B->SeekFirst(0);
  ASSERT_TRUE(B->OpenMsg());
  EXPECT_EQ(B->GetFrom(), "Alex Brown");
  EXPECT_EQ(B->GetTo(), "Olga Svetlova");
  EXPECT_EQ(B->GetSubj(), "RE: Nodelist for today");
  // GetNames gives the same three names, into strings that held longer ones.
  std::string From(80, 'x'), To(80, 'x'), Subj(80, 'x');
  B->GetNames(From, To, Subj);
  EXPECT_EQ(From, "Alex Brown");
  EXPECT_EQ(To, "Olga Svetlova");
  EXPECT_EQ(Subj, "RE: Nodelist for today");
  // Each control line gains a carriage return of its own, and both terminating zeros, after the
  // control information and after the text, are gone.
  const std::string Expected =
      "\x01MSGID: 2:5020/104 1a2b423d\r\x01PID: Msged/LNX 6.1\rHello Olga!\r\rBye\r";
  EXPECT_EQ(TextOf(*B), Expected);
  EXPECT_EQ(B->GetTextSize(), static_cast<int32_t>(Expected.size()));
  const char* Lines[] = {"\x01MSGID: 2:5020/104 1a2b423d", "\x01PID: Msged/LNX 6.1", "Hello Olga!", "", "Bye"};
  for (const char* L : Lines) {
    ASSERT_FALSE(B->EndOfText());
    EXPECT_EQ(B->GetString(), L);
  }
  EXPECT_TRUE(B->EndOfText());
  FidoAddr O;
  // The address is looked for in the loaded text, where the MSGID line holds it, and not in the
  // header record. An origin without a point gives point 0.
  B->GetOrigAddr(O);
  EXPECT_EQ(O.Zone, 2);
  EXPECT_EQ(O.Net, 5020);
  EXPECT_EQ(O.Node, 104);
  EXPECT_EQ(O.Point, 0);

  DateTimeRec D;
  D.Sec100 = 77;
  B->GetDateWritten(D);
  EXPECT_EQ(D.Year, 2023);
  EXPECT_EQ(D.Month, 12);
  EXPECT_EQ(D.Day, 28);
  EXPECT_EQ(D.Hour, 12);
  EXPECT_EQ(D.Min, 37);
  EXPECT_EQ(D.Sec, 46);
  EXPECT_EQ(D.Sec100, 77);  // left as it was
  // The year is counted from 1980 and nothing corrects the rest, so a zero stamp gives month 0 and
  // day 0. Callers must be ready for a date that is on no calendar.
  B->GetDateArrived(D);     // a zero stamp
  EXPECT_EQ(D.Year, 1980);
  EXPECT_EQ(D.Month, 0);
  EXPECT_EQ(D.Day, 0);
  EXPECT_EQ(D.Hour, 0);

  // Loading without the text leaves a stream with just the control lines, and replaces the full
  // text loaded before it.
  ASSERT_TRUE(B->OpenMsgHeader());
  EXPECT_EQ(TextOf(*B), "\x01MSGID: 2:5020/104 1a2b423d\r\x01PID: Msged/LNX 6.1\r");

  B->SeekNext();
  ASSERT_TRUE(B->OpenMsg());
  EXPECT_EQ(B->GetFrom(), std::string(36, 'F'));  // the whole field, never past it
  EXPECT_EQ(B->GetTo(), std::string(36, 'T'));
  EXPECT_EQ(B->GetSubj(), std::string(72, 'S'));
  B->GetNames(From, To, Subj);
  EXPECT_EQ(From, std::string(36, 'F'));
  EXPECT_EQ(To, std::string(36, 'T'));
  EXPECT_EQ(Subj, std::string(72, 'S'));
  EXPECT_EQ(TextOf(*B), "\x01MSGID: 2:5020/999.7 1\rLine one\rLast");  // last byte kept
  B->GetOrigAddr(O);
  EXPECT_EQ(O.Point, 7);
  EXPECT_TRUE(B->CloseMsg());
  // With no message loaded any more, a second close reports false and does no harm.
  EXPECT_FALSE(B->CloseMsg());
  EXPECT_EQ(B->GetTextStream(), nullptr);
}

TEST_F(SquishTest, AttributeMapping) {
  struct Case {
    uint32_t Code, Bit;
  };
  const Case Cases[] = {
      {attrPrivate, 0x1},        {attrCrash, 0x2},        {attrReceived, 0x4},
      {attrSent, 0x8},           {attrFileAttach, 0x10},  {attrInTransit, 0x20},
      {attrOrphan, 0x40},        {attrKillSent, 0x80},    {attrLocal, 0x100},
      {attrHold, 0x200},         {attrFileRequest, 0x800}, {attrReturnReceiptRequest, 0x1000},
      {attrAuditRequest, 0x4000}, {attrScanned, 0x10000},
      // No stored bit in this format.
      {attrIsReturnReceipt, 0},  {attrFileUpdateRequest, 0}, {attrTypeLocal, 0},
      {attrTypeEcho, 0},         {attrTypeNet, 0},
  };
  for (const Case& C : Cases) {
    Msg M = Simple(1);
    // The bit is put straight into the stored header, so the mapping is checked on reading without
    // help from SetAttr.
    M.Attr = C.Bit;
    auto B = OpenBuilt(sqfix::Build({M}), "a" + std::to_string(C.Code));
    B->SeekFirst(0);
    ASSERT_TRUE(B->OpenMsg());
    for (const Case& Other : Cases)
      EXPECT_EQ(B->IsAttr(Other.Code), C.Bit != 0 && Other.Code == C.Code) << C.Code << " " << Other.Code;
    // Clearing and then setting tries the writing direction. For a code with no stored bit both
    // calls change nothing, and IsAttr stays false even after it was set.
    B->SetAttr(C.Code, false);
    EXPECT_FALSE(B->IsAttr(C.Code));
    B->SetAttr(C.Code, true);
    EXPECT_EQ(B->IsAttr(C.Code), C.Bit != 0) << C.Code;
  }
}

TEST_F(SquishTest, DamagedFramesFailAndTheWalkGoesOn) {
  struct Case {
    const char* What;
    void (*Damage)(Msg&);
    bool Opens;
    int32_t Error;
  };
  // 65519 is the longest control information accepted and 65520 the first refused. 65519 opens
  // although the file is far shorter, since reading stops at the end of the file. A frame offset
  // of 0 fails without an error code, unlike a negative one or one past the end, and a negative
  // message length still opens.
  const Case Cases[] = {
      {"free frame", [](Msg& M) { M.FrameType = 1; }, false, kSqErrBadFrame},
      {"signature", [](Msg& M) { M.Signature = 0x12345678; }, false, kSqErrBadFrame},
      {"control 65520", [](Msg& M) { M.CtrlLength = 65520; }, false, kSqErrBadFrame},
      {"control negative", [](Msg& M) { M.CtrlLength = -1; }, false, kSqErrBadFrame},
      {"control 65519", [](Msg& M) { M.CtrlLength = 65519; }, true, 0},
      {"frame offset 0", [](Msg& M) { M.FrameOfs = 0; }, false, 0},
      {"offset negative", [](Msg& M) { M.FrameOfs = -256; }, false, kSqErrFrameIo},
      {"offset past end", [](Msg& M) { M.FrameOfs = 1 << 30; }, false, kSqErrFrameIo},
      {"message length negative", [](Msg& M) { M.MsgLength = -5; }, true, 0},
  };
  int N = 0;
  for (const Case& C : Cases) {
    Msg Bad = Simple(1);
    C.Damage(Bad);
    auto B = OpenBuilt(sqfix::Build({Bad, Simple(2, "Good")}), "d" + std::to_string(N++));
    B->SeekFirst(0);
    EXPECT_EQ(B->OpenMsg(), C.Opens) << C.What;
    EXPECT_EQ(B->GetError(), C.Error) << C.What;
    B->CloseMsg();
    // The walk follows the index and not the links between frames, so a damaged frame must not
    // stop it from reaching the good message.
    B->SeekNext();
    ASSERT_TRUE(B->OpenMsg()) << C.What;
    EXPECT_EQ(B->GetFrom(), "Good") << C.What;
  }
}

TEST_F(SquishTest, LengthsPastTheEndAreReadAsFarAsTheFileGoes) {
  Msg Huge = Simple(1);
  Huge.MsgLength = 0x7FFFFFFF;  // claims 2 GB
  Msg Next = Simple(2, "Next");
  const sqfix::Base Data = sqfix::Build({Huge, Next});
  auto B = OpenBuilt(Data);
  B->SeekFirst(0);
  ASSERT_TRUE(B->OpenMsg());
  // The text starts after the base header (256), the frame header (28), the message header (238)
  // and the control information, 18 bytes here: at 540. With 2 GB claimed, it runs from there to
  // the end of the file and takes in the bytes of the second frame.
  const size_t TextStart = 256 + 28 + 238 + Huge.Ctrl.size();
  const std::string Text = TextOf(*B);
  EXPECT_EQ(Text, Huge.Ctrl + "\r" + Data.Sqd.substr(TextStart));
  B->SeekNext();
  ASSERT_TRUE(B->OpenMsg());
  EXPECT_EQ(TextOf(*B), Next.Ctrl + "\r" + Next.Text);

  // Control information claimed far past the end of the file.
  Msg Ctrl = Simple(3);
  // 60000 is below the limit, so the length is accepted and the text counts as control
  // information. No 01h stands between the two, so they form one run, with a carriage return added
  // just once at the end.
  Ctrl.CtrlLength = 60000;
  auto C = OpenBuilt(sqfix::Build({Ctrl}), "ctrl");
  C->SeekFirst(0);
  ASSERT_TRUE(C->OpenMsg());
  EXPECT_EQ(TextOf(*C), Ctrl.Ctrl + Ctrl.Text + "\r");  // the text is inside the claimed area
}

// One walk through texts of every size in turn, so that the stream kept from
// one message to the next holds a longer text, a shorter one, one that just
// fits its first block and one just past it: each text comes exactly.
TEST_F(SquishTest, TextsOfEverySizeInOneWalk) {
  struct Case {
    std::string Ctrl, Text, Want;
  };
  const std::string Z(1, '\0');
  const std::string K = "\x01MSGID: 2:5020/1 1\x01PID: test";
  const std::string KL = "\x01MSGID: 2:5020/1 1\r\x01PID: test\r";
  // Loading asks the first block (8192 bytes) for room for the text and twice
  // the control information's length and 16 bytes more for its lines.
  const size_t Fits = 8192 - (2 * (K.size() + 1) + 16);
  // K is 28 bytes and its zero makes 29, so Fits is 8192 - (2 * 29 + 16) = 8118: one case fills
  // the first block exactly and the next needs one byte more. The order matters: a long text comes
  // before a short one, so that bytes left over from it would show.
  const Case Cases[] = {
      {K + Z, std::string(9000, 'a') + Z, KL + std::string(9000, 'a')},
      {K + Z, "Hi\r" + Z, KL + "Hi\r"},
      {K, "x", KL + "x"},
      {K + Z, std::string(Fits, 'b'), KL + std::string(Fits, 'b')},
      {K + Z, std::string(Fits + 1, 'c'), KL + std::string(Fits + 1, 'c')},
      {"", "", ""},
      {Z, "\x01" "Only\r", "\x01" "Only\r"},
      {"\x01" "A" + Z + "B", "tail" + Z, "\x01" "AB\rtail"},
  };
  std::vector<Msg> Msgs;
  for (const Case& C : Cases) {
    Msg M = Simple(static_cast<int32_t>(Msgs.size() + 1));
    M.Ctrl = C.Ctrl;
    M.Text = C.Text;
    Msgs.push_back(M);
  }
  auto B = OpenBuilt(sqfix::Build(Msgs));
  B->SeekFirst(0);
  for (const Case& C : Cases) {
    ASSERT_TRUE(B->SeekFound());
    ASSERT_TRUE(B->OpenMsg());
    EXPECT_EQ(TextOf(*B), C.Want) << B->GetMsgNum();
    EXPECT_EQ(B->GetTextSize(), static_cast<int32_t>(C.Want.size())) << B->GetMsgNum();
    B->CloseMsg();
    B->SeekNext();
  }
  EXPECT_FALSE(B->SeekFound());
}

// A data file whose bytes from gFailFrom on cannot be read.
int64_t gFailFrom = -1;

// Wraps a file and lets chosen reads fail, passing everything else on. It is a BaseStream but no
// FileStream, so read-ahead stays on the caller's thread and goes through Read, where the failure
// is made.
class FailingStream : public BaseStream {
 public:
  // The base class is initialised before Inner, so Name and Mode are still read from F before it
  // is moved away.
  explicit FailingStream(std::unique_ptr<FileStream> F) : BaseStream(F->Name, F->Mode), Inner(std::move(F)) {
    Status = Inner->Status;
  }
  void Read(void* Buf, uint16_t Count) override {
    // The index must stay readable for the message to be found at all, so the failure is limited
    // to names that end in SQD, the extension OpenBase adds in capitals.
    const bool Sqd = Name.size() > 3 && Name.compare(Name.size() - 3, 3, "SQD") == 0;
    // A read fails as a whole when it would go past gFailFrom; one that ends exactly there
    // succeeds. The sum is made in 64 bits so that it cannot overflow near the 2 GB limit.
    if (Sqd && Status == 0 && gFailFrom >= 0 && Inner->GetPos() + int64_t{Count} > gFailFrom) {
      std::memset(Buf, 0, Count);
      Status = 100;
      return;
    }
    Inner->Read(Buf, Count);
    Sync();
  }
  void Write(const void* Buf, uint16_t Count) override { Inner->Write(Buf, Count); Sync(); }
  void Seek(int32_t Pos) override { Inner->Seek(Pos); Sync(); }
  int32_t GetPos() override { const int32_t P = Inner->GetPos(); Sync(); return P; }
  int32_t GetSize() override { const int32_t S = Inner->GetSize(); Sync(); return S; }
  void Flush() override { Inner->Flush(); Sync(); }
  void Truncate() override { Inner->Truncate(); Sync(); }
  void Reset() override { Inner->Reset(); Sync(); }

 private:
  // Inner knows nothing of a failure made in Read, so the next call passed on to it, Reset
  // included, brings Status back to what the real file reports.
  void Sync() { Status = Inner->Status; }
  std::unique_ptr<FileStream> Inner;
};

std::unique_ptr<BaseStream> FailingFile(std::string_view Name, int32_t Mode) {
  auto F = FileStream::Create(Name, Mode);
  if (!F) return nullptr;
  return std::make_unique<FailingStream>(std::move(F));
}
// The factories are set three at a time, so the two that this test has no interest in get ordinary
// versions.
std::unique_ptr<BaseStream> PlainMemory(int32_t) { return std::make_unique<MemoryStream>(); }
std::unique_ptr<DirSearch> PlainDirSearch() { return std::make_unique<DirSearch>(); }

// The bytes after a text are read along with it when they can be; bytes after
// it that cannot be read leave the text whole.
TEST_F(SquishTest, UnreadableBytesAfterATextLeaveItWhole) {
  Msg Long = Simple(1);
  Long.Text = std::string(20000, 't');
  const std::vector<Msg> Msgs = {Long, Simple(2)};
  sqfix::WriteBase(Dir("fail"), sqfix::Build(Msgs));
  // The failure starts at the second frame. The first message lies wholly before it, but a read
  // that runs on past its text crosses into it and fails, and the loader has to fetch the text
  // without those bytes.
  gFailFrom = sqfix::FrameOffsets(Msgs)[1];
  SetStreamFactories(FailingFile, PlainMemory, PlainDirSearch);
  SquishBase B;
  ASSERT_TRUE(B.OpenBase(Dir("fail")));
  B.SeekFirst(0);
  ASSERT_TRUE(B.OpenMsg());
  EXPECT_EQ(TextOf(B), Long.Ctrl + "\r" + Long.Text);
  B.CloseBase();
  gFailFrom = -1;
}

TEST_F(SquishTest, LongTextsComeWhole) {
  Msg Long = Simple(1);
  // Longer than the first block of 8192 bytes but below the 16383 at which a line is cut, so it
  // has to come back complete.
  Long.Ctrl = "\x01" + std::string(10000, 'k') + '\0';
  std::string Body;
  // More than two full 65535-byte reads, so loading has to put the text together from several.
  for (int I = 0; Body.size() < 150000; ++I) Body += "Line " + std::to_string(I) + "\r";
  Long.Text = Body + '\0';
  Msg Claim = Simple(2);  // claims more than the file holds: read to the end
  Claim.Text = Body;
  // Adding as little as 16 to this length passes the largest 32-bit signed value. The message is
  // the last in the file, so reading to the end gives exactly Body and nothing after it.
  Claim.MsgLength = 0x7FFFFFF0;
  auto B = OpenBuilt(sqfix::Build({Long, Claim}));
  B->SeekFirst(0);
  ASSERT_TRUE(B->OpenMsg());
  EXPECT_EQ(TextOf(*B), "\x01" + std::string(10000, 'k') + "\r" + Body);
  B->SeekNext();
  ASSERT_TRUE(B->OpenMsg());
  EXPECT_EQ(TextOf(*B), Claim.Ctrl + "\r" + Body);
}

// Walks everything a statistics run reads; every loop is bounded.
int WalkAll(MsgBase& B) {
  int Loaded = 0;
  int Steps = 0;
  for (B.SeekFirst(0); B.SeekFound() && Steps < 1000; B.SeekNext(), ++Steps) {
    if (B.OpenMsg()) {
      ++Loaded;
      DateTimeRec D;
      B.GetDateWritten(D);
      B.GetDateArrived(D);
      B.GetFrom();
      B.GetTo();
      B.GetSubj();
      const int32_t Size = B.GetTextSize();
      // A line takes at least one byte of the text, so there cannot be more lines than Size. The
      // limit turns a GetString that makes no progress into a failed check instead of an endless
      // loop.
      for (int32_t Lines = 0; !B.EndOfText() && Lines <= Size; ++Lines) B.GetString();
      EXPECT_TRUE(B.EndOfText());
    }
    B.CloseMsg();
  }
  EXPECT_LT(Steps, 1000);
  B.GetHighMsgNum();
  return Loaded;
}

TEST_F(SquishTest, TruncatedFilesAtEveryLength) {
  Msg A = Simple(1);
  A.Text = std::string("Body line\rSecond\r") + '\0';
  const sqfix::Base Full = sqfix::Build({A, Simple(2)});
  for (size_t N = 0; N <= Full.Sqd.size(); ++N) {
    sqfix::Base Cut = Full;
    Cut.Sqd.resize(N);
    sqfix::WriteBase(Dir("cut"), Cut);
    SquishBase B;
    ASSERT_TRUE(B.OpenBase(Dir("cut"))) << N;
    const int Loaded = WalkAll(B);
    // The first frame header occupies bytes 256 to 283, so below 284 bytes no message can load,
    // although the complete index still names both.
    if (N < 256 + 28) {
      EXPECT_EQ(Loaded, 0) << N;
    }
    if (N == Full.Sqd.size()) {
      EXPECT_EQ(Loaded, 2);
    }
    B.CloseBase();
    // Compared after closing: neither the walk nor CloseBase may have written to a cut file, not
    // even to complete its header.
    EXPECT_EQ(sqfix::ReadFile(Dir("cut.sqd")), Cut.Sqd) << N;
  }
  for (size_t N = 0; N <= Full.Sqi.size(); ++N) {
    sqfix::Base Cut = Full;
    Cut.Sqi.resize(N);
    sqfix::WriteBase(Dir("cut"), Cut);
    SquishBase B;
    ASSERT_TRUE(B.OpenBase(Dir("cut"))) << N;
    // A cut index gives as many messages as it has whole records: none below 12 bytes, one from 12
    // to 23, two at 24.
    EXPECT_EQ(WalkAll(B), static_cast<int>(N / 12)) << N;
  }
}

TEST_F(SquishTest, ShortDataFileGivesAnEmptyHeaderAndIsNeverWritten) {
  sqfix::Base Data = sqfix::Build({Simple(1)});
  Data.Sqd.resize(100);
  auto B = OpenBuilt(Data);
  EXPECT_EQ(B->GetMsgCount(), 0);
  // The header counts as all zeros, and the high number is its next identifier less one: 0 - 1 =
  // -1.
  EXPECT_EQ(B->GetHighMsgNum(), -1);
  B->SeekFirst(0);
  // The index is intact, so a message is found, but its frame would start at 256 in a file of 100
  // bytes.
  EXPECT_FALSE(B->OpenMsg());
  EXPECT_EQ(B->GetError(), kSqErrFrameIo);
  EXPECT_FALSE(B->StartNewMsg());
  B->CloseBase();
  EXPECT_EQ(sqfix::ReadFile(Dir("area.sqd")), Data.Sqd);
}

TEST_F(SquishTest, LastReadEntries) {
  auto B = OpenBuilt(sqfix::Build({Simple(1)}));
  EXPECT_EQ(B->GetLastRead(0), 0);  // no .SQL file
  std::string Sql(8, '\0');
  sqfix::PutU32(Sql, 0, 7);
  // Entries are signed: this one reads back as -2. With 8 bytes in the file, users 0 and 1 have an
  // entry, and user 2's would begin just where the file ends.
  sqfix::PutU32(Sql, 4, 0xFFFFFFFE);
  sqfix::WriteFile(Dir("area.sql"), Sql);
  EXPECT_EQ(B->GetLastRead(0), 7);
  EXPECT_EQ(B->GetLastRead(1), -2);
  EXPECT_EQ(B->GetLastRead(2), 0);  // shorter than the entry
  EXPECT_EQ(B->GetLastRead(-1), 0);

  // The entry of user 4 lies at bytes 16 to 19, so the file grows from 8 to 20 bytes and the
  // entries of users 2 and 3 come into being as zeros. Rewriting entry 0 afterwards must leave the
  // size at 20.
  B->SetLastRead(4, 42);
  EXPECT_EQ(B->GetLastRead(4), 42);
  EXPECT_EQ(B->GetLastRead(1), -2);
  EXPECT_EQ(B->GetLastRead(3), 0);  // the gap reads as zero
  B->SetLastRead(0, 9);
  EXPECT_EQ(sqfix::ReadFile(Dir("area.sql")).size(), 20u);
  EXPECT_EQ(B->GetLastRead(0), 9);
}

}  // namespace
