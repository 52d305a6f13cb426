// The writing side of the JAM base: create, store, rewrite, delete.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "msgbase/jam_base.h"
#include "support/bytes.h"
#include "tests/support/jam_fixture.h"

namespace {

namespace fs = std::filesystem;

// Creates JAM bases in a temporary directory, stores messages through JamBase, and checks the
// outcome both through the reader and in the raw .JHR and .JDX bytes. Storing runs from
// StartNewMsg through the setters and PutString to WriteMsg. The tests close the base before they
// read file contents or open it again, so that what they compare comes from disk and not from the
// writing session.
class JamWriteTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterStreamFactories(); }
  jamfix::TempDir dir;
};

// Rewinds first, so earlier reads do not matter. The length is passed as uint16_t, so a text must
// stay below 65536 bytes.
std::string Text(MsgBase& b) {
  std::string t(static_cast<size_t>(b.GetTextSize()), '\0');
  b.SetTextPos(0);
  b.ReadText(t.data(), static_cast<uint16_t>(t.size()));
  return t;
}

// A failed ASSERT here leaves this helper but not the calling test, which goes on. Mail type 1
// gives the message attrTypeEcho and not attrTypeNet; attr 0 sets no further attribute.
void StoreOne(JamBase& jam, const std::string& from, const std::vector<std::string>& lines,
              uint32_t attr = 0) {
  ASSERT_TRUE(jam.StartNewMsg());
  jam.SetFrom(from);
  jam.SetTo("All");
  jam.SetSubj("Subject of " + from);
  if (attr) jam.SetAttr(attr, true);
  jam.SetMailType(1);
  for (const auto& l : lines) jam.PutString(l);
  ASSERT_TRUE(jam.WriteMsg());
}

TEST_F(JamWriteTest, CreatedBaseIsEmptyAndComplete) {
  const std::string base = (dir.Path() / "new" / "dir" / "area").string();
  JamBase jam;
  ASSERT_TRUE(jam.CreateBase(base));
  EXPECT_TRUE(jam.IsOpen());
  // A base without messages still answers 1 here, so emptiness has to be read from SeekFound.
  EXPECT_EQ(1, jam.GetHighMsgNum());
  jam.SeekFirst(0);
  EXPECT_FALSE(jam.SeekFound());
  jam.CloseBase();
  EXPECT_TRUE(jam.BaseExists(base));
  const std::string jhr = jamfix::ReadFile(base + ".JHR");
  ASSERT_EQ(kJamBaseHdrSize, jhr.size());
  JamBaseHeader h;
  DecodeJamBaseHeader(reinterpret_cast<const unsigned char*>(jhr.data()), jhr.size(), h);
  EXPECT_EQ(0, std::memcmp("JAM", h.Signature.data(), 4));
  EXPECT_EQ(1, h.BaseMsgNum);
  EXPECT_EQ(0xFFFFFFFFu, h.PasswordCRC);
  EXPECT_EQ(0, h.ActiveMsgs);
  EXPECT_EQ(0u, fs::file_size(base + ".JDX"));
}

TEST_F(JamWriteTest, StoredMessageReadsBack) {
  const std::string base = dir / "area";
  JamBase jam;
  ASSERT_TRUE(jam.CreateBase(base));
  // In the CHRS line the literal is split after \x01 because C is a hex digit and would otherwise
  // become part of the escape.
  StoreOne(jam, "Ivan",
           {"\x01MSGID: 2:5020/1 12345678", "\x01REPLY: 2:5020/2 87654321", "\x01INTL 2:5020/2 2:5020/1",
            "\x01" "CHRS: CP866 2", "Hello world", "", "SEEN-BY: 5020/1 2", "\x01PATH: 5020/1"},
           attrFileAttach);
  EXPECT_EQ(1, jam.GetMsgNum()) << "the new message is number 1";
  StoreOne(jam, "Olga", {"Second"});
  EXPECT_EQ(2, jam.GetMsgNum());
  jam.CloseBase();

  ASSERT_TRUE(jam.OpenBase(base));
  EXPECT_EQ(2, jam.GetMsgCount());
  EXPECT_EQ(2, jam.BaseHeader().ModCounter);
  jam.SeekFirst(0);
  ASSERT_TRUE(jam.OpenMsg());
  EXPECT_EQ("Ivan", jam.GetFrom());
  EXPECT_EQ("All", jam.GetTo());
  EXPECT_EQ("Subject of Ivan", jam.GetSubj()) << "ENCLOSEDFILE holds the same subject";
  EXPECT_TRUE(jam.IsAttr(attrFileAttach));
  EXPECT_TRUE(jam.IsAttr(attrTypeEcho));
  EXPECT_FALSE(jam.IsAttr(attrTypeNet));
  // The CRC covers the text after "MSGID: ", without the 01h byte and the keyword.
  EXPECT_EQ(NameCrc("2:5020/1 12345678"), jam.MsgHeader().MSGIDcrc);
  EXPECT_EQ(NameCrc("2:5020/2 87654321"), jam.MsgHeader().REPLYcrc);
  EXPECT_EQ(1, jam.MsgHeader().MsgNum);
  // The INTL line is not stored; the addresses went into subfields.
  EXPECT_EQ(std::string("\x01MSGID: 2:5020/1 12345678\r\x01REPLY: 2:5020/2 87654321\r"
                        "\x01" "CHRS: CP866 2\rHello world\r\rSEEN-BY: 5020/1 2\r\x01PATH: 5020/1\r"),
            Text(jam));
  std::vector<std::pair<uint16_t, std::string>> subs;
  uint16_t id;
  std::string t;
  for (int i = 1; jam.GetSubfield(i, id, t); ++i) subs.push_back({id, t});
  ASSERT_GE(subs.size(), 4u);
  EXPECT_EQ(std::make_pair(jsfSenderName, std::string("Ivan")), subs[0]);
  EXPECT_EQ(std::make_pair(jsfOAddress, std::string("2:5020/1.0")), subs[1]);
  // INTL names the destination first, so 2:5020/2 becomes the destination address, with the absent
  // point written as .0.
  EXPECT_EQ(std::make_pair(jsfDAddress, std::string("2:5020/2.0")), subs[3]) << "from INTL";
  jam.SeekNext();
  ASSERT_TRUE(jam.OpenMsg());
  EXPECT_EQ("Second\r", Text(jam));
  ASSERT_TRUE(jam.GetSubfield(4, id, t));
  EXPECT_EQ(jsfDAddress, id);
  EXPECT_EQ("0:0/0.0", t) << "no destination: the origin stands in";
  jam.CloseBase();

  const std::string jdx = jamfix::ReadFile(base + ".JDX");
  // Two messages at 8 bytes an index entry give 16. The recipient's CRC is the first four bytes of
  // an entry, low byte first.
  ASSERT_EQ(16u, jdx.size());
  EXPECT_EQ(NameCrc("All"), GetU32LE(reinterpret_cast<const unsigned char*>(jdx.data())));
}

TEST_F(JamWriteTest, DeleteFreesTheEntryAndRewriteChangesTheHeaderInPlace) {
  const std::string base = dir / "area";
  JamBase jam;
  ASSERT_TRUE(jam.CreateBase(base));
  StoreOne(jam, "A", {"one"});
  StoreOne(jam, "B", {"two"});
  StoreOne(jam, "C", {"three"});
  jam.CloseBase();

  ASSERT_TRUE(jam.OpenBase(base));
  jam.SeekFirst(2);
  ASSERT_TRUE(jam.DeleteMsg());
  jam.SeekNext();
  EXPECT_EQ(3, jam.GetMsgNum()) << "the walk goes on after the deleted message";
  ASSERT_TRUE(jam.OpenMsg());
  const auto size = fs::file_size(base + ".JHR");
  jam.SetAttr(attrReceived, true);
  ASSERT_TRUE(jam.RewriteHeader());
  jam.CloseMsg();
  jam.SetMsgNum(0);
  EXPECT_FALSE(jam.DeleteMsg()) << "no current message, nothing deleted";
  jam.CloseBase();
  // A header rewritten in place leaves the size as it was; one appended at the end would have made
  // .JHR grow.
  EXPECT_EQ(size, fs::file_size(base + ".JHR"));

  ASSERT_TRUE(jam.OpenBase(base));
  EXPECT_EQ(2, jam.GetMsgCount());
  std::vector<int32_t> nums;
  for (jam.SeekFirst(0); jam.SeekFound(); jam.SeekNext()) nums.push_back(jam.GetMsgNum());
  // Message 3 keeps its number after 2 is deleted; nothing is renumbered.
  EXPECT_EQ(std::vector<int32_t>({1, 3}), nums);
  jam.SeekFirst(3);
  ASSERT_TRUE(jam.OpenMsg());
  EXPECT_TRUE(jam.IsAttr(attrReceived));
  EXPECT_EQ("C", jam.GetFrom());
}

}  // namespace
