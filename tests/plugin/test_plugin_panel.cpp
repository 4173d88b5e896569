// The settings panel as it opens: where every control is, what it shows, and
// what opening it does to the device.
#include <string>
#include <vector>

#include "panel_test_support.h"

namespace device_test {
namespace {

using host::PanelControlKind;
using host::PanelRect;

TEST_F(PanelTest, EveryRegionLiesWhereItsAttachmentsPutIt) {
  MakeInitialisedDevice();
  ShowPanel();
  const host::PanelView view = View();
  EXPECT_TRUE(view.problems.empty());
  struct Placed {
    const char* path;
    // Rectangles are x, y, width and height in the view's own coordinates, not relative to the
    // parent. A first-column control at x 14 is 4 inside the layout's 10, and the second column
    // starts at 14 + 100 + 4 = 118. Rows are 18 high and mostly 22 apart, but the timecode button
    // follows directly, 166 + 18 = 184, and the two push buttons keep a gap of 9, 184 + 18 + 9 =
    // 211.
    PanelRect rect;
  };
  // The host's device view is 400 x 300; the inner layout starts at (10, 30).
  const std::vector<Placed> expected = {
      {"TabPanel", {5, 0, 395, 25}},
      {"MainLayout", {10, 30, 385, 265}},
      {"MainLayout/LabelNetworkAddress", {14, 34, 100, 18}},
      {"MainLayout/EditNetworkAddress", {118, 34, 150, 18}},
      {"MainLayout/LabelNetworkPort", {14, 56, 100, 18}},
      {"MainLayout/EditNetworkPort", {118, 56, 150, 18}},
      {"MainLayout/mLabelAxisMapping", {14, 78, 100, 18}},
      {"MainLayout/mListAxisMapping", {118, 78, 150, 18}},
      {"MainLayout/ButtonEnableBones", {14, 100, 100, 18}},
      {"MainLayout/ButtonEnableMarkers", {118, 100, 150, 18}},
      {"MainLayout/ButtonEnableUnlabeledMarkers", {14, 122, 250, 18}},
      {"MainLayout/LabelUnlabeledMarkerCount", {35, 144, 100, 18}},
      {"MainLayout/EditUnlabeledMarkerCount", {118, 144, 150, 18}},
      {"MainLayout/ButtonEnableStripCharName", {14, 166, 250, 18}},
      {"MainLayout/ButtonEnableTimecode", {14, 184, 150, 18}},
      {"MainLayout/ButtonPause", {14, 211, 253, 18}},
      {"MainLayout/ButtonReset", {14, 238, 253, 18}},
      {"MainLayout/LabelVersionInfo", {14, 274, 250, 18}},
  };
  // Equal sizes make the indexing below valid and also catch a region that was added to the panel
  // but not to this table.
  ASSERT_EQ(view.regions.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].path);
    EXPECT_EQ(view.regions[i].path, expected[i].path) << "regions in the order they were added";
    const PanelRect& rect = view.regions[i].rect;
    EXPECT_EQ(rect, expected[i].rect) << rect.x << "," << rect.y << " " << rect.width << "x" << rect.height;
  }
  // Index 1 is MainLayout, the second region in the table; the loop above has checked its path.
  EXPECT_EQ(view.regions[1].border.style, kFBStandardBorder);
  EXPECT_TRUE(view.regions[1].border.inSet);
  EXPECT_FALSE(view.regions[1].border.showTitle);
}

TEST_F(PanelTest, AFreshDeviceOpensWithItsConfiguredSettings) {
  MakeInitialisedDevice();
  ShowPanel();
  struct Shown {
    const char* region;
    PanelControlKind kind;
    const char* caption;  // or an edit's text, or a list's selected item
    int state;            // toggles: 0 or 1; -1 for other controls
  };
  const std::vector<Shown> expected = {
      {"TabPanel", PanelControlKind::kTabPanel, "", -1},
      {"LabelNetworkAddress", PanelControlKind::kLabel, "Server Address:", -1},
      {"EditNetworkAddress", PanelControlKind::kEdit, "localhost", -1},
      {"LabelNetworkPort", PanelControlKind::kLabel, "Port:", -1},
      {"EditNetworkPort", PanelControlKind::kEdit, "801", -1},
      {"mLabelAxisMapping", PanelControlKind::kLabel, "Coordinate Frame:", -1},
      {"mListAxisMapping", PanelControlKind::kList, "Y-Up", -1},
      {"ButtonEnableBones", PanelControlKind::kButton, "Stream Bones", 0},
      {"ButtonEnableMarkers", PanelControlKind::kButton, "Stream Labeled Markers", 0},
      {"ButtonEnableUnlabeledMarkers", PanelControlKind::kButton, "Stream Unlabeled Markers", 0},
      {"LabelUnlabeledMarkerCount", PanelControlKind::kLabel, "Marker Count:", -1},
      {"EditUnlabeledMarkerCount", PanelControlKind::kEdit, "100", -1},
      {"ButtonEnableStripCharName", PanelControlKind::kButton, "Remove Character Name from Object Name", 0},
      {"ButtonEnableTimecode", PanelControlKind::kButton, "Use Timecode", 0},
      {"ButtonPause", PanelControlKind::kButton, "Pause Live Streaming", -1},
      {"ButtonReset", PanelControlKind::kButton, "Remove Unused Characters", -1},
      {"LabelVersionInfo", PanelControlKind::kLabel, "Version: 1.0.0", -1},
  };
  // Controls are looked up by their last name here, without the "MainLayout/" that their paths
  // carry, so this test does not depend on where they are placed.
  for (const Shown& shown : expected) {
    SCOPED_TRACE(shown.region);
    const host::PanelRegionView region = Region(shown.region);
    EXPECT_EQ(region.kind, shown.kind);
    // The caption column is compared with a different field for each kind: an edit's text, a
    // list's selected item, and the caption for the rest.
    if (shown.kind == PanelControlKind::kEdit) {
      EXPECT_EQ(region.text, shown.caption);
    } else if (shown.kind == PanelControlKind::kList) {
      EXPECT_EQ(region.items, (std::vector<std::string>{"Y-Up", "Z-Up"}));
      // This is an assertion because the index is used on the next line, and a list with nothing
      // selected must not be read at a negative position.
      ASSERT_GE(region.itemIndex, 0);
      EXPECT_EQ(region.items[region.itemIndex], shown.caption);
    } else {
      EXPECT_EQ(region.caption, shown.caption);
    }
    // Only the five checkboxes have a state in the table. The pause and reset buttons are of kind
    // kButton too, but carry -1 and so skip the checkbox test.
    if (shown.state >= 0) {
      EXPECT_EQ(region.style, kFBCheckbox);
      EXPECT_EQ(region.state, shown.state);
    }
  }
  EXPECT_EQ(Region("ButtonPause").style, kFBPushButton);
}

TEST_F(PanelTest, OpeningFollowsThePausedZUpDeviceAndWritesOnlyTheFrame) {
  MakeInitialisedDevice();
  // The settings are changed before the panel exists, so whatever it shows must have been read
  // from the device as it opened.
  device->SetAxisMapping(AXIS_MAPPING_Z_UP);
  device->EnableBoneStreaming(true);
  device->EnableStrippingCharFromObject(true);
  device->PauseDevice(true);
  const std::string before = sdk_test::ReadText(folder.path() / "RavloOpticalDevice.txt");
  // The counter is made after the settings above have been stored, so that their writes are not
  // taken for the panel's.
  FileWrites writes(folder.path(), "RavloOpticalDevice.txt");

  ShowPanel();
  EXPECT_EQ(writes.Take(), 1) << "the coordinate frame, applied once";
  // The one write puts back the value already stored, so the file's text is the same before and
  // after. Had the panel applied its first list item instead, AxisMapping would have changed from
  // Z-Up.
  EXPECT_EQ(sdk_test::ReadText(folder.path() / "RavloOpticalDevice.txt"), before);
  EXPECT_EQ(device->mAxisMapping, AXIS_MAPPING_Z_UP);
  EXPECT_TRUE(device->mStreamPaused);

  // The list holds Y-Up at 0 and Z-Up at 1.
  EXPECT_EQ(Region("mListAxisMapping").itemIndex, 1);
  EXPECT_EQ(Region("ButtonPause").caption, "Resume Live Streaming");
  EXPECT_EQ(Region("ButtonEnableBones").state, 1);
  EXPECT_EQ(Region("ButtonEnableStripCharName").state, 1);
  // The marker toggle was left alone above and must stay off, which shows that each toggle follows
  // its own setting.
  EXPECT_EQ(Region("ButtonEnableMarkers").state, 0);
}

TEST_F(PanelTest, ADeviceWithoutAReaderOpensWithEmptyEdits) {
  MakeInitialisedDevice();
  // The reader goes before the panel opens, so all three edits have to cope without one from the
  // start and show empty text.
  Access::DropReader(*device);
  ShowPanel();
  EXPECT_EQ(Region("EditNetworkAddress").text, "");
  EXPECT_EQ(Region("EditNetworkPort").text, "");
  EXPECT_EQ(Region("EditUnlabeledMarkerCount").text, "");
}

TEST_F(PanelTest, ThePanelIsDeletedBeforeItsDeviceAndLeavesNoHandler) {
  MakeInitialisedDevice();
  ShowPanel();
  TheHost().ClosePanel(*device);
  EXPECT_EQ(TheHost().FindPanel(*device), nullptr);
  FBSystem system;
  // Both counts must return to zero on closing. A handler left behind would be called on a deleted
  // panel by the idle tick below.
  EXPECT_EQ(system.OnUIIdle.GetCount(), 0);
  EXPECT_EQ(device->OnStatusChange.GetCount(), 0);
  TheHost().NotifyUIIdle();

  ShowPanel();  // and once more, to be deleted with the device
  // This time the panel is still open when its device is deleted, so the deletion has to take the
  // panel down as well.
  EXPECT_TRUE(TheHost().DeleteDevice(*device));
  // The device is gone, and the pointer would otherwise dangle.
  device = nullptr;
  // A last idle tick with neither panel nor device would reach any handler that outlived them.
  TheHost().NotifyUIIdle();
}

}  // namespace
}  // namespace device_test
