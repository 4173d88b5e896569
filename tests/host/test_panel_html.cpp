// The HTML panel looked at in a real browser: headless Chromium reads the
// page and shows every caption, and takes the screenshot that the README
// shows. Skips when Chromium is not installed.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "test_panel_support.h"

extern char** environ;

namespace host_test {
namespace {

constexpr int kShotWidth = 440;
constexpr int kShotHeight = 360;

// RAVLO_CHROMIUM when set, else chromium on PATH; empty when there is none.
std::filesystem::path FindChromium() {
  if (const char* set = std::getenv("RAVLO_CHROMIUM"); set && *set) return set;
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "/usr/bin:/bin";
  for (std::size_t start = 0; start <= folders.size();) {
    const std::size_t end = std::min(folders.find(':', start), folders.size());
    for (const char* name : {"chromium", "chromium-browser"}) {
      const std::filesystem::path candidate = std::filesystem::path(folders.substr(start, end - start)) / name;
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    start = end + 1;
  }
  return {};
}

// Runs headless Chromium with the arguments, its output into a file; false
// when it fails or takes longer than a minute.
bool RunChromium(const std::filesystem::path& chromium, const std::filesystem::path& profile,
                 std::vector<std::string> arguments, const std::filesystem::path& output, std::string& error) {
  std::vector<std::string> all = {chromium.string(),
                                  "--headless",
                                  "--disable-gpu",
                                  "--disable-quic",
                                  "--no-first-run",
                                  "--disable-background-networking",
                                  "--disable-component-update",
                                  "--disable-sync",
                                  "--user-data-dir=" + profile.string()};
  if (geteuid() == 0) all.push_back("--no-sandbox");
  all.insert(all.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : all) argv.push_back(argument.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, argv[0], &files, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  if (spawned != 0) {
    error = "cannot start " + chromium.string();
    return false;
  }
  const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > limit) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      error = "Chromium took longer than a minute";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    error = "Chromium failed";
    return false;
  }
  return true;
}

// The width and height in a PNG's header, or 0 x 0 when it is no PNG.
std::pair<unsigned, unsigned> PngSize(const std::string& png) {
  if (png.size() < 24 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || png.compare(12, 4, "IHDR") != 0) return {};
  const auto word = [&png](std::size_t at) {
    unsigned value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(png[at + i]);
    return value;
  };
  return {word(16), word(20)};
}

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
