// The packet of a post, byte for byte: a small report posted from 2:5020/999 at a
// fixed time with a fixed serial, against bytes laid out here field by field from
// the Type 2+ header and the type 2 packed message.
#include "post/packet.h"

#include <gtest/gtest.h>

#include "post/post_message.h"

namespace {

std::string Words(std::initializer_list<int> Values) {
  std::string Out;
  for (int V : Values) {
    Out += static_cast<char>(V & 0xFF);
    Out += static_cast<char>((V >> 8) & 0xFF);
  }
  return Out;
}

std::string Bytes(std::initializer_list<int> Values) {
  std::string Out;
  for (int V : Values) Out += static_cast<char>(V);
  return Out;
}

PostEnvelope SmallPost(FidoAddr Address) {
  PostEnvelope H;
  H.Address = Address;
  H.Area = "TEST.AREA";
  H.From = "Norvel";
  H.To = "All";
  H.Subject = "Statistics of TEST.AREA";
  H.Origin = "Test origin";
  H.Pid = "Norvel/W32 0.2.7";
  H.Written = {2026, 12, 26, 7, 58, 9, 42};
  H.UtcOffset = 180;
  return H;
}

TEST(PacketGolden, SmallReportPostedFromANode) {
  const FidoAddr Node{2, 5020, 999, 0};
  const PostEnvelope H = SmallPost(Node);
  // Report lines: the "---" line must not end the text early.
  const PostText Text = PostTextOf(" Statistics\r\n\r\n---x\r\n// end\r\n");
  const auto Parts = SplitPost(Text, 12288);
  ASSERT_EQ(Parts.size(), 1u);
  const std::string Packet = PacketBytes(Node, Node, H.Written, PostMessages(H, Parts, 0x1234ABCD));

  std::string Expected;
  // Header: nodes 999 (03E7h), 2026-12-26 (month 11 counted from 0) 07:58:09,
  // baud 0, type 2, nets 5020 (139Ch).
  Expected += Words({999, 999, 2026, 11, 26, 7, 58, 9, 0, 2, 5020, 5020});
  Expected += Bytes({0xFE, 0x00});          // product code low, revision major
  Expected += std::string(8, '\0');         // password
  Expected += Words({2, 2, 0});             // zones, auxiliary net
  Expected += Bytes({0x00, 0x01});          // capability word swapped: 0100h
  Expected += Bytes({0x00, 0x02});          // product code high, revision minor
  Expected += Bytes({0x01, 0x00});          // capability word 0001h
  Expected += Words({2, 2, 0, 0});          // zones, points
  Expected += std::string(4, '\0');         // product data
  ASSERT_EQ(Expected.size(), kPacketHeaderSize);
  // Packed message: type 2, nodes, nets, attribute 0, cost 0, the date field.
  Expected += Words({2, 999, 999, 5020, 5020, 0, 0});
  Expected += std::string("26 Dec 26  07:58:09") + '\0';
  Expected += std::string("All") + '\0';
  Expected += std::string("Norvel") + '\0';
  Expected += std::string("Statistics of TEST.AREA") + '\0';
  Expected +=
      "AREA:TEST.AREA\r"
      "\x01MSGID: 2:5020/999 1234abcd\r"
      "\x01PID: Norvel/W32 0.2.7\r"
      "\x01TZUTC: 0300\r"
      "\x01" "CHRS: CP866 2\r"
      " Statistics\r"
      "\r"
      " ---x\r"
      "// end\r"
      "---\r"
      " * Origin: Test origin (2:5020/999)\r"
      "SEEN-BY: 5020/999\r"
      "\x01PATH: 5020/999\r";
  Expected += '\0';
  Expected += Words({0});  // end of the packet
  EXPECT_EQ(Packet, Expected);
}

TEST(PacketGolden, APointFillsThePointFieldsAndLeavesSeenByAndPathOut) {
  const FidoAddr Point{2, 5020, 999, 7};
  const PostEnvelope H = SmallPost(Point);
  const auto Parts = SplitPost(PostTextOf("x\r\n"), 12288);
  const std::string Packet = PacketBytes(Point, Point, H.Written, PostMessages(H, Parts, 1));
  ASSERT_GT(Packet.size(), kPacketHeaderSize);
  EXPECT_EQ(Packet.substr(46, 8), Words({2, 2, 7, 7}));
  EXPECT_EQ(Packet.substr(20, 4), Words({5020, 5020}));
  const std::string Text = Packet.substr(Packet.find("AREA:"));
  EXPECT_EQ(Text, std::string("AREA:TEST.AREA\r\x01MSGID: 2:5020/999.7 00000001\r"
                              "\x01PID: Norvel/W32 0.2.7\r\x01TZUTC: 0300\r\x01" "CHRS: CP866 2\r"
                              "x\r---\r * Origin: Test origin (2:5020/999.7)\r") +
                      '\0' + Words({0}));
}

TEST(PacketBytes, FieldsAreCutAndZeroBytesKeptFromEndingThem) {
  PackedMessage M;
  M.DateText = "01 Jan 26  00:00:00 and more";
  M.To = std::string(40, 'T');
  M.From = std::string("Ev\0il", 5);
  M.Subject = std::string(80, 'S');
  M.Text = std::string("AREA:X\r\0tail\r", 13);
  const std::string B = PackedMessageBytes(M);
  const std::string Expected = Words({2, 0, 0, 0, 0, 0, 0}) + "01 Jan 26  00:00:00" + '\0' +
                               std::string(35, 'T') + '\0' + "Ev il" + '\0' +
                               std::string(71, 'S') + '\0' + "AREA:X\r tail\r" + '\0';
  EXPECT_EQ(B, Expected);
}

}  // namespace
