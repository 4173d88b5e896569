#pragma once
// Headless Chromium for the tests that look at a panel's HTML page in a real
// browser, and running a program with its output into a file.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "sdk_test_support.h"

extern char** environ;

namespace host_test {

// RAVLO_CHROMIUM when set, else chromium on PATH; empty when there is none.
inline std::filesystem::path FindChromium() {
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

// Runs the program (arguments[0], a path) with this process's environment
// and the extra NAME=VALUE entries, standard output into the file, standard
// error discarded; false, with error saying why, when it cannot start, fails
// or takes longer than a minute.
inline bool RunProgram(std::vector<std::string> arguments, const std::vector<std::string>& extraEnvironment,
                       const std::filesystem::path& output, std::string& error) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<std::string> extra = extraEnvironment;
  std::vector<char*> envp;
  for (char** entry = environ; *entry; ++entry) envp.push_back(*entry);
  for (std::string& entry : extra) envp.push_back(entry.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, argv[0], &files, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&files);
  if (spawned != 0) {
    error = std::string("cannot start ") + argv[0];
    return false;
  }
  const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > limit) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      error = arguments[0] + " took longer than a minute";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    error = arguments[0] + " failed";
    return false;
  }
  return true;
}

// Runs headless Chromium with the arguments, its output into a file.
inline bool RunChromium(const std::filesystem::path& chromium, const std::filesystem::path& profile,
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
  return RunProgram(std::move(all), {}, output, error);
}

// The page as headless Chromium shows it (its DOM once loaded) into shown;
// the browser's files go into the folder.
inline bool ReadShownPage(const std::filesystem::path& chromium, const std::filesystem::path& folder,
                          const std::string& url, std::string& shown, std::string& error) {
  const auto dom = folder / "dom.html";
  if (!RunChromium(chromium, folder / "profile-dom", {"--dump-dom", url}, dom, error)) return false;
  shown = sdk_test::ReadText(dom);
  return true;
}

// What the browser shows clipped on a panel page: each caption (a region's
// text) that runs out of its region or into another region's control, as
// "region: what", joined with "; "; "none" when every caption fits. The page
// is read from a copy with a script that measures the laid-out text.
inline bool ClippedCaptions(const std::filesystem::path& chromium, const std::filesystem::path& folder,
                            const std::filesystem::path& page, std::string& clipped, std::string& error) {
  constexpr const char* kMeasure = R"(<script>
const problems = [];
const regions = [...document.querySelectorAll('.panel .region')].filter((r) => !r.classList.contains('layout'));
const inside = (a, b) => a.right > b.left + 0.5 && a.left < b.right - 0.5 && a.bottom > b.top + 0.5 && a.top < b.bottom - 0.5;
for (const region of regions) {
  const own = region.getBoundingClientRect();
  const walker = document.createTreeWalker(region, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    if (!node.textContent.trim() || node.parentElement.closest('option')) continue;  // a list's items pop up
    const range = document.createRange();
    range.selectNodeContents(node);
    const text = range.getBoundingClientRect();
    const name = region.dataset.region;
    if (text.left < own.left - 0.5 || text.right > own.right + 0.5) problems.push(name + ': "' + node.textContent + '" is clipped');
    for (const other of regions) {
      if (other !== region && !other.contains(region) && !region.contains(other) && inside(text, other.getBoundingClientRect()))
        problems.push(name + ': "' + node.textContent + '" runs into ' + other.dataset.region);
    }
  }
}
document.body.setAttribute('data-clipped', problems.join('; ') || 'none');
</script>
)";
  std::string html = sdk_test::ReadText(page);
  const std::size_t end = html.rfind("</body>");
  if (end == std::string::npos) {
    error = page.string() + " has no </body>";
    return false;
  }
  html.insert(end, kMeasure);
  const auto measured = folder / "measured.html";
  sdk_test::WriteText(measured, html);
  std::string shown;
  if (!ReadShownPage(chromium, folder, "file://" + measured.string(), shown, error)) return false;
  const std::string attribute = "data-clipped=\"";
  const std::size_t at = shown.find(attribute);
  if (at == std::string::npos) {
    error = "the measuring script did not run";
    return false;
  }
  const std::size_t from = at + attribute.size();
  clipped = shown.substr(from, shown.find('"', from) - from);
  return true;
}

// A screenshot of the page at width x height, its PNG bytes into png; a copy
// is kept in the build folder's panel-screenshots under keptName, for the
// READMEs' pictures.
inline bool TakeScreenshot(const std::filesystem::path& chromium, const std::filesystem::path& folder,
                           const std::string& url, int width, int height, const std::string& keptName, std::string& png,
                           std::string& error) {
  const auto shot = folder / "panel.png";
  if (!RunChromium(chromium, folder / "profile-shot",
                   {"--screenshot=" + shot.string(),
                    "--window-size=" + std::to_string(width) + "," + std::to_string(height), url},
                   folder / "shot.log", error))
    return false;
  png = sdk_test::ReadText(shot);
  const auto kept = std::filesystem::path(RAVLO_BINARY_DIR) / "panel-screenshots" / keptName;
  std::filesystem::create_directories(kept.parent_path());
  sdk_test::WriteText(kept, png);
  return true;
}

// The width and height in a PNG's header, or 0 x 0 when it is no PNG.
inline std::pair<unsigned, unsigned> PngSize(const std::string& png) {
  if (png.size() < 24 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || png.compare(12, 4, "IHDR") != 0) return {};
  const auto word = [&png](std::size_t at) {
    unsigned value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(png[at + i]);
    return value;
  };
  return {word(16), word(20)};
}

}  // namespace host_test
