/*
 * Checks how log categories are created, which level applies to them, and how they are listed. A
 * category has a local level and a switch that makes it follow the global level, and the level in
 * force depends on both. The tests take their names from FreshName and compare indices with a
 * count taken beforehand, so they do not depend on which categories exist already.
 */
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "LogTestSupport.h"

namespace logtest {
namespace {

using Level = KVT::ILogCategorised;

std::vector<std::string> Names(const VVectorStd<VStringStd>& names) {
  std::vector<std::string> result;
  for (std::size_t i = 0; i < names.Size(); ++i) result.emplace_back(names[i].CString());
  return result;
}

// memcmp compares bytes as unsigned values, so \xC3 sorts after all ASCII letters even where char
// is signed. When one name is a prefix of the other, the shorter comes first: "a" before "ab".
bool ByteWiseLess(const std::string& a, const std::string& b) {
  const int order = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
  return order < 0 || (order == 0 && a.size() < b.size());
}

class CategoryTest : public LogTest {};

TEST_F(CategoryTest, FreshCategoryFollowsTheProcessWideLevel) {
  const std::string name = FreshName("Fresh");
  const ICategory& fresh = log.Category(name);
  EXPECT_EQ(fresh.Name(), name);
  EXPECT_EQ(fresh.LocalLevel(), Level::Default);
  EXPECT_TRUE(log.UsingGlobalLogLevel(name));
  EXPECT_EQ(fresh.ActualLevel(), Level::Default);
  EXPECT_EQ(log.HasCategory(name), &fresh);
  // Looking up a known name gives the same object, so references to a category can be kept and
  // show later level changes.
  EXPECT_EQ(&log.Category(name), &fresh);

  log.SetGlobalLogLevel(Level::Debug);
  EXPECT_EQ(log.GlobalLogLevel(), Level::Debug);
  EXPECT_EQ(fresh.ActualLevel(), Level::Debug);
  EXPECT_EQ(fresh.LocalLevel(), Level::Default);
}

TEST_F(CategoryTest, LocalLevelCountsOnlyOnceTheCategoryStopsFollowingTheGlobalLevel) {
  const std::string name = FreshName("Local");
  // Setting a level creates the category but leaves it following the global level, so the stored
  // Debug has no effect yet.
  log.SetLogLevel(name, Level::Debug);
  const ICategory& local = log.Category(name);
  EXPECT_TRUE(log.UsingGlobalLogLevel(name));
  EXPECT_EQ(local.ActualLevel(), Level::Default);
  // Starts at a value other than the expected one, so that Debug can only have been written by the
  // call.
  ELogLevel stored = Level::Always;
  ASSERT_TRUE(log.LogLevel(name, stored));
  EXPECT_EQ(stored, Level::Debug);

  log.UseGlobalLogLevel(name, false);
  EXPECT_FALSE(log.UsingGlobalLogLevel(name));
  EXPECT_EQ(local.ActualLevel(), Level::Debug);
  log.SetGlobalLogLevel(Level::Error);
  EXPECT_EQ(local.ActualLevel(), Level::Debug);

  // Following the global level again hides the local level without erasing it: Error applies while
  // Debug stays stored.
  log.UseGlobalLogLevel(name, true);
  EXPECT_EQ(local.ActualLevel(), Level::Error);
  EXPECT_EQ(local.LocalLevel(), Level::Debug);
}

TEST_F(CategoryTest, LookupsNeverAddButSettersDo) {
  const std::string never = FreshName("Never");
  const std::string addedByUse = FreshName("AddedByUse");
  const std::string addedBySet = FreshName("AddedBySet");
  EXPECT_EQ(log.HasCategory(never), nullptr);
  EXPECT_FALSE(log.UsingGlobalLogLevel(never));
  // A recognisable value, to show that a failed lookup leaves the output argument alone.
  auto untouched = static_cast<ELogLevel>(77);
  EXPECT_FALSE(log.LogLevel(never, untouched));
  EXPECT_EQ(untouched, 77);
  // Asked again after the queries above, since any of them could have added the name as a side
  // effect.
  EXPECT_EQ(log.HasCategory(never), nullptr);
  VVectorStd<VStringStd> names;
  log.CategoryNames(names);
  const std::vector<std::string> listed = Names(names);
  EXPECT_EQ(std::count(listed.begin(), listed.end(), never), 0);

  log.Category(never);
  EXPECT_TRUE(log.UsingGlobalLogLevel(never));

  log.UseGlobalLogLevel(addedByUse, false);
  ASSERT_NE(log.HasCategory(addedByUse), nullptr);
  EXPECT_FALSE(log.UsingGlobalLogLevel(addedByUse));
  EXPECT_EQ(log.HasCategory(addedByUse)->LocalLevel(), Level::Default);

  log.SetLogLevel(addedBySet, Level::Warn);
  ASSERT_NE(log.HasCategory(addedBySet), nullptr);
  EXPECT_TRUE(log.UsingGlobalLogLevel(addedBySet));
  EXPECT_EQ(log.HasCategory(addedBySet)->LocalLevel(), Level::Warn);
}

TEST_F(CategoryTest, IndicesFollowCreationOrderAndNamesFollowByteOrder) {
  VVectorStd<VStringStd> names;
  // Must be gone after the calls below, which shows that CategoryNames replaces the contents of
  // the vector and does not append.
  names.PushBack(VStringStd("stale entry"));
  // Indices count up from 0 without gaps, so the number of categories is also the index of the
  // next new one.
  const int before = static_cast<int>(log.CategoryNames(names));

  const std::string order = FreshName("order") + ".";
  const ICategory& b = log.Category(order + "b");
  const ICategory& a = log.Category(order + "a");
  // Looking up an existing name must not use up an index, or the ones checked below would shift by
  // one.
  EXPECT_EQ(&log.Category(order + "b"), &b);
  const ICategory& upper = log.Category(order + "B");
  const ICategory& prefixed = log.Category(order + "ab");
  const ICategory& high = log.Category(order + "\xC3\xA9");
  EXPECT_EQ(b.Index(), before);
  EXPECT_EQ(a.Index(), before + 1);
  EXPECT_EQ(upper.Index(), before + 2);
  EXPECT_EQ(prefixed.Index(), before + 3);
  EXPECT_EQ(high.Index(), before + 4);

  const std::size_t count = log.CategoryNames(names);
  const std::vector<std::string> listed = Names(names);
  ASSERT_EQ(count, listed.size());
  EXPECT_EQ(static_cast<int>(count), before + 5);
  EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end(), ByteWiseLess));
  // In a sorted list equal names are neighbours, so finding no adjacent pair means there are no
  // duplicates.
  EXPECT_EQ(std::adjacent_find(listed.begin(), listed.end()), listed.end());
  EXPECT_EQ(std::count(listed.begin(), listed.end(), "stale entry"), 0);

  std::vector<std::string> ours;
  std::copy_if(listed.begin(), listed.end(), std::back_inserter(ours),
               [&](const std::string& name) { return name.rfind(order, 0) == 0; });
  // The order by first differing byte is B (0x42), a (0x61), ab, b (0x62), then 0xC3, unlike the
  // creation order b, a, B, ab.
  EXPECT_EQ(ours, (std::vector<std::string>{order + "B", order + "a", order + "ab", order + "b", order + "\xC3\xA9"}));
}

}  // namespace
}  // namespace logtest
