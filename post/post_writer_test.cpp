/*
 * Checks the serial arithmetic, the choice of packet names and whole posts against real files in
 * temporary directories. The serial and file-writing functions are first called directly with
 * chosen numbers. The fixture tests then run PostIntoEcho under a fixed clock and UTC offset,
 * which makes packet names, MSGIDs and the contents of norvel.seq predictable. Files left in the
 * directory carry state from one post to the next within a test.
 */
#include "post/post_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "support/clock.h"
#include "support/helpers.h"
#include "tests/support/e2e.h"

namespace {

namespace fs = std::filesystem;

// Directory iteration has no set order, so the names are sorted to compare as a list. The order is
// by bytes: "0000000B.PKT" comes before "0000000a.pkt".
std::vector<std::string> Names(const e2e::TempDir& Dir) {
  std::vector<std::string> Out;
  for (const auto& E : fs::directory_iterator(Dir.Path())) Out.push_back(E.path().filename().string());
  std::sort(Out.begin(), Out.end());
  return Out;
}

TEST(PostSerial, TheClockKeptAboveTheLastSerialUsed) {
  EXPECT_EQ(ClockSerial({1970, 1, 1, 0, 0, 0, 0}), 0u);
  EXPECT_EQ(ClockSerial({2026, 12, 26, 7, 58, 9, 99}), 1798271889u);  // 6b2f7391h
  // The last second that 32 bits can hold.
  EXPECT_EQ(ClockSerial({2106, 2, 7, 6, 28, 15, 0}), 0xFFFFFFFFu);
  EXPECT_EQ(FirstSerial(100, std::nullopt), 100u);
  EXPECT_EQ(FirstSerial(100, 99u), 100u);
  EXPECT_EQ(FirstSerial(100, 100u), 101u);
  EXPECT_EQ(FirstSerial(100, 5000u), 5001u);  // a clock set back

  // Eight hex digits must come first; what follows them, such as CR LF, is ignored. Zero is a
  // valid serial, distinct from no value.
  const struct {
    std::string Bytes;
    std::optional<uint32_t> Value;
  } States[] = {
      {"6b2f7391\r\n", 0x6b2f7391u}, {"6B2F7391", 0x6b2f7391u}, {"00000000", 0u},
      {"6b2f739", std::nullopt},      {"6b2f739g", std::nullopt}, {"", std::nullopt},
      {" 6b2f7391", std::nullopt},
  };
  for (const auto& S : States) EXPECT_EQ(DecodeSerialState(S.Bytes), S.Value) << S.Bytes;
}

TEST(PacketFile, AFreshNameNeverAnExistingOne) {
  e2e::TempDir Dir;
  Dir.Write("0000000a.pkt", "old");
  Dir.Write("0000000B.PKT", "old, other case");
  Dir.Write("0000000c.pkt.tmp", "another run's packet, being written");
  // Serial 10 is 0000000a, which is taken; b is taken in another letter case and c by a temporary
  // packet, so the name becomes 0000000d.
  const auto Name = WritePacketFile(Dir.Path(), "packet bytes", 10);
  ASSERT_TRUE(Name);
  EXPECT_EQ(*Name, "0000000d.pkt");
  EXPECT_EQ(Dir.Read("0000000d.pkt"), "packet bytes");
  EXPECT_EQ(Dir.Read("0000000a.pkt"), "old");
  EXPECT_EQ(Dir.Read("0000000B.PKT"), "old, other case");
  EXPECT_EQ(Dir.Read("0000000c.pkt.tmp"), "another run's packet, being written");
  EXPECT_EQ(Names(Dir), (std::vector<std::string>{"0000000B.PKT", "0000000a.pkt", "0000000c.pkt.tmp",
                                                  "0000000d.pkt"}));
}

// The directory is not created on the way either: its parent stays empty.
TEST(PacketFile, AMissingDirectoryGetsNothing) {
  e2e::TempDir Dir;
  EXPECT_FALSE(WritePacketFile(Dir.PathOf("missing"), "x", 1));
  EXPECT_TRUE(Names(Dir).empty());
}

class PostIntoEchoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetFixedClock(platform::LocalTime{2026, 12, 26, 7, 58, 9, 0});
    // In minutes: 180 is the 0300 of the TZUTC kludge.
    SetFixedUtcOffset(180);
    Setup.HaveAddress = true;
    Setup.Address = {2, 5020, 999, 0};
    Setup.PostDir = Dir.Path();
    Request.Area = "RU.TEST";
    Request.Text = PostTextOf(" Statistics\r\n");
  }
  void TearDown() override {
    // The fixed time is set through free functions, not held in the fixture, so it is cleared here
    // lest it reach later tests.
    SetFixedClock(std::nullopt);
    SetFixedUtcOffset(std::nullopt);
  }
  e2e::TempDir Dir;
  PostSetup Setup;
  PostRequest Request;
};

TEST_F(PostIntoEchoTest, WritesOnePacketAndTheLastSerial) {
  ASSERT_EQ(PostIntoEcho(Setup, Request), PostOutcome::Done);
  EXPECT_EQ(Names(Dir), (std::vector<std::string>{"6b2f7391.pkt", "norvel.seq"}));
  EXPECT_EQ(Dir.Read("norvel.seq"), "6b2f7391\r\n");
  const std::string Packet = Dir.Read("6b2f7391.pkt");
  // The NUL ending the subject is added as a char, since a C string literal would be cut off at
  // it.
  EXPECT_NE(Packet.find(std::string("Statistics of RU.TEST") + '\0' + "AREA:RU.TEST\r"), std::string::npos);
  EXPECT_NE(Packet.find("\x01MSGID: 2:5020/999 6b2f7391\r"), std::string::npos);
  EXPECT_NE(Packet.find("\x01TZUTC: 0300\r"), std::string::npos);
  EXPECT_NE(Packet.find(" * Origin: Norvel echo statistics (2:5020/999)\r"), std::string::npos);

  // The same second again, in three parts: the serials go on above the last one.
  Request.Text = PostTextOf(std::string(3000, 'a') + "\r\n\r\n" + std::string(3000, 'b') + "\r\n\r\n" +
                            std::string(3000, 'c') + "\r\n");
  // Any two of the 3000-byte paragraphs exceed 4000 bytes, so each gets a part of its own.
  Setup.PostSize = 4000;
  ASSERT_EQ(PostIntoEcho(Setup, Request), PostOutcome::Done);
  // The clock still gives 6b2f7391, already used, so the parts take 6b2f7392 to 6b2f7394. The file
  // keeps the last, while the packet is named after the first.
  EXPECT_EQ(Dir.Read("norvel.seq"), "6b2f7394\r\n");
  const std::string Second = Dir.Read("6b2f7392.pkt");
  for (const char* Serial : {"6b2f7392", "6b2f7393", "6b2f7394"})
    EXPECT_NE(Second.find(std::string("MSGID: 2:5020/999 ") + Serial), std::string::npos) << Serial;
  EXPECT_NE(Second.find("Statistics of RU.TEST [3/3]"), std::string::npos);
}

// A temporary packet that a stopped run left is removed by the next post once it
// is a minute old; a younger one may be another run's at work and stays, and so
// does every other name.
TEST_F(PostIntoEchoTest, RemovesTemporaryPacketsOfStoppedRuns) {
  const char* const Old[] = {"0badcafe.pkt.tmp", "0BADCAFF.PKT.TMP"};
  const char* const Kept[] = {"0badcaf0.pkt.tmp",   // written just now
                              "0badcafg.pkt.tmp",   // not a packet's name
                              "10badcafe.pkt.tmp",  // nor this
                              "report.txt.tmp", "0badcaf1.pkt"};
  for (const char* N : Old) Dir.Write(N, "half a packet");
  for (const char* N : Kept) Dir.Write(N, "x");
  // File times are set from the file clock, as ages are measured against the newly written
  // norvel.seq and not the fixed clock. The five extra seconds keep these files clearly past the
  // limit.
  const auto Aged = fs::file_time_type::clock::now() - std::chrono::seconds(kLeftoverSeconds + 5);
  // Names that must stay are aged too, so only their form protects them; 0badcaf0.pkt.tmp is left
  // out, so only its youth does.
  for (const char* N : {"0badcafe.pkt.tmp", "0BADCAFF.PKT.TMP", "0badcafg.pkt.tmp", "10badcafe.pkt.tmp",
                        "report.txt.tmp", "0badcaf1.pkt"})
    fs::last_write_time(Dir.PathOf(N), Aged);
  ASSERT_EQ(PostIntoEcho(Setup, Request), PostOutcome::Done);
  std::vector<std::string> Want(std::begin(Kept), std::end(Kept));
  Want.insert(Want.end(), {"6b2f7391.pkt", "norvel.seq"});
  std::sort(Want.begin(), Want.end());
  EXPECT_EQ(Names(Dir), Want);
  EXPECT_TRUE(IsPacketLeftover("6B2F7391.pkt.TMP"));
  EXPECT_FALSE(IsPacketLeftover("6b2f7391.pkt"));
}

TEST_F(PostIntoEchoTest, WhatIsMissingIsReportedAndNothingWritten) {
  // Each copy spoils one setting of a working setup, so the outcome can be laid to that setting
  // alone.
  PostSetup NoAddress = Setup;
  NoAddress.HaveAddress = false;
  EXPECT_EQ(PostIntoEcho(NoAddress, Request), PostOutcome::NotConfigured);
  PostSetup NoDir = Setup;
  NoDir.PostDir.clear();
  EXPECT_EQ(PostIntoEcho(NoDir, Request), PostOutcome::NotConfigured);
  PostSetup Missing = Setup;
  Missing.PostDir = Dir.PathOf("missing");
  EXPECT_EQ(PostIntoEcho(Missing, Request), PostOutcome::WriteFailed);
  // Not even norvel.seq may appear after a refused post.
  EXPECT_TRUE(Names(Dir).empty());

  EXPECT_EQ(PostOutcomeText(PostOutcome::Done), "done.");
  EXPECT_EQ(PostOutcomeText(PostOutcome::NotConfigured), "No address or postdir defined.");
  EXPECT_EQ(PostOutcomeText(PostOutcome::WriteFailed), "Unable to write packet.");
}

}  // namespace
