// The optical device's real panel in a real browser: the animhost program
// loads the plug-in, writes the panel as an HTML page, and headless Chromium
// shows every caption in it; its screenshot is the one the plug-in's README
// shows. Skips when Chromium is not installed.
#include <filesystem>
#include <string>
#include <vector>

#include "browser_support.h"
#include "sdk_test_support.h"

namespace host_test {
namespace {

constexpr int kShotWidth = 450;
constexpr int kShotHeight = 400;

TEST(DevicePanelInBrowser, ChromiumShowsEveryCaptionOfTheOpticalDevicesPanel) {
  const std::filesystem::path chromium = FindChromium();
  if (chromium.empty())
    GTEST_SKIP() << "Chromium is not installed (scripts/setup installs it; RAVLO_CHROMIUM names one)";
  sdk_test::TemporaryFolder folder;
  const auto page = folder.path() / "panel.html";
  std::string error;
  ASSERT_TRUE(RunProgram({ANIMHOST_PROGRAM, "panel", "--device", "Ravlo Stream Device", "--plugin-dir",
                          RAVLO_PLUGIN_DIR, "--config", "RavloOpticalDevice.txt:DataStream:StreamBones=1", "--config",
                          "RavloOpticalDevice.txt:DataStream:StreamMarkers=1", "--html", page.string()},
                         {"ANIMHOST_CONFIG_DIR=" + (folder.path() / "config").string()}, folder.path() / "drawing.txt",
                         error))
      << error;
  const std::string url = "file://" + page.string();
  std::string shown;
  ASSERT_TRUE(ReadShownPage(chromium, folder.path(), url, shown, error)) << error;
  for (const char* text : {"Ravlo Stream Device", "Server Address:", "localhost", "Port:", "801",
                           "Coordinate Frame:", "Y-Up", "Z-Up", "Stream Bones", "Stream Labeled Markers",
                           "Stream Unlabeled Markers", "Marker Count:", "100", "Remove Character Name from Object Name",
                           "Use Timecode", "Pause Live Streaming", "Remove Unused Characters", "Version: 1.0.0"}) {
    EXPECT_NE(shown.find(text), std::string::npos) << text << "\n" << shown;
  }
  std::string clipped;
  ASSERT_TRUE(ClippedCaptions(chromium, folder.path(), page, clipped, error)) << error;
  EXPECT_EQ(clipped, "none");

  std::string png;
  ASSERT_TRUE(
      TakeScreenshot(chromium, folder.path(), url, kShotWidth, kShotHeight, "ravlo-device-panel.png", png, error))
      << error;
  EXPECT_EQ(PngSize(png), std::make_pair(unsigned{kShotWidth}, unsigned{kShotHeight}));
}

}  // namespace
}  // namespace host_test
