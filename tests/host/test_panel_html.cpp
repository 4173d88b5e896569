// The HTML panel looked at in a real browser: headless Chromium reads the
// page and shows every caption, and takes the screenshot that the README
// shows. Skips when Chromium is not installed.
#include <filesystem>
#include <string>
#include <vector>

#include "browser_support.h"
#include "test_panel_support.h"

namespace host_test {
namespace {

// Given to the browser as the shot size and compared with the PNG's own size at the end, so both
// follow a change made here.
constexpr int kShotWidth = 440;
constexpr int kShotHeight = 360;

using PanelInBrowser = PanelFixture;

TEST_F(PanelInBrowser, ChromiumShowsEveryCaption) {
  const std::filesystem::path chromium = FindChromium();
  if (chromium.empty())
    GTEST_SKIP() << "Chromium is not installed (scripts/setup installs it; RAVLO_CHROMIUM names one)";

  FBDevice& device = MakeDeviceWithPanel("Host Test Device");
  // Both actions come before View, because the page is written from that snapshot: a click made
  // later would leave the page without "Go Offline".
  ASSERT_TRUE(Act(device, "0s:select:ListRate=120 Hz"));
  ASSERT_TRUE(Act(device, "0s:click:ButtonOnline"));
  TheHost().NotifyUIIdle();
  const host::PanelView view = View(device);
  const auto page = folder.path() / "panel.html";
  ASSERT_TRUE(animhost::WritePanelHtml(view, page));
  const std::string url = "file://" + page.string();

  std::string error;
  std::string shown;
  ASSERT_TRUE(ReadShownPage(chromium, folder.path(), url, shown, error)) << error;
  // What to look for is taken from the view itself, so a control added to the panel is looked for
  // without a change here. Empty captions are left out, as searching for an empty string succeeds
  // on any page.
  std::vector<std::string> texts = {view.name};
  for (const auto& region : view.regions) {
    for (const std::string& text : {region.caption, region.text}) {
      if (!text.empty()) texts.push_back(text);
    }
    texts.insert(texts.end(), region.items.begin(), region.items.end());
  }
  // Keeps the loop below from passing on a view with hardly any regions.
  ASSERT_GT(texts.size(), 10u);
  for (const std::string& text : texts) EXPECT_NE(shown.find(text), std::string::npos) << text << "\n" << shown;
  EXPECT_NE(shown.find("Go Offline"), std::string::npos) << "the panel as the device is now";
  std::string clipped;
  ASSERT_TRUE(ClippedCaptions(chromium, folder.path(), page, clipped, error)) << error;
  EXPECT_EQ(clipped, "none");

  std::string png;
  ASSERT_TRUE(TakeScreenshot(chromium, folder.path(), url, kShotWidth, kShotHeight, "host-test-panel.png", png, error))
      << error;
  EXPECT_EQ(PngSize(png), std::make_pair(unsigned{kShotWidth}, unsigned{kShotHeight}));
}

}  // namespace
}  // namespace host_test
