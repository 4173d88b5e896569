/*
 * Gives each test built on HostTest its own temporary folder and a runtime configured to use it,
 * along with text file helpers and a callback object that tallies events. HostTest declares folder
 * and clock before runtime because Options() reads both while the runtime is being constructed.
 * Destruction runs the other way, so the runtime is gone before its folder is deleted. A test may
 * reset or replace runtime midway and still use the folder.
 */
#pragma once
// A fresh host runtime for one test: a manual clock, a temporary config
// folder, nothing shared with other tests.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "fbsdk/fbsdk.h"
#include "fbsdk/host/access.h"
#include "fbsdk/host/runtime.h"

namespace sdk_test {

// A folder under the system's temporary folder, removed with the object.
class TemporaryFolder {
 public:
  TemporaryFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "fbsdk-test-XXXXXX").string();
    // mkdtemp writes the final name over the X characters in this buffer, so pattern is the real
    // path afterwards.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    mPath = pattern;
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  ~TemporaryFolder() {
    // Filesystem errors land in this variable and are ignored, so a failed cleanup does not throw
    // out of the destructor.
    std::error_code error;
    std::filesystem::permissions(mPath, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, error);
    std::filesystem::remove_all(mPath, error);
  }
  const std::filesystem::path& path() const { return mPath; }

 private:
  std::filesystem::path mPath;
};

// A file that cannot be opened reads as an empty string.
inline std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

class HostTest : public ::testing::Test {
 protected:
  HostTest()
      : clock(std::make_shared<ORSDK2015::host::ManualClock>()),
        runtime(std::make_unique<ORSDK2015::host::Runtime>(Options())) {}

  ORSDK2015::host::RuntimeOptions Options() {
    ORSDK2015::host::RuntimeOptions options;
    options.configFolder = folder.path();
    options.clock = clock;
    return options;
  }

  TemporaryFolder folder;
  std::shared_ptr<ORSDK2015::host::ManualClock> clock;
  std::unique_ptr<ORSDK2015::host::Runtime> runtime;
};

// Counts the events it receives.
class EventCounter : public ORSDK2015::ICallback {
 public:
  void OnEvent(ORSDK2015::HISender sender, ORSDK2015::HKEvent event) {
    ++count;
    lastSender = sender;
    // A null event is recorded as kFBEventChange, which is also the initial value, so only count
    // shows that something arrived.
    lastType = event ? event->GetType() : ORSDK2015::kFBEventChange;
  }
  ORSDK2015::FBCallback Handler() const { return static_cast<ORSDK2015::FBCallback>(&EventCounter::OnEvent); }

  int count = 0;
  ORSDK2015::HISender lastSender = nullptr;
  ORSDK2015::FBEventType lastType = ORSDK2015::kFBEventChange;
};

}  // namespace sdk_test
