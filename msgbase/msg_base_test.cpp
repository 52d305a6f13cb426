// Base kinds from a base path text, the create/open/close routines, the shared
// seeking and the mail type flags.
#include "msgbase/base_factory.h"
#include "msgbase/msg_base.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// The kind letter counts in either case and is cut from the path. A text whose first character
// names no kind comes back whole with None, so "Hc:\hudson" keeps its H.
TEST(MsgBaseRoutines, SplitBasePath) {
  const struct {
    std::string text;
    BaseKind kind;
    std::string path;
  } cases[] = {
      {"Sc:\\mail\\area", BaseKind::Squish, "c:\\mail\\area"},
      {"sX", BaseKind::Squish, "X"},
      {"jc:\\mail\\area", BaseKind::Jam, "c:\\mail\\area"},
      {"J/x", BaseKind::Jam, "/x"},
      {"*c:\\netmail", BaseKind::FidoMsg, "c:\\netmail"},
      {"Mc:\\netmail", BaseKind::FidoMsg, "c:\\netmail"},
      {"fc:\\netmail", BaseKind::FidoMsg, "c:\\netmail"},
      {"m", BaseKind::FidoMsg, ""},
      {"Hc:\\hudson", BaseKind::None, "Hc:\\hudson"},
      {"", BaseKind::None, ""},
  };
  for (const auto& c : cases) {
    // Both outputs start with leftover values, so the rows expecting None or an empty path show
    // that they are overwritten even when no kind is recognised.
    BaseKind kind = BaseKind::Jam;
    std::string path = "stale";
    SplitBasePath(c.text, kind, path);
    EXPECT_EQ(kind, c.kind) << c.text;
    EXPECT_EQ(path, c.path) << c.text;
  }
}

TEST(MsgBaseRoutines, NewOpenCloseDispose) {
  RegisterStreamFactories();
  std::unique_ptr<MsgBase> base;
  EXPECT_FALSE(NewMsgBase("", base));
  EXPECT_EQ(base, nullptr);
  EXPECT_FALSE(NewMsgBase("Hc:\\hudson", base));
  EXPECT_EQ(base, nullptr);
  // Creating a base only picks its kind and does not need the directory to exist; the path matters
  // once the base is opened.
  ASSERT_TRUE(NewMsgBase("M/no/such/dir", base));
  ASSERT_NE(base, nullptr);
  EXPECT_FALSE(base->IsOpen());
  EXPECT_EQ(base->GetMsgNum(), 0);
  EXPECT_TRUE(DisposeMsgBase(base));
  EXPECT_EQ(base, nullptr);
  // Disposing has reset the pointer to null, and both routines answer false for a null base.
  EXPECT_FALSE(DisposeMsgBase(base));
  EXPECT_FALSE(CloseMsgBase(base));
  // A base that does not open is disposed again.
  EXPECT_FALSE(OpenMsgBase("M/no/such/dir/anywhere", base));
  EXPECT_EQ(base, nullptr);
  EXPECT_FALSE(OpenMsgBase("H/x", base));
}

// A base whose numbers are a fixed set, to drive the shared seeking.
class NumberedBase : public StreamMsg {
 public:
  // With a null stream there is no text, and the operations not overridden here stop with a
  // run-time error, so seeking has to manage with MsgExists and GetHighMsgNum.
  explicit NumberedBase(std::set<int32_t> nums) : StreamMsg(nullptr), nums_(std::move(nums)) {}
  bool MsgExists(int32_t Num) override {
    ++probes;
    return nums_.count(Num) != 0;
  }
  int32_t GetHighMsgNum() override { return nums_.empty() ? 0 : *nums_.rbegin(); }
  int probes = 0;

 private:
  std::set<int32_t> nums_;
};

TEST(MsgBaseSeek, WalksUpAndDownThroughGaps) {
  NumberedBase b({1, 2, 5});
  const struct {
    // A landing of 0 means nothing was found: 3 falls in the gap and moves up to 5, while 6 lies
    // above the highest number.
    int32_t start, lands;
  } starts[] = {{-5, 1}, {0, 1}, {1, 1}, {2, 2}, {3, 5}, {5, 5}, {6, 0}};
  for (const auto& s : starts) {
    b.SeekFirst(s.start);
    EXPECT_EQ(b.GetMsgNum(), s.lands) << s.start;
    EXPECT_EQ(b.SeekFound(), s.lands != 0) << s.start;
  }
  b.SeekFirst(3);
  b.SeekNext();
  EXPECT_EQ(b.GetMsgNum(), 0);
  b.SeekFirst(5);
  b.SeekPrior();
  EXPECT_EQ(b.GetMsgNum(), 2);
  b.SeekPrior();
  b.SeekPrior();
  EXPECT_EQ(b.GetMsgNum(), 0);
  // A negative start does not probe its way up from below zero.
  b.probes = 0;
  b.SeekFirst(-2000000000);
  EXPECT_EQ(b.GetMsgNum(), 1);
  // The start is raised to 1 before the first probe, and message 1 exists, so one probe is enough.
  EXPECT_EQ(b.probes, 1);
}

TEST(MsgBaseSeek, EmptyBaseAndTopOfRange) {
  NumberedBase empty({});
  empty.SeekFirst(0);
  EXPECT_FALSE(empty.SeekFound());
  NumberedBase top({2147483647});
  top.SeekFirst(2147483647);
  EXPECT_EQ(top.GetMsgNum(), 2147483647);
  // Adding one to the largest int32_t would overflow, so the walk has to end at 0 without stepping
  // past it.
  top.SeekNext();
  EXPECT_EQ(top.GetMsgNum(), 0);
}

TEST(MsgBaseFlags, MailType) {
  NumberedBase b({});
  b.SetMailType(1);
  EXPECT_TRUE(b.TestFlag(2));
  EXPECT_FALSE(b.TestFlag(1));
  EXPECT_FALSE(b.TestFlag(4));
  // TestFlag wants every bit of its mask: 3 fails while only bit 2 is set, and passes once bit 1
  // joins it.
  EXPECT_FALSE(b.TestFlag(3));
  b.SetFlag(1, true);
  EXPECT_TRUE(b.TestFlag(3));
  // Type 2 sets bit 4 and clears the other type bits, including bit 1 that SetFlag had set
  // separately.
  b.SetMailType(2);
  EXPECT_TRUE(b.TestFlag(4));
  EXPECT_FALSE(b.TestFlag(1));
  EXPECT_FALSE(b.TestFlag(2));
}

}  // namespace
