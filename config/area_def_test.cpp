/*
 * Checks that tag lookup is exact and returns the earliest duplicate, and that a new area starts
 * with only its tag set.
 */
#include "config/area_def.h"

#include <gtest/gtest.h>

namespace {

TEST(AreaList, FindByTagIsExactAndReturnsTheFirstOfEqualTags) {
  AreaList list;
  EXPECT_EQ(list.FindByTag("RU.FIDO"), nullptr);

  auto first = std::make_unique<AreaDef>("RU.FIDO");
  // Taken before the move, which leaves the unique_ptr null.
  AreaDef* firstPtr = first.get();
  list.Append(std::move(first));
  list.Append(std::make_unique<AreaDef>("RU.FIDO"));
  list.Append(std::make_unique<AreaDef>("SU.GENERAL"));

  // ASSERT ends the test on a wrong count, so At(2) below can't index past the vector.
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.FindByTag("RU.FIDO"), firstPtr);
  EXPECT_EQ(list.FindByTag("SU.GENERAL"), list.At(2));
  EXPECT_EQ(list.FindByTag("ru.fido"), nullptr);
  EXPECT_EQ(list.FindByTag("RU.FID"), nullptr);
  EXPECT_EQ(list.FindByTag(""), nullptr);
  EXPECT_TRUE(list.Contains(list.At(1)));
}

TEST(AreaDef, NewAreaHasOnlyItsTag) {
  AreaDef area("RU.FIDO");
  EXPECT_EQ(area.Tag, "RU.FIDO");
  EXPECT_TRUE(area.BasePath.empty());
  EXPECT_TRUE(area.OutFile.empty());
  EXPECT_FALSE(area.UseDataFile || area.ByDays || area.ByTime);
  // A bitwise OR is zero only when all its operands are.
  EXPECT_EQ(area.DaysToStat | area.ByFrom | area.ByTo | area.BySubjects | area.BySize, 0);
}

}  // namespace
