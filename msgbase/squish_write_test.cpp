// The writing operations of the Squish base: creating a base, storing, rewriting
// and deleting messages, and the frame chains they keep.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "msgbase/squish_base.h"
#include "support/streams.h"
#include "tests/support/e2e.h"
#include "tests/support/squish_fixture.h"

namespace {

std::span<const unsigned char> Span(const std::string& S) {
  return {reinterpret_cast<const unsigned char*>(S.data()), S.size()};
}

SqBaseHeader HeaderOf(const std::string& Sqd) {
  SqBaseHeader H;
  EXPECT_TRUE(DecodeSqBaseHeader(Span(Sqd), H));
  return H;
}

SqFrameHeader FrameAt(const std::string& Sqd, int32_t Ofs) {
  SqFrameHeader F;
  EXPECT_TRUE(Ofs >= 256 && DecodeSqFrameHeader(Span(Sqd).subspan(static_cast<size_t>(Ofs)), F)) << Ofs;
  return F;
}

// Follows a chain from First, checking each frame's signature, type and back link
// and that the chain ends at Last; returns the offsets in chain order.
std::vector<int32_t> Chain(const std::string& Sqd, int32_t First, int32_t Last, uint16_t Type) {
  std::vector<int32_t> Out;
  int32_t Prev = 0;
  for (int32_t Cur = First; Cur != 0 && Out.size() < 1000;) {
    const SqFrameHeader F = FrameAt(Sqd, Cur);
    EXPECT_EQ(F.Id, kSqFrameSignature) << Cur;
    EXPECT_EQ(F.FrameType, Type) << Cur;
    EXPECT_EQ(F.PrevFrame, Prev) << Cur;
    Out.push_back(Cur);
    Prev = Cur;
    Cur = F.NextFrame;
  }
  EXPECT_EQ(Prev, Last);
  return Out;
}

std::vector<SqIndexRec> IndexOf(const std::string& Sqi) {
  std::vector<SqIndexRec> Out;
  for (size_t P = 0; P + 12 <= Sqi.size(); P += 12) {
    SqIndexRec R;
    DecodeSqIndexRec(Span(Sqi).subspan(P, 12), R);
    Out.push_back(R);
  }
  return Out;
}

std::string TextOf(MsgBase& B) {
  BaseStream* S = B.GetTextStream();
  std::string Out(static_cast<size_t>(S->GetSize()), '\0');
  S->Seek(0);
  for (size_t Done = 0; Done < Out.size();) {
    const uint16_t N = static_cast<uint16_t>(std::min<size_t>(Out.size() - Done, 65535));
    S->Read(Out.data() + Done, N);
    Done += N;
  }
  return Out;
}

DateTimeRec Date(uint16_t Y, uint16_t Mo, uint16_t D, uint16_t H, uint16_t Mi, uint16_t S) {
  DateTimeRec R;
  R.Year = Y;
  R.Month = Mo;
  R.Day = D;
  R.Hour = H;
  R.Min = Mi;
  R.Sec = S;
  return R;
}

class SquishWrite : public ::testing::Test {
 protected:
  void SetUp() override { RegisterStreamFactories(); }

  // Begins a message with the given text lines and stores it.
  int32_t Store(SquishBase& B, const std::string& To, const std::vector<std::string>& Lines) {
    EXPECT_TRUE(B.StartNewMsg());
    B.SetFrom("Alex Brown");
    B.SetTo(To);
    B.SetSubj("About " + To);
    B.SetDateWritten(Date(2024, 2, 29, 13, 45, 10));
    B.SetDateArrived(Date(2024, 3, 1, 0, 0, 2));
    for (const std::string& L : Lines) B.PutString(L);
    EXPECT_TRUE(B.WriteMsg());
    return B.GetMsgNum();
  }

  // The files as CreateBase names them, or as a test wrote them.
  std::string Sqd() const { return Tmp.Read(Tmp.Exists("area.SQD") ? "area.SQD" : "area.sqd"); }
  std::string Sqi() const { return Tmp.Read(Tmp.Exists("area.SQI") ? "area.SQI" : "area.sqi"); }

  e2e::TempDir Tmp;
};

TEST_F(SquishWrite, CreatedBaseHeldMessagesReadBack) {
  SquishBase B;
  const std::string Deep = Tmp.PathOf("sub/dir/area");
  ASSERT_TRUE(B.CreateBase(Deep));
  EXPECT_TRUE(B.IsOpen());
  EXPECT_EQ(B.GetPath(), Deep + ".");
  const SqBaseHeader H = HeaderOf(Tmp.Read("sub/dir/area.SQD"));
  EXPECT_EQ(H.Len, 256);
  EXPECT_EQ(H.NumMsg, 0);
  EXPECT_EQ(H.Uid, 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(H.Base.data())), Deep.substr(0, 79));
  EXPECT_EQ(H.BeginFrame, 0);
  EXPECT_EQ(H.EndFrame, 256);
  EXPECT_EQ(H.MaxMsg, 65535);
  EXPECT_EQ(H.KeepDays, 32767);
  EXPECT_EQ(H.SzSqhdr, 238);
  EXPECT_EQ(Tmp.Read("sub/dir/area.SQI"), "");
  B.CloseBase();

  ASSERT_TRUE(B.CreateBase(Tmp.PathOf("area")));
  EXPECT_EQ(Store(B, "All", {"\x01MSGID: 2:5020/104.3 00000001", "\x01PID: Norvel", "Hello", "World"}), 1);
  EXPECT_EQ(Store(B, "Olga Svetlova", {"Just text"}), 2);  // no kludge line
  EXPECT_TRUE(B.StartNewMsg());
  B.SetFrom(std::string(40, 'F'));
  B.SetTo("");
  B.SetSubj(std::string(80, 'S'));
  EXPECT_TRUE(B.WriteMsg());  // empty text
  B.CloseBase();

  const std::string D = Sqd();
  const SqBaseHeader After = HeaderOf(D);
  EXPECT_EQ(After.NumMsg, 3);
  EXPECT_EQ(After.HighMsg, 3);
  EXPECT_EQ(After.Uid, 4);
  EXPECT_EQ(After.EndFrame, static_cast<int32_t>(D.size()));
  const auto Frames = Chain(D, After.BeginFrame, After.LastFrame, kSqFrameMessage);
  ASSERT_EQ(Frames.size(), 3u);
  const SqFrameHeader F1 = FrameAt(D, Frames[0]);
  EXPECT_EQ(F1.CLen, static_cast<int32_t>(std::string("\x01MSGID: 2:5020/104.3 00000001\x01PID: Norvel").size() + 1));
  EXPECT_EQ(F1.MsgLength, 238 + F1.CLen + 12 + 1);  // "Hello\rWorld\r" and one zero byte
  EXPECT_EQ(D.substr(static_cast<size_t>(Frames[0]) + 28 + 218, 20), std::string("29 Feb 24  13:45:10") + '\0');
  const auto Index = IndexOf(Sqi());
  ASSERT_EQ(Index.size(), 3u);
  for (size_t I = 0; I < 3; ++I) {
    EXPECT_EQ(Index[I].Ofs, Frames[I]);
    EXPECT_EQ(Index[I].UMsgId, static_cast<int32_t>(I + 1));
  }
  EXPECT_EQ(Index[0].Hash, SquishHash("All"));
  EXPECT_EQ(Index[1].Hash, SquishHash("Olga Svetlova"));

  ASSERT_TRUE(B.OpenBase(Tmp.PathOf("area")));
  EXPECT_EQ(B.GetHighMsgNum(), 3);
  B.SeekFirst(0);
  ASSERT_TRUE(B.OpenMsg());
  EXPECT_EQ(B.GetFrom(), "Alex Brown");
  EXPECT_EQ(B.GetTo(), "All");
  EXPECT_EQ(B.GetSubj(), "About All");
  EXPECT_EQ(TextOf(B), "\x01MSGID: 2:5020/104.3 00000001\r\x01PID: Norvel\rHello\rWorld\r");
  DateTimeRec W;
  B.GetDateWritten(W);
  EXPECT_EQ(W.Day, 29);
  EXPECT_EQ(W.Sec, 10);
  FidoAddr O;
  B.GetOrigAddr(O);
  EXPECT_EQ(O.Point, 3);
  SqMsgHeader M;
  ASSERT_TRUE(DecodeSqMsgHeader(Span(D).subspan(static_cast<size_t>(Frames[0]) + 28), M));
  EXPECT_EQ(M.Orig.Node, 104);  // addresses of the header come from the kludges
  EXPECT_EQ(M.Attr, 0x20000u);
  B.SeekNext();
  ASSERT_TRUE(B.OpenMsg());
  EXPECT_EQ(TextOf(B), "Just text\r");
  B.SeekNext();
  ASSERT_TRUE(B.OpenMsg());
  EXPECT_EQ(B.GetFrom(), std::string(35, 'F'));
  EXPECT_EQ(B.GetSubj(), std::string(71, 'S'));
  EXPECT_EQ(TextOf(B), "");
}

TEST_F(SquishWrite, DeletedFrameIsFreedAndReusedFirstFit) {
  SquishBase B;
  ASSERT_TRUE(B.CreateBase(Tmp.PathOf("area")));
  for (const char* To : {"One", "Two", "Three"}) Store(B, To, {"A text long enough to hold a later, shorter message."});
  const auto Frames = Chain(Sqd(), HeaderOf(Sqd()).BeginFrame, HeaderOf(Sqd()).LastFrame, kSqFrameMessage);

  B.SeekFirst(2);
  ASSERT_TRUE(B.DeleteMsg());
  EXPECT_EQ(B.GetMsgCount(), 2);
  B.SeekNext();
  EXPECT_EQ(B.GetMsgNum(), 3);  // the walk goes on with the message that followed
  EXPECT_FALSE(B.MsgExists(2));
  {
    const std::string D = Sqd();
    const SqBaseHeader H = HeaderOf(D);
    EXPECT_EQ(Chain(D, H.BeginFrame, H.LastFrame, kSqFrameMessage), (std::vector<int32_t>{Frames[0], Frames[2]}));
    EXPECT_EQ(Chain(D, H.FreeFrame, H.LastFreeFrame, kSqFrameFree), std::vector<int32_t>{Frames[1]});
    const auto Index = IndexOf(Sqi());
    ASSERT_EQ(Index.size(), 2u);
    EXPECT_EQ(Index[1].UMsgId, 3);
  }

  // A shorter message goes into the freed frame, which keeps its whole length; it
  // is linked at the end of the message chain.
  EXPECT_EQ(Store(B, "Four", {"Short."}), 4);
  // A longer one fits no free frame and goes at the end of the file.
  EXPECT_EQ(Store(B, "Five", {std::string(200, 'x')}), 5);
  B.CloseBase();
  const std::string D = Sqd();
  const SqBaseHeader H = HeaderOf(D);
  EXPECT_EQ(H.FreeFrame, 0);
  EXPECT_EQ(H.LastFreeFrame, 0);
  const auto Now = Chain(D, H.BeginFrame, H.LastFrame, kSqFrameMessage);
  ASSERT_EQ(Now.size(), 4u);
  EXPECT_EQ(Now[2], Frames[1]);
  EXPECT_EQ(FrameAt(D, Frames[1]).FrameLength, FrameAt(D, Frames[0]).FrameLength);
  EXPECT_GT(Now[3], Frames[2]);
  EXPECT_EQ(H.EndFrame, static_cast<int32_t>(D.size()));
  EXPECT_EQ(H.NumMsg, 4);

  ASSERT_TRUE(B.OpenBase(Tmp.PathOf("area")));
  std::vector<std::string> To;
  for (B.SeekFirst(0); B.SeekFound(); B.SeekNext())
    if (B.OpenMsg()) To.push_back(B.GetTo());
  EXPECT_EQ(To, (std::vector<std::string>{"One", "Three", "Four", "Five"}));
  B.SeekFirst(4);
  ASSERT_TRUE(B.OpenMsg());
  EXPECT_EQ(TextOf(B), "Short.\r");
}

TEST_F(SquishWrite, RewritingKeepsOrMovesTheFrame) {
  SquishBase B;
  ASSERT_TRUE(B.CreateBase(Tmp.PathOf("area")));
  for (const char* To : {"One", "Two", "Three"}) Store(B, To, {"\x01MSGID: 1:2/3 4", "Body"});
  const auto Frames = Chain(Sqd(), HeaderOf(Sqd()).BeginFrame, HeaderOf(Sqd()).LastFrame, kSqFrameMessage);

  // Same length: in place.
  B.SeekFirst(1);
  ASSERT_TRUE(B.OpenMsg());
  B.SetSubj("Changed");
  ASSERT_TRUE(B.WriteMsg());
  EXPECT_EQ(IndexOf(Sqi())[0].Ofs, Frames[0]);

  // Longer: a new frame at the end, in the old one's place in the chain.
  B.SeekFirst(2);
  ASSERT_TRUE(B.OpenMsg());
  B.SetTextPos(B.GetTextSize());
  B.PutString(std::string(300, 'y'));
  ASSERT_TRUE(B.WriteMsg());
  {
    const std::string D = Sqd();
    const SqBaseHeader H = HeaderOf(D);
    const auto Now = Chain(D, H.BeginFrame, H.LastFrame, kSqFrameMessage);
    ASSERT_EQ(Now.size(), 3u);
    EXPECT_EQ(Now[0], Frames[0]);
    EXPECT_GT(Now[1], Frames[2]);
    EXPECT_EQ(Now[2], Frames[2]);
    EXPECT_EQ(Chain(D, H.FreeFrame, H.LastFreeFrame, kSqFrameFree), std::vector<int32_t>{Frames[1]});
    EXPECT_EQ(IndexOf(Sqi())[1].Ofs, Now[1]);
  }

  // The header alone, in place.
  B.SeekFirst(3);
  ASSERT_TRUE(B.OpenMsg());
  B.SetAttr(attrPrivate, true);
  EXPECT_TRUE(B.RewriteHeader());
  B.CloseBase();

  ASSERT_TRUE(B.OpenBase(Tmp.PathOf("area")));
  B.SeekFirst(1);
  ASSERT_TRUE(B.OpenMsg());
  EXPECT_EQ(B.GetSubj(), "Changed");
  EXPECT_EQ(TextOf(B), "\x01MSGID: 1:2/3 4\rBody\r");
  B.SeekNext();
  ASSERT_TRUE(B.OpenMsg());
  EXPECT_EQ(TextOf(B), "\x01MSGID: 1:2/3 4\rBody\r" + std::string(300, 'y') + "\r");
  B.SeekNext();
  ASSERT_TRUE(B.OpenMsg());
  EXPECT_TRUE(B.IsAttr(attrPrivate));
}

// Moving on from a loaded message does not release it: storing it afterwards
// stores that message, and the index record of the current one stays as it was.
// A message loaded before the base was closed is not written into the next base.
TEST_F(SquishWrite, StoringTheLoadedMessageAfterMovingOn) {
  SquishBase B;
  ASSERT_TRUE(B.CreateBase(Tmp.PathOf("area")));
  for (const char* To : {"One", "Two", "Three"}) Store(B, To, {"Body"});
  const auto Before = IndexOf(Sqi());

  B.SeekFirst(1);
  ASSERT_TRUE(B.OpenMsg());
  B.SeekNext();
  B.SetSubj("Changed in place");
  ASSERT_TRUE(B.WriteMsg());
  B.SeekFirst(1);
  ASSERT_TRUE(B.OpenMsg());
  B.SetTextPos(B.GetTextSize());
  B.PutString(std::string(300, 'y'));  // the frame moves
  B.SeekNext();
  ASSERT_TRUE(B.WriteMsg());
  EXPECT_EQ(B.GetMsgNum(), 2);
  ASSERT_TRUE(B.OpenMsg());
  EXPECT_EQ(B.GetTo(), "Two");
  const auto After = IndexOf(Sqi());
  ASSERT_EQ(After.size(), 3u);
  EXPECT_EQ(After[0].UMsgId, 1);
  EXPECT_NE(After[0].Ofs, Before[0].Ofs);
  EXPECT_EQ(After[1].UMsgId, 2);
  EXPECT_EQ(After[1].Ofs, Before[1].Ofs);
  B.SeekFirst(1);
  ASSERT_TRUE(B.OpenMsg());
  EXPECT_EQ(B.GetSubj(), "Changed in place");
  EXPECT_EQ(TextOf(B), "Body\r" + std::string(300, 'y') + "\r");

  // A new message, with a seek between beginning and storing it.
  ASSERT_TRUE(B.StartNewMsg());
  B.SetTo("Four");
  B.PutString("New");
  B.SeekFirst(2);
  ASSERT_TRUE(B.WriteMsg());
  EXPECT_EQ(B.GetMsgNum(), 4);
  const auto WithNew = IndexOf(Sqi());
  ASSERT_EQ(WithNew.size(), 4u);
  EXPECT_EQ(WithNew[1].Ofs, Before[1].Ofs);
  EXPECT_EQ(WithNew[1].UMsgId, 2);
  EXPECT_EQ(WithNew[3].UMsgId, 4);
  EXPECT_EQ(HeaderOf(Sqd()).Uid, 5);

  // Loaded from this base, then another base opened in the same object.
  const std::string Other = Tmp.PathOf("other");
  {
    SquishBase O;
    ASSERT_TRUE(O.CreateBase(Other));
    Store(O, "Other", {"Body"});
  }
  const std::string OtherSqd = Tmp.Read("other.SQD");
  const std::string OtherSqi = Tmp.Read("other.SQI");
  ASSERT_TRUE(B.OpenBase(Other));
  EXPECT_FALSE(B.WriteMsg());
  EXPECT_FALSE(B.RewriteHeader());
  B.CloseBase();
  EXPECT_EQ(Tmp.Read("other.SQD"), OtherSqd);
  EXPECT_EQ(Tmp.Read("other.SQI"), OtherSqi);
}

TEST_F(SquishWrite, FreeChainThatRunsInACircleEnds) {
  std::vector<sqfix::Msg> Msgs(3);
  for (int32_t I = 0; I < 3; ++I) Msgs[static_cast<size_t>(I)].Uid = I + 1;
  sqfix::Base Data = sqfix::Build(Msgs);
  const auto Ofs = sqfix::FrameOffsets(Msgs);
  // Frames 1 and 2 become free frames pointing at each other; 3 is the only message.
  for (int K : {0, 1}) {
    const size_t F = static_cast<size_t>(Ofs[static_cast<size_t>(K)]);
    const uint32_t Other = static_cast<uint32_t>(Ofs[static_cast<size_t>(1 - K)]);
    sqfix::PutU32(Data.Sqd, F + 4, Other);
    sqfix::PutU32(Data.Sqd, F + 8, Other);
    sqfix::PutU16(Data.Sqd, F + 24, 1);
  }
  sqfix::PutU32(Data.Sqd, static_cast<size_t>(Ofs[2]) + 8, 0);
  sqfix::PutU32(Data.Sqd, 4, 1);
  sqfix::PutU32(Data.Sqd, 104, static_cast<uint32_t>(Ofs[2]));
  sqfix::PutU32(Data.Sqd, 112, static_cast<uint32_t>(Ofs[0]));
  sqfix::PutU32(Data.Sqd, 116, static_cast<uint32_t>(Ofs[1]));
  Data.Sqi = Data.Sqi.substr(24);
  sqfix::WriteBase(Tmp.PathOf("area"), Data);

  SquishBase B;
  ASSERT_TRUE(B.OpenBase(Tmp.PathOf("area")));
  EXPECT_EQ(Store(B, "Big", {std::string(1000, 'z')}), 4);
  B.CloseBase();
  const std::string D = Sqd();
  const SqBaseHeader H = HeaderOf(D);
  const auto Now = Chain(D, H.BeginFrame, H.LastFrame, kSqFrameMessage);
  ASSERT_EQ(Now.size(), 2u);
  EXPECT_EQ(Now[0], Ofs[2]);
  EXPECT_EQ(Now[1], static_cast<int32_t>(Data.Sqd.size()));
}

}  // namespace
