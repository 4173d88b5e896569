/*
 * Checks that VStringStd keeps its own copy of a text, with null read as empty, and that
 * VVectorStd::Assign replaces the contents even when the source lies inside the vector.
 */
#include <gtest/gtest.h>
#include <vstd/VStringStd.h>
#include <vstd/VVectorStd.h>

#include <string>
#include <utility>

namespace {

TEST(VStringStd, SetStringCopiesTheTextAndNullGivesEmpty) {
  std::string source = "hello";
  VStringStd text;
  EXPECT_STREQ(text.CString(), "");
  text.SetString(source.c_str());
  // Changes the source after the call; a string that had kept only the pointer would now read
  // "jello".
  source[0] = 'j';
  EXPECT_STREQ(text.CString(), "hello");
  EXPECT_EQ(text.Length(), 5u);

  VStringStd copy(text);
  // Clearing the original must leave the copy's text untouched.
  text.SetString(nullptr);
  EXPECT_STREQ(text.CString(), "");
  EXPECT_STREQ(copy.CString(), "hello");
  EXPECT_EQ(VStringStd(nullptr), VStringStd());
}

TEST(VVectorStd, AssignReplacesTheWholeContents) {
  const VStringStd elements[] = {VStringStd("a"), VStringStd("b"), VStringStd("c")};
  VVectorStd<VStringStd> vector;
  vector.PushBack(VStringStd("old"));

  vector.Assign(elements, 3);
  ASSERT_EQ(vector.Size(), 3u);
  EXPECT_STREQ(vector[0].CString(), "a");
  EXPECT_STREQ(vector[2].CString(), "c");

  // From its own elements: the source must survive the replacement.
  vector.Assign(&vector[1], 2);
  ASSERT_EQ(vector.Size(), 2u);
  EXPECT_STREQ(vector[0].CString(), "b");
  EXPECT_STREQ(vector[1].CString(), "c");

  VVectorStd<VStringStd> moved(std::move(vector));
  EXPECT_EQ(moved.Size(), 2u);

  // A null source is given with a count of 0, which empties the vector.
  moved.Assign(nullptr, 0);
  EXPECT_EQ(moved.Size(), 0u);
}

}  // namespace
