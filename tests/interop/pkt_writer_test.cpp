// The test packet writer against a packet made by an independent generator (the
// one whose packets the fixture tossers got), and its date texts.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "tests/tools/pkt_writer.h"

namespace {

TEST(PktWriter, MakesTheSamePacketAsAnIndependentGenerator) {
  // The packet's own date is fixed here, not taken from the clock, so that its bytes can be
  // compared with a stored file.
  pkt::PacketWriter W({{2, 5020, 100, 0}, {2, 5020, 999, 0}, {2023, 12, 30, 5, 14, 0}, ""});
  pkt::EchoMessage M;
  M.Area = "TEST.ONE";
  M.From = "Alex Brown";
  M.To = "Olga Svetlova";
  M.Subject = "RE: Nodelist for today";
  M.DateText = "28 Dec 23  12:37:46";
  M.Orig = {2, 5020, 104, 0};
  M.Dest = {2, 5020, 999, 0};
  M.Kludges = {"MSGID: 2:5020/104 1a2b423d", "REPLY: 2:5020/104 0b83dce9", "PID: Msged/LNX 6.1"};
  // Each element is one line of the text, and the empty ones are blank lines. The comparison is
  // byte for byte, so even the last empty element counts.
  M.Body = {
      "Hello Olga!",
      "",
      " IP> Node fast was build squish build hello for thanks at squish",
      " IP> modem please morning release modem was squish sysop zone",
      " IP> zone yesterday.",
      "",
      "Sysop zone fido node again at reply link again is please nodelist it",
      "build again morning be date as origin area day reply regards to by",
      "thanks morning to sysop node with hi month release date hello config",
      "modem long night golded.",
      "",
      "Yesterday tomorrow are time fails node a are are hi golded again morning",
      "hello morning at week golded point area test jam a at base base mail",
      "from are point night to fails from dir golded tomorrow uplink by test",
      "path as zone node zone on in from golded tomorrow by disk modem by at",
      "long.",
      "",
      "Today reply week tomorrow is year all be area from all morning config",
      "please from link disk build fido dir works path long by at for mail",
      "binkd is it quote that from node.",
      "",
  };
  M.Tear = "---";
  // The ten Cyrillic letters take one byte each in CP866 but two in UTF-8, so the text has to be
  // converted before it goes into the packet.
  M.Origin = pkt::Cp866(" * Origin: Точка у моря (2:5020/104)");
  M.SeenBy = {"5020/100 5020/104"};
  M.Path = {"5020/104 100"};
  W.Add(M);

  std::ifstream In(std::string(NORVEL_TEST_DATA) + "/interop/5a000001.pkt", std::ios::binary);
  const std::string Want((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  // A missing file reads as empty and stops the test here, with 0 against 1176, before the
  // contents are compared.
  ASSERT_EQ(Want.size(), 1176u);
  EXPECT_EQ(W.Bytes(), Want);
  // This has to be an assertion that stops the test, because the next line reads element 0.
  ASSERT_EQ(W.Messages().size(), 1u);
  EXPECT_EQ(W.Messages()[0].From, "Alex Brown");
}

TEST(PktWriter, DateTexts) {
  // Day and time are padded with zeros, the year keeps two digits, and two spaces part date from
  // time.
  EXPECT_EQ(pkt::FtsDateText({2024, 2, 29, 7, 5, 9}), "29 Feb 24  07:05:09");
  EXPECT_EQ(pkt::FtsDateText({1999, 12, 31, 23, 59, 59}), "31 Dec 99  23:59:59");
  EXPECT_EQ(pkt::SeadogDateText({2024, 1, 13, 12, 29, 0}), "Sat 13 Jan 24 12:29");
  // In this form a day below 10 is padded with a space instead of a zero, and the seconds are left
  // out.
  EXPECT_EQ(pkt::SeadogDateText({2000, 3, 1, 0, 0, 0}), "Wed  1 Mar 00 00:00");
  // 951868799 is 11016 whole days of 86400 seconds plus 86399, so one second more would be 1
  // March.
  const pkt::DateTime D = pkt::FromUnixSeconds(951868799);  // the last second of 29 Feb 2000
  EXPECT_EQ(pkt::FtsDateText(D), "29 Feb 00  23:59:59");
  // 2000 is divisible by 400 and so a leap year: the 29th lies between the two dates, and the
  // difference is 2, not 1.
  EXPECT_EQ(pkt::DaysFromCivil(2000, 3, 1) - pkt::DaysFromCivil(2000, 2, 28), 2);
}

}  // namespace
