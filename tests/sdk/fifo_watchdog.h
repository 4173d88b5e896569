#pragma once
// A FIFO for tests of readers that must refuse it without blocking. Run the
// reader through Run: if it still waits after the bound, the watchdog opens
// the FIFO's write end, which lets a blocked open return, and the test fails
// instead of hanging.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

namespace sdk_test {

class FifoWatchdog {
 public:
  explicit FifoWatchdog(std::filesystem::path path) : mPath(std::move(path)) {
    EXPECT_EQ(::mkfifo(mPath.c_str(), 0600), 0) << mPath;
  }
  const std::filesystem::path& path() const { return mPath; }

  // Runs the reader; false when it blocked on the FIFO.
  template <class Reader>
  bool Run(Reader&& reader) {
    bool finished = false, fired = false;
    std::mutex mutex;
    std::condition_variable changed;
    std::thread watchdog([&] {
      std::unique_lock<std::mutex> lock(mutex);
      if (changed.wait_for(lock, std::chrono::seconds(10), [&] { return finished; })) return;
      fired = true;
      const int writer = ::open(mPath.c_str(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0) ::close(writer);
    });
    reader();
    {
      std::lock_guard<std::mutex> lock(mutex);
      finished = true;
    }
    changed.notify_all();
    watchdog.join();
    return !fired;
  }

 private:
  std::filesystem::path mPath;
};

inline bool IsFifo(const std::filesystem::path& path) {
  return std::filesystem::symlink_status(path).type() == std::filesystem::file_type::fifo;
}

}  // namespace sdk_test
