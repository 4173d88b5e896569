// Regions resolved to rectangles: a table of small layouts, one per rule of
// the attachments, and the device panel's own two tables.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "fbsdk/fbsdk.h"
#include "fbsdk/host/panel_view.h"
#include "sdk_test_support.h"

using namespace ORSDK2015;
using host::PanelRect;

namespace {

// One coordinate of a region: the offset is added to a measure of the relative region, scaled by
// the multiplier. An offset of 3 on a third of a width of 200 makes 69.67, which the table expects
// as 70, so results round to the nearest unit. The default multiplier lets a row leave it out.
struct Cell {
  int offset;
  FBAttachType type;
  const char* relative;
  float multiplier = 1.0f;
};

// The cells x and y place the near edges. What w and h mean depends on their type: unattached, or
// attached to a width or height, they are a size; attached to a side or centre, they place the far
// edge, and the size is what lies between the two edges.
struct RegionRow {
  const char* name;
  Cell x, y, w, h;
};

// Spreads a row over the long argument list of AddRegion, giving the row's name for both leading
// arguments. The result is handed back so that a test can stop at the first row that is refused.
bool Add(FBLayout& layout, const RegionRow& row) {
  const Cell& x = row.x;
  const Cell& y = row.y;
  const Cell& w = row.w;
  const Cell& h = row.h;
  return layout.AddRegion(row.name, row.name, x.offset, x.type, x.relative, x.multiplier, y.offset, y.type, y.relative,
                          y.multiplier, w.offset, w.type, w.relative, w.multiplier, h.offset, h.type, h.relative,
                          h.multiplier);
}

// Indexes the solved regions by path, so a region of a nested layout is found as "Inner/Corner".
// Should two regions share a path, the later one would replace the earlier.
std::map<std::string, PanelRect> RectsByPath(const host::PanelView& view) {
  std::map<std::string, PanelRect> rects;
  for (const auto& region : view.regions) rects[region.path] = region.rect;
  return rects;
}

// Used in failure messages, so that a wrong rectangle shows as x, y, width and height.
std::string Describe(const PanelRect& rect) {
  return "(" + std::to_string(rect.x) + ", " + std::to_string(rect.y) + ", " + std::to_string(rect.width) + ", " +
         std::to_string(rect.height) + ")";
}

// An unattached cell has no reference, so its offset is the coordinate or size itself and the
// relative name stays null.
constexpr Cell kNone10{10, kFBAttachNone, nullptr};
constexpr Cell kNone20{20, kFBAttachNone, nullptr};

// One layout with the rectangles it must resolve to. Regions are added in the order of the vector,
// which matters for the case that refers to a region added later.
struct SolverCase {
  const char* what;
  std::vector<RegionRow> regions;
  std::map<std::string, PanelRect> expected;  // in a parent of 200 x 100
  // Number of problems the view must report; a case that leaves it out demands none.
  std::size_t problems = 0;
};

// In the sibling case A ends at x 60, so B starts at 60 + 4 = 64 and ends at 114. C starts at 10
// with its right side on B's, hence the width 104. In the centre case A is 50 wide around 100 and
// starts at 75. B is centred on 100 too and ends at A's right side, 125; half its width is
// therefore 25, giving x 75 and width 50. Its height runs from y 10 to the parent's middle at 50,
// which makes 40.
const std::vector<SolverCase> kCases = {
    {"nothing attached: the offsets alone",
     {{"A", {10, kFBAttachNone, nullptr}, kNone20, {30, kFBAttachNone, nullptr}, {40, kFBAttachNone, nullptr}}},
     {{"A", {10, 20, 30, 40}}}},
    {"the parent's sides; W and H place the far edge",
     {{"A", {5, kFBAttachLeft, ""}, {5, kFBAttachTop, ""}, {-5, kFBAttachRight, ""}, {-5, kFBAttachBottom, ""}}},
     {{"A", {5, 5, 190, 90}}}},
    {"beside and below a sibling, with its width and height",
     {{"A", kNone10, kNone10, {50, kFBAttachNone, nullptr}, kNone20},
      {"B", {4, kFBAttachRight, "A"}, {0, kFBAttachTop, "A"}, {0, kFBAttachWidth, "A"}, {0, kFBAttachHeight, "A"}},
      {"C", {0, kFBAttachLeft, "A"}, {3, kFBAttachBottom, "A"}, {0, kFBAttachRight, "B"}, kNone10}},
     {{"A", {10, 10, 50, 20}}, {"B", {64, 10, 50, 20}}, {"C", {10, 33, 104, 10}}}},
    {"multipliers scale the reference; attached to nothing they do nothing",
     {{"A",
       {0, kFBAttachRight, "", 0.5f},
       {0, kFBAttachBottom, "", 0.25f},
       {0, kFBAttachWidth, "", 0.5f},
       {0, kFBAttachHeight, "", 2.0f}},
      {"B", kNone10, kNone10, {250, kFBAttachNone, nullptr, 2.0f}, {3, kFBAttachWidth, "", 1.0f / 3.0f}}},
     {{"A", {100, 25, 100, 200}}, {"B", {10, 10, 250, 70}}}},
    {"empty, null and unknown relative names all mean the parent",
     {{"A",
       {5, kFBAttachLeft, "StandardParams"},
       {7, kFBAttachTop, "StandardParams"},
       {0, kFBAttachRight, ""},
       {0, kFBAttachBottom, nullptr}}},
     {{"A", {5, 7, 195, 93}}}},
    {"centre: centred on it, or the far edge on it",
     {{"A", {0, kFBAttachCenter, ""}, {0, kFBAttachCenter, ""}, {50, kFBAttachNone, nullptr}, kNone20},
      {"B", {0, kFBAttachCenter, "A"}, {10, kFBAttachTop, ""}, {0, kFBAttachRight, "A"}, {0, kFBAttachCenter, ""}}},
     {{"A", {75, 40, 50, 20}}, {"B", {75, 10, 50, 40}}}},
    {"a far edge before the near edge gives size 0",
     {{"A",
       {50, kFBAttachNone, nullptr},
       {60, kFBAttachNone, nullptr},
       {0, kFBAttachLeft, ""},
       {-70, kFBAttachBottom, ""}}},
     {{"A", {50, 60, 0, 0}}}},
    {"a region may refer to one added after it",
     {{"B", {4, kFBAttachRight, "A"}, {0, kFBAttachTop, "A"}, kNone10, kNone10},
      {"A", kNone10, kNone20, kNone20, kNone20}},
     {{"B", {34, 20, 10, 10}}, {"A", {10, 20, 20, 20}}}},
    {"a cycle, and a region on itself, are broken against the parent",
     {{"A", {4, kFBAttachLeft, "B"}, kNone10, kNone10, kNone10},
      {"B", {6, kFBAttachLeft, "A"}, kNone10, kNone10, kNone10},
      {"C", {3, kFBAttachRight, "C"}, kNone10, {5, kFBAttachWidth, "B"}, kNone10},
      {"D", {1, kFBAttachRight, "B"}, kNone10, kNone10, kNone10}},
     {{"A", {4, 10, 10, 10}}, {"B", {10, 10, 10, 10}}, {"C", {203, 10, 15, 10}}, {"D", {21, 10, 10, 10}}},
     2},
};

using LayoutSolver = sdk_test::HostTest;

// Solves each case in a layout of its own, so no region of one case can serve as a reference in
// the next. The trace names the case in any failure, since region names such as A recur across the
// table.
TEST_F(LayoutSolver, ResolvesEachKindOfAttachment) {
  for (const SolverCase& test : kCases) {
    SCOPED_TRACE(test.what);
    FBLayout layout;
    for (const RegionRow& row : test.regions) ASSERT_TRUE(Add(layout, row)) << row.name;
    // The parent size must stay 200 x 100, because the expected rectangles are worked out from it.
    // Half of its width puts A at x 100 in the multiplier case, for example.
    const host::PanelView view = host::ViewPanel(layout, 200, 100);
    const auto rects = RectsByPath(view);
    for (const auto& [name, rect] : test.expected) {
      // Checked first because at() throws for an absent key, which would end the test without
      // naming the region.
      ASSERT_TRUE(rects.count(name)) << name;
      EXPECT_EQ(rects.at(name), rect) << name << " is " << Describe(rects.at(name)) << ", expected " << Describe(rect);
    }
    // The cycle case expects 2: one for A and B referring to each other, one for C referring to
    // itself. Taking the parent instead gives A x 0 + 4 = 4, then B 4 + 6 = 10 and C 200 + 3 =
    // 203. D only hangs on the cycle and resolves normally at 20 + 1 = 21, without a report of its
    // own.
    EXPECT_EQ(view.problems.size(), test.problems);
    for (const std::string& problem : view.problems) EXPECT_NE(problem.find("cycle"), std::string::npos) << problem;
  }
}

// Covers two things the table cannot: a layout inside a region of another, and references far
// beyond the range of int.
TEST_F(LayoutSolver, NestedLayoutsResolveInsideTheirRegionAndExtremeValuesStayBounded) {
  FBLayout outer;
  FBLayout inner;
  ASSERT_TRUE(Add(outer, {"Inner",
                          {20, kFBAttachNone, nullptr},
                          {30, kFBAttachNone, nullptr},
                          {-20, kFBAttachRight, ""},
                          {-10, kFBAttachBottom, ""}}));
  // The inner layout gets its regions only after it is attached, and they still show in the view.
  // The outer layout therefore works on this very object and not on a snapshot of it.
  ASSERT_TRUE(outer.SetControl("Inner", inner));
  ASSERT_TRUE(Add(inner, {"Corner", {-10, kFBAttachRight, ""}, {-10, kFBAttachBottom, ""}, kNone10, kNone10}));
  ASSERT_TRUE(
      Add(inner, {"Huge", {0, kFBAttachRight, "", 1e30f}, kNone10, {2000000000, kFBAttachWidth, "", 1e30f}, kNone10}));

  const host::PanelView view = host::ViewPanel(outer, 200, 100);
  const auto rects = RectsByPath(view);
  // The right side is 200 - 20 = 180 and the bottom 100 - 10 = 90, so from (20, 30) the region
  // measures 160 x 60.
  EXPECT_EQ(rects.at("Inner"), (PanelRect{20, 30, 160, 60}));
  // Within the 160 x 60 region the corner lies at (150, 50). The view reports positions in the
  // outermost panel, so the region's origin (20, 30) is added.
  EXPECT_EQ(rects.at("Inner/Corner"), (PanelRect{170, 80, 10, 10})) << "inner coordinates start at the region";
  const PanelRect huge = rects.at("Inner/Huge");
  // A multiplier of 1e30 cannot give an exact int, so the test asks only that the position stays
  // large and does not wrap round to a negative or small one.
  EXPECT_GT(huge.x, 1'000'000);
  // The sum is made in long long, as adding two large ints could overflow in the check itself.
  // Position and width must be bounded together, so that code working out the right side in int
  // stays in range.
  EXPECT_LT(static_cast<long long>(huge.x) + huge.width, 1LL << 31) << "no overflow";
}

// The device panel: exactly its two tables of regions, in a device view of
// 400 x 300.
TEST_F(LayoutSolver, TheDevicePanelTablesGiveTheDescribedRows) {
  FBDeviceLayout panel(nullptr);
  FBTabPanel tabs;
  FBLayout dataStream;
  constexpr Cell kNone100{100, kFBAttachNone, nullptr};
  constexpr Cell kNone150{150, kFBAttachNone, nullptr};
  constexpr Cell kNone18{18, kFBAttachNone, nullptr};
  // Heights are borrowed from row to row. Each chain ends at one of the two network labels with a
  // fixed height of 18, which is why all the inner rows come out 18 high.
  const auto heightOf = [](const char* region) { return Cell{0, kFBAttachHeight, region}; };
  // In 400 x 300 the tab strip spans x 5 to 400 and y 0 to 25. The main region starts 5 further in
  // and 5 below it, at (10, 30), and ends at 395 and 295, which gives 385 x 265.
  const std::vector<RegionRow> outerRows = {
      {"TabPanel",
       {5, kFBAttachLeft, "StandardParams"},
       {0, kFBAttachTop, "StandardParams"},
       {0, kFBAttachRight, ""},
       {25, kFBAttachNone, nullptr}},
      {"MainLayout",
       {5, kFBAttachLeft, "TabPanel"},
       {5, kFBAttachBottom, "TabPanel"},
       {-5, kFBAttachRight, "TabPanel"},
       {-5, kFBAttachBottom, ""}},
  };
  // Rows hang on the one above, so a change to one gap moves all that follows. From the pause
  // button at y 181 the reset button lies at 181 + 18 + 9 = 208, and the version line at 208 + 18
  // + 18 = 244. The multiplier 2 on two of the widths has no effect, as those cells are unattached
  // and stay 250.
  const std::vector<RegionRow> innerRows = {
      {"LabelNetworkAddress", {4, kFBAttachLeft, ""}, {4, kFBAttachTop, ""}, kNone100, kNone18},
      {"EditNetworkAddress",
       {4, kFBAttachRight, "LabelNetworkAddress"},
       {0, kFBAttachTop, "LabelNetworkAddress"},
       kNone150,
       heightOf("LabelNetworkAddress")},
      {"LabelNetworkPort", {4, kFBAttachLeft, ""}, {4, kFBAttachBottom, "LabelNetworkAddress"}, kNone100, kNone18},
      {"EditNetworkPort",
       {4, kFBAttachRight, "LabelNetworkPort"},
       {0, kFBAttachTop, "LabelNetworkPort"},
       kNone150,
       heightOf("LabelNetworkPort")},
      {"mLabelAxisMapping",
       {4, kFBAttachLeft, ""},
       {4, kFBAttachBottom, "LabelNetworkPort"},
       kNone100,
       heightOf("LabelNetworkAddress")},
      {"mListAxisMapping",
       {4, kFBAttachRight, "mLabelAxisMapping"},
       {0, kFBAttachTop, "mLabelAxisMapping"},
       kNone150,
       heightOf("mLabelAxisMapping")},
      {"ButtonEnableBones",
       {4, kFBAttachLeft, ""},
       {4, kFBAttachBottom, "mLabelAxisMapping"},
       kNone100,
       heightOf("mListAxisMapping")},
      {"ButtonEnableMarkers",
       {0, kFBAttachLeft, "EditNetworkPort"},
       {0, kFBAttachTop, "ButtonEnableBones"},
       kNone150,
       heightOf("ButtonEnableBones")},
      {"ButtonEnableUnlabeledMarkers",
       {4, kFBAttachLeft, ""},
       {4, kFBAttachBottom, "ButtonEnableBones"},
       {250, kFBAttachNone, nullptr, 2.0f},
       heightOf("ButtonEnableBones")},
      {"LabelUnlabeledMarkerCount",
       {25, kFBAttachLeft, ""},
       {4, kFBAttachBottom, "ButtonEnableUnlabeledMarkers"},
       kNone100,
       heightOf("ButtonEnableUnlabeledMarkers")},
      {"EditUnlabeledMarkerCount",
       {0, kFBAttachLeft, "ButtonEnableMarkers"},
       {0, kFBAttachTop, "LabelUnlabeledMarkerCount"},
       kNone150,
       heightOf("LabelUnlabeledMarkerCount")},
      {"ButtonEnableStripCharName",
       {4, kFBAttachLeft, ""},
       {4, kFBAttachBottom, "LabelUnlabeledMarkerCount"},
       {250, kFBAttachNone, nullptr},
       heightOf("LabelUnlabeledMarkerCount")},
      {"ButtonEnableTimecode",
       {4, kFBAttachLeft, ""},
       {0, kFBAttachBottom, "ButtonEnableStripCharName"},
       kNone150,
       heightOf("ButtonEnableStripCharName")},
      {"ButtonPause",
       {4, kFBAttachLeft, ""},
       {9, kFBAttachBottom, "ButtonEnableTimecode"},
       {253, kFBAttachNone, nullptr},
       heightOf("ButtonEnableTimecode")},
      {"ButtonReset",
       {4, kFBAttachLeft, ""},
       {9, kFBAttachBottom, "ButtonPause"},
       {253, kFBAttachNone, nullptr},
       heightOf("ButtonPause")},
      {"LabelVersionInfo",
       {4, kFBAttachLeft, ""},
       {18, kFBAttachBottom, "ButtonReset"},
       {250, kFBAttachNone, nullptr, 2.0f},
       heightOf("ButtonReset")},
  };
  for (const RegionRow& row : outerRows) ASSERT_TRUE(Add(panel, row)) << row.name;
  ASSERT_TRUE(panel.SetControl("TabPanel", tabs));
  ASSERT_TRUE(panel.SetControl("MainLayout", dataStream));
  for (const RegionRow& row : innerRows) ASSERT_TRUE(Add(dataStream, row)) << row.name;

  const host::PanelView view = host::ViewPanel(panel, 400, 300);
  EXPECT_TRUE(view.problems.empty());
  const auto rects = RectsByPath(view);
  // Inner rectangles in the inner layout's coordinates; it starts at (10, 30).
  const std::map<std::string, PanelRect> expected = {
      {"TabPanel", {5, 0, 395, 25}},
      {"MainLayout", {10, 30, 385, 265}},
      {"LabelNetworkAddress", {4, 4, 100, 18}},
      {"EditNetworkAddress", {108, 4, 150, 18}},
      {"LabelNetworkPort", {4, 26, 100, 18}},
      {"EditNetworkPort", {108, 26, 150, 18}},
      {"mLabelAxisMapping", {4, 48, 100, 18}},
      {"mListAxisMapping", {108, 48, 150, 18}},
      {"ButtonEnableBones", {4, 70, 100, 18}},
      {"ButtonEnableMarkers", {108, 70, 150, 18}},
      {"ButtonEnableUnlabeledMarkers", {4, 92, 250, 18}},
      {"LabelUnlabeledMarkerCount", {25, 114, 100, 18}},
      {"EditUnlabeledMarkerCount", {108, 114, 150, 18}},
      {"ButtonEnableStripCharName", {4, 136, 250, 18}},
      {"ButtonEnableTimecode", {4, 154, 150, 18}},
      {"ButtonPause", {4, 181, 253, 18}},
      {"ButtonReset", {4, 208, 253, 18}},
      {"LabelVersionInfo", {4, 244, 250, 18}},
  };
  for (const auto& [name, rect] : expected) {
    // The two outer regions are listed in panel coordinates and without a path prefix; the other
    // names belong to the nested layout.
    const bool outer = name == "TabPanel" || name == "MainLayout";
    // Shifts an inner rectangle by the main region's origin. EditNetworkPort at (108, 26) is thus
    // expected at (118, 56), with its size unchanged.
    const PanelRect want = outer ? rect : PanelRect{rect.x + 10, rect.y + 30, rect.width, rect.height};
    const std::string path = outer ? name : "MainLayout/" + name;
    ASSERT_TRUE(rects.count(path)) << path;
    EXPECT_EQ(rects.at(path), want) << path << " is " << Describe(rects.at(path)) << ", expected " << Describe(want);
  }

  // What the panel's description says, in its own terms.
  const auto at = [&rects](const char* name) { return rects.at(std::string("MainLayout/") + name); };
  // These checks compare rectangles with one another, so they still describe the intended
  // arrangement if the absolute numbers above are changed.
  for (const char* label : {"LabelNetworkAddress", "LabelNetworkPort", "mLabelAxisMapping", "ButtonEnableBones"}) {
    EXPECT_EQ(at(label).x, at("LabelNetworkAddress").x) << label << " is in the left column";
    EXPECT_EQ(at(label).width, 100) << label;
  }
  for (const char* edit : {"EditNetworkAddress", "EditNetworkPort", "mListAxisMapping"}) {
    EXPECT_EQ(at(edit).width, 150) << edit;
    // In panel coordinates the label runs from 14 to 114, so the edits must start at 118.
    EXPECT_EQ(at(edit).x, at("LabelNetworkAddress").Right() + 4) << edit << " is beside the label column";
  }
  EXPECT_EQ(at("ButtonEnableMarkers").y, at("ButtonEnableBones").y) << "in the bone toggle's row";
  EXPECT_EQ(at("ButtonEnableMarkers").x, at("EditNetworkPort").x) << "left-aligned with the port edit";
  EXPECT_EQ(at("EditUnlabeledMarkerCount").y, at("LabelUnlabeledMarkerCount").y) << "beside its label";
  EXPECT_EQ(at("EditUnlabeledMarkerCount").x, at("ButtonEnableMarkers").x);
  // The gap runs from the bottom of one row to the top of the next: 211 - (184 + 18) = 9.
  EXPECT_EQ(at("ButtonPause").y - at("ButtonEnableTimecode").Bottom(), 9);
  EXPECT_EQ(at("ButtonReset").y - at("ButtonPause").Bottom(), 9);
  EXPECT_EQ(at("LabelVersionInfo").y - at("ButtonReset").Bottom(), 18) << "the version line is 18 below the reset band";
  EXPECT_EQ(at("ButtonReset").height, at("ButtonPause").height) << "the reset band is the pause button's height";
}

}  // namespace
