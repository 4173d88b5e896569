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

constexpr int kShotWidth = 440;
constexpr int kShotHeight = 360;

using PanelInBrowser = PanelFixture;

TEST_F(PanelInBrowser, ChromiumShowsEveryCaption) {
  const std::filesystem::path chromium = FindChromium();
  if (chromium.empty())
    GTEST_SKIP() << "Chromium is not installed (scripts/setup installs it; RAVLO_CHROMIUM names one)";

  FBDevice& device = MakeDeviceWithPanel("Host Test Device");
  ASSERT_TRUE(Act(device, "0s:select:ListRate=120 Hz"));
  ASSERT_TRUE(Act(device, "0s:click:ButtonOnline"));
  TheHost().NotifyUIIdle();
  const host::PanelView view = View(device);
  const auto page = folder.path() / "panel.html";
  ASSERT_TRUE(animhost::WritePanelHtml(view, page));
  const std::string url = "file://" + page.string();

  std::string error;
  const auto dom = folder.path() / "dom.html";
  ASSERT_TRUE(RunChromium(chromium, folder.path() / "profile-dom", {"--dump-dom", url}, dom, error)) << error;
  const std::string shown = sdk_test::ReadText(dom);
  std::vector<std::string> texts = {view.name};
  for (const auto& region : view.regions) {
    for (const std::string& text : {region.caption, region.text}) {
      if (!text.empty()) texts.push_back(text);
    }
    texts.insert(texts.end(), region.items.begin(), region.items.end());
  }
  ASSERT_GT(texts.size(), 10u);
  for (const std::string& text : texts) EXPECT_NE(shown.find(text), std::string::npos) << text << "\n" << shown;
  EXPECT_NE(shown.find("Go Offline"), std::string::npos) << "the panel as the device is now";

  const auto shot = folder.path() / "panel.png";
  ASSERT_TRUE(RunChromium(chromium, folder.path() / "profile-shot",
                          {"--screenshot=" + shot.string(),
                           "--window-size=" + std::to_string(kShotWidth) + "," + std::to_string(kShotHeight), url},
                          folder.path() / "shot.log", error))
      << error;
  const std::string png = sdk_test::ReadText(shot);
  EXPECT_EQ(PngSize(png), std::make_pair(unsigned{kShotWidth}, unsigned{kShotHeight}));
  // Kept in the build folder, for the README's picture.
  const auto kept = std::filesystem::path(RAVLO_BINARY_DIR) / "panel-screenshots" / "host-test-panel.png";
  std::filesystem::create_directories(kept.parent_path());
  sdk_test::WriteText(kept, png);
}

}  // namespace
}  // namespace host_test
