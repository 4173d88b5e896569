// Regions and controls: what a layout accepts, where controls are placed,
// and how user input (the host's input helpers) reaches the controls'
// events.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "fbsdk/fbsdk.h"
#include "fbsdk/host/panel_input.h"
#include "fbsdk/host/panel_view.h"
#include "sdk_test_support.h"

using namespace ORSDK2015;
using host::PanelControlKind;

namespace {

// Adds a region at a fixed place: with kFBAttachNone on all four attachments, x, y, w and h are
// not tied to another region. The result is AddRegion's own, so a test can assert on it.
bool AddBox(FBLayout& layout, const char* name, int x, int y, int w = 40, int h = 20) {
  return layout.AddRegion(name, name, x, kFBAttachNone, nullptr, 1.0f, y, kFBAttachNone, nullptr, 1.0f, w,
                          kFBAttachNone, nullptr, 1.0f, h, kFBAttachNone, nullptr, 1.0f);
}

// The pointer leads into view.regions, so the view must outlive its use; a temporary view lasts to
// the end of the full expression, which is enough to read one member. The result is null for an
// unknown path, and callers dereference it directly, so the path has to exist.
const host::PanelRegionView* Region(const host::PanelView& view, const std::string& path) {
  for (const auto& region : view.regions) {
    if (region.path == path) return &region;
  }
  return nullptr;
}

// Records each event with what the control showed when its handlers ran.
class EventLog : public ICallback {
 public:
  explicit EventLog(std::function<std::string()> read = nullptr) : mRead(std::move(read)) {}
  // The three vectors grow together, so one index means the same event in each.
  void OnEvent(HISender sender, HKEvent event) {
    senders.push_back(sender);
    types.push_back(event ? event->GetType() : kFBEventChange);
    // Without a read function an empty string is stored, so the size of seen still counts the
    // events.
    seen.push_back(mRead ? mRead() : "");
  }
  // The cast turns the member pointer into one on ICallback. Calling it is valid only on an
  // EventLog, so each Add must pair this handler with a log object.
  FBCallback Handler() const { return static_cast<FBCallback>(&EventLog::OnEvent); }

  std::vector<HISender> senders;
  std::vector<FBEventType> types;
  std::vector<std::string> seen;

 private:
  std::function<std::string()> mRead;
};

using PanelControls = sdk_test::HostTest;

TEST_F(PanelControls, AddRegionRefusesWhatItCannotPlace) {
  FBLayout layout;
  ASSERT_TRUE(AddBox(layout, "Good", 0, 0));
  // Only the name, the first attachment type and its multiplier vary; the other arguments stay the
  // same, so a refusal comes from one of these three.
  const auto add = [&layout](const char* name, FBAttachType type, float multiplier) {
    return layout.AddRegion(name, "", 0, type, "", multiplier, 0, kFBAttachTop, "", 1.0f, 0, kFBAttachNone, nullptr,
                            1.0f, 0, kFBAttachNone, nullptr, 1.0f);
  };
  EXPECT_FALSE(add(nullptr, kFBAttachLeft, 1.0f)) << "null name";
  EXPECT_FALSE(add("", kFBAttachLeft, 1.0f)) << "empty name";
  EXPECT_FALSE(add("Good", kFBAttachLeft, 1.0f)) << "a name the layout has";
  EXPECT_FALSE(add("Type8", static_cast<FBAttachType>(8), 1.0f)) << "not an attachment type";
  EXPECT_FALSE(add("TypeMinus", static_cast<FBAttachType>(-1), 1.0f)) << "not an attachment type";
  EXPECT_FALSE(add("NaN", kFBAttachLeft, std::nanf(""))) << "a multiplier that is not a number";
  EXPECT_FALSE(add("Infinite", kFBAttachLeft, INFINITY)) << "an infinite multiplier";
  // A refused call must not leave a half-made region behind, so the view holds just the one added
  // first.
  const host::PanelView view = host::ViewPanel(layout, 100, 100);
  ASSERT_EQ(view.regions.size(), 1u);
  EXPECT_EQ(view.regions[0].path, "Good");
}

TEST_F(PanelControls, AControlIsInOneRegionAtATime) {
  FBLayout outer;
  FBLayout inner;
  FBButton button;
  FBLabel label;
  ASSERT_TRUE(AddBox(outer, "A", 0, 0));
  ASSERT_TRUE(AddBox(outer, "B", 50, 0));
  ASSERT_TRUE(AddBox(outer, "Inner", 0, 30, 100, 50));
  ASSERT_TRUE(AddBox(inner, "C", 0, 0));
  EXPECT_FALSE(outer.SetControl("Missing", button));
  ASSERT_TRUE(outer.SetControl("Inner", inner));

  ASSERT_TRUE(outer.SetControl("A", button));
  ASSERT_TRUE(outer.SetControl("A", button)) << "placing it again where it is changes nothing";
  // Placing the button in B takes it out of A, which is then free for the label.
  ASSERT_TRUE(outer.SetControl("B", button)) << "moves it";
  ASSERT_TRUE(outer.SetControl("A", label));
  host::PanelView view = host::ViewPanel(outer, 200, 100);
  EXPECT_EQ(Region(view, "A")->kind, PanelControlKind::kLabel);
  EXPECT_EQ(Region(view, "B")->kind, PanelControlKind::kButton);

  // The button now leaves B for C, and on the next line leaves C for A, where it pushes out the
  // label. B and Inner/C therefore both end up empty.
  ASSERT_TRUE(inner.SetControl("C", button)) << "into another layout";
  ASSERT_TRUE(outer.SetControl("A", button)) << "in place of the label";
  view = host::ViewPanel(outer, 200, 100);
  EXPECT_EQ(Region(view, "A")->kind, PanelControlKind::kButton);
  EXPECT_EQ(Region(view, "B")->kind, PanelControlKind::kEmpty);
  EXPECT_EQ(Region(view, "Inner/C")->kind, PanelControlKind::kEmpty);

  // A layout cannot hold itself, or a layout around it.
  EXPECT_FALSE(inner.SetControl("C", inner));
  EXPECT_FALSE(inner.SetControl("C", outer));
}

TEST_F(PanelControls, ControlsAndLayoutsThatGoLeaveNoPlacementBehind) {
  FBLayout layout;
  ASSERT_TRUE(AddBox(layout, "A", 0, 0));
  {
    // Here the control is destroyed before the layout. The region itself remains and must show as
    // empty.
    FBLabel label;
    ASSERT_TRUE(layout.SetControl("A", label));
  }
  EXPECT_EQ(Region(host::ViewPanel(layout, 100, 100), "A")->kind, PanelControlKind::kEmpty);

  FBButton button;
  {
    // Here the layout is destroyed before the control, which must then count as not placed, so
    // that a click is refused and a later placement works.
    FBLayout gone;
    ASSERT_TRUE(AddBox(gone, "B", 0, 0));
    ASSERT_TRUE(gone.SetControl("B", button));
  }
  const host::Status click = host::ClickButton(button);
  EXPECT_FALSE(click);
  EXPECT_NE(click.message().find("not placed"), std::string::npos) << click.message();
  ASSERT_TRUE(layout.SetControl("A", button)) << "it can be placed again";
  EXPECT_TRUE(host::ClickButton(button));
}

// A panel with one control of each kind that takes input.
struct InputPanel {
  InputPanel() {
    // All five regions overlap at 0, 0. That does no harm because the input helpers are given the
    // control itself, not a position.
    for (const char* name : {"Edit", "List", "Push", "Check", "Tabs"}) {
      AddBox(panel, name, 0, 0);
    }
    panel.SetControl("Edit", edit);
    panel.SetControl("List", list);
    panel.SetControl("Push", push);
    panel.SetControl("Check", check);
    panel.SetControl("Tabs", tabs);
    list.Items.Add("Y-Up", 0);
    list.Items.Add("Z-Up", 1);
    check.Style = kFBCheckbox;
    // The second argument is a reference number, separate from the item's index. SelectTab takes
    // the index, so the tabs are chosen with 0 and 1, not with 10 and 20.
    tabs.Items.Add("First", 10);
    tabs.Items.Add("Second", 20);
  }
  // Being declared first, the panel is destroyed last, after every control placed in it.
  FBLayout panel;
  FBEdit edit;
  FBList list;
  FBButton push;
  FBButton check;
  FBTabPanel tabs;
};

TEST_F(PanelControls, UserInputFiresTheEventWithTheNewValueAndCodeFiresNothing) {
  InputPanel ui;
  // Each function reads its control when the handler runs, so seen shows whether the new value was
  // already in place by then. They hold ui by reference, so it is declared before the logs.
  EventLog edited([&ui] { return std::string(ui.edit.Text.AsString()); });
  EventLog picked([&ui] { return std::to_string(ui.list.ItemIndex.Get()); });
  EventLog pushed([&ui] { return std::to_string(ui.push.State.Get()); });
  EventLog checked([&ui] { return std::to_string(ui.check.State.Get()); });
  EventLog tabbed([&ui] { return std::to_string(ui.tabs.ItemIndex.Get()); });
  ui.edit.OnChange.Add(&edited, edited.Handler());
  ui.list.OnChange.Add(&picked, picked.Handler());
  ui.push.OnClick.Add(&pushed, pushed.Handler());
  ui.check.OnClick.Add(&checked, checked.Handler());
  ui.tabs.OnChange.Add(&tabbed, tabbed.Handler());

  // Values set from code show, and fire nothing.
  ui.edit.Text = "set by code";
  // The list ends this block at item 0, so picking item 1 later is a real change. The check box is
  // left at 1, so two clicks take it to 0 and back to 1. Tab 1 is already selected, so choosing it
  // later tests a repeated click.
  ui.list.Selected(1, true);
  ui.list.ItemIndex = 0;
  ui.check.State = 1;
  ui.tabs.ItemIndex = 1;
  for (const EventLog* log : {&edited, &picked, &pushed, &checked, &tabbed}) EXPECT_TRUE(log->seen.empty());

  ASSERT_TRUE(host::CommitEditText(ui.edit, "8801"));
  ASSERT_TRUE(host::CommitEditText(ui.edit, "8801")) << "a commit fires also when the text stays";
  ASSERT_TRUE(host::SelectListItem(ui.list, 1));
  ASSERT_TRUE(host::ClickButton(ui.push));
  ASSERT_TRUE(host::ClickButton(ui.check));
  ASSERT_TRUE(host::ClickButton(ui.check));
  ASSERT_TRUE(host::SelectTab(ui.tabs, 1)) << "the selected tab, clicked again";

  // Two commits of the same text leave two entries, and none comes from the assignment in code
  // above.
  EXPECT_EQ(edited.seen, (std::vector<std::string>{"8801", "8801"}));
  EXPECT_EQ(picked.seen, (std::vector<std::string>{"1"}));
  EXPECT_EQ(pushed.seen, (std::vector<std::string>{"0"})) << "a push button keeps its state";
  EXPECT_EQ(checked.seen, (std::vector<std::string>{"0", "1"})) << "a check box flips before its handlers run";
  EXPECT_EQ(tabbed.seen, (std::vector<std::string>{"1"}));
  // The sender is the control itself, which lets one handler serve several controls.
  EXPECT_EQ(edited.senders[0], static_cast<HISender>(&ui.edit));
  EXPECT_EQ(pushed.types[0], kFBEventClick);
  EXPECT_EQ(edited.types[0], kFBEventChange);
  EXPECT_EQ(ui.list.Items.GetReferenceAt(ui.list.ItemIndex), 1u);
}

TEST_F(PanelControls, DisabledControlsTakeNoInputAndShowDisabled) {
  InputPanel ui;
  FBLayout outer;
  AddBox(outer, "Inner", 0, 0, 200, 100);
  // With the panel nested in outer, its controls have paths such as Inner/Check, and disabling the
  // panel can be seen from outside.
  outer.SetControl("Inner", ui.panel);
  EventLog clicks;
  ui.check.OnClick.Add(&clicks, clicks.Handler());

  ui.check.Enabled = false;
  host::Status refused = host::ClickButton(ui.check);
  EXPECT_FALSE(refused);
  EXPECT_EQ(refused.message(), "\"Check\" is disabled");
  EXPECT_EQ(ui.check.State, 0) << "a refused click changes nothing";
  EXPECT_TRUE(clicks.seen.empty());

  ui.check.Enabled = true;
  // Disabling the layout blocks all input to the controls in it without touching their own flags.
  // The refusal names the region holding the layout, Inner, so the user can tell it from a control
  // that is itself disabled.
  ui.panel.Enabled = false;
  refused = host::ClickButton(ui.check);
  EXPECT_FALSE(refused);
  EXPECT_NE(refused.message().find("disabled \"Inner\""), std::string::npos) << refused.message();
  EXPECT_FALSE(host::CommitEditText(ui.edit, "x"));
  EXPECT_FALSE(host::SelectListItem(ui.list, 0));
  EXPECT_FALSE(host::SelectTab(ui.tabs, 0));
  EXPECT_TRUE(clicks.seen.empty());
  const host::PanelView view = host::ViewPanel(outer, 200, 100);
  EXPECT_FALSE(Region(view, "Inner/Check")->enabled) << "disabled through its layout";
  EXPECT_TRUE(ui.check.Enabled) << "its own flag is untouched";

  // Since the check box was never disabled itself this time, enabling the layout is enough to make
  // it clickable again.
  ui.panel.Enabled = true;
  EXPECT_TRUE(host::ClickButton(ui.check));
  EXPECT_EQ(clicks.seen.size(), 1u);
}

TEST_F(PanelControls, ItemsOutOfRangeAreRefusedWithTheItemsThereAre) {
  InputPanel ui;
  ui.list.Selected(5, true);
  EXPECT_EQ(ui.list.ItemIndex, -1) << "out of range: nothing";
  ui.list.Selected(1, true);
  EXPECT_TRUE(ui.list.IsSelected(1));
  // Deselecting acts only on the item that is selected: for item 0 it does nothing, while for item
  // 1 below it clears the selection to -1.
  ui.list.Selected(0, false);
  EXPECT_TRUE(ui.list.IsSelected(1)) << "deselecting another item changes nothing";
  ui.list.Selected(1, false);
  EXPECT_EQ(ui.list.ItemIndex, -1);

  const host::Status noItem = host::SelectListItem(ui.list, 2);
  // The message lists each item as its index and text, so the caller can see which numbers would
  // have worked.
  EXPECT_EQ(noItem.message(), "\"List\" has no item 2; it has 0 \"Y-Up\", 1 \"Z-Up\"");
  EXPECT_EQ(ui.list.ItemIndex, -1);
  EXPECT_FALSE(host::SelectTab(ui.tabs, -1));

  // A tab panel without items has its untitled tab 0 only.
  FBTabPanel empty;
  AddBox(ui.panel, "Empty", 0, 0);
  ui.panel.SetControl("Empty", empty);
  EventLog tabbed;
  empty.OnChange.Add(&tabbed, tabbed.Handler());
  // Choosing the untitled tab still fires OnChange. The refused tab 1 fires nothing, so the log
  // holds one entry at the end.
  EXPECT_TRUE(host::SelectTab(empty, 0));
  const host::Status noTab = host::SelectTab(empty, 1);
  EXPECT_EQ(noTab.message(), "\"Empty\" has no tab 1; it has only the untitled tab 0");
  EXPECT_EQ(tabbed.seen.size(), 1u);

  // The length 3 is given because a view made from the bare literal would stop at the NUL and hold
  // just "a".
  const host::Status nul = host::CommitEditText(ui.edit, std::string_view("a\0b", 3));
  EXPECT_FALSE(nul);
  EXPECT_NE(nul.message().find("NUL"), std::string::npos);

  // A list on its own shows the results for bad input: Add and Find give -1, GetAt gives null and
  // GetReferenceAt gives 0. That 0 can also be a real reference, as for "Y-Up" above, so it does
  // not prove that the index was wrong.
  FBPropertyStringList items;
  EXPECT_EQ(items.Add(nullptr), -1);
  EXPECT_EQ(items.Add("a", 7), 0);
  EXPECT_EQ(items.GetAt(1), nullptr);
  EXPECT_EQ(items.GetReferenceAt(-1), 0u);
  EXPECT_EQ(items.GetReferenceAt(0), 7u);
  EXPECT_EQ(items.Find("a"), 0);
  EXPECT_EQ(items.Find("b"), -1);
}

TEST_F(PanelControls, FindsControlsByRegionNameOrPath) {
  FBLayout panel;
  FBLayout left;
  FBLayout right;
  FBButton leftButton;
  FBButton rightButton;
  FBLabel only;
  AddBox(panel, "Left", 0, 0, 100, 100);
  AddBox(panel, "Right", 100, 0, 100, 100);
  AddBox(panel, "Empty", 0, 0);
  panel.SetControl("Left", left);
  panel.SetControl("Right", right);
  // Both inner layouts have a region called Button, so that name alone is ambiguous, while Only
  // exists once in the whole tree.
  AddBox(left, "Button", 0, 0);
  AddBox(left, "Only", 0, 30);
  AddBox(right, "Button", 0, 0);
  left.SetControl("Button", leftButton);
  left.SetControl("Only", only);
  right.SetControl("Button", rightButton);

  // A null found means the lookup must fail with exactly this message; otherwise the message must
  // be empty.
  struct Lookup {
    const char* name;
    FBVisualComponent* found;
    const char* message;  // what a failure says
  };
  // A bare name is searched for at every depth, but the first part of a path must be a region of
  // the panel itself. So "Only" is found inside Left, while "Only/Button" fails at its first part.
  // The regions in the message for "Missing" are listed depth first, in the order they were added.
  const std::vector<Lookup> lookups = {
      {"Only", &only, ""},
      {"Left/Button", &leftButton, ""},
      {"Right/Button", &rightButton, ""},
      {"Button", nullptr, "regions Left/Button and Right/Button share the name \"Button\"; name one by its path"},
      {"Missing", nullptr,
       "the panel has no region \"Missing\"; its regions are Left, Left/Button, Left/Only, Right, "
       "Right/Button, Empty"},
      {"Empty", nullptr, "region \"Empty\" holds no control"},
      {"Left/Missing", nullptr, "the panel has no region \"Missing\" inside \"Left\""},
      {"Only/Button", nullptr, "the panel has no region \"Only\""},
      {"Left/Only/Button", nullptr, "region \"Left/Only\" holds no layout with regions inside"},
      {"", nullptr, "no region name given"},
  };
  for (const Lookup& lookup : lookups) {
    SCOPED_TRACE(lookup.name);
    // Starting from null in every round keeps a result of the previous lookup from passing as this
    // one's, and a failed lookup must leave it null.
    FBVisualComponent* control = nullptr;
    const host::Status found = host::FindPanelControl(panel, lookup.name, control);
    EXPECT_EQ(control, lookup.found);
    EXPECT_EQ(found.ok(), lookup.found != nullptr);
    EXPECT_EQ(found.message(), lookup.message);
  }
}

}  // namespace
