#pragma once
// Runs one of the built programs (or another, by its path) as a child
// process, its output going to files that the test reads while it runs,
// optionally under lowered limits.

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace ravlo::test {

// Limits the child runs under; 0 leaves one as it is.
struct ChildLimits {
  rlim_t openFiles = 0;
  rlim_t addressSpaceBytes = 0;
};

class Program {
 public:
  Program(const std::string& name, const std::vector<std::string>& args, ChildLimits limits = {}) {
    static int counter = 0;
    const std::filesystem::path dir = std::filesystem::temp_directory_path();
    // A name is a built program; a path is any other.
    const bool built = name.find('/') == std::string::npos;
    const std::string stem = std::filesystem::path(name).filename().string() + "-" + std::to_string(::getpid()) + "-" +
                             std::to_string(++counter);
    mOut = dir / (stem + ".out");
    mErr = dir / (stem + ".err");
    const std::string path = built ? std::string(RAVLO_BINARY_DIR) + "/bin/" + name : name;
    std::vector<std::string> all{path};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Everything the child needs is ready before fork: after it, only calls that are safe there.
    const std::string out = mOut.string(), err = mErr.string();
    mPid = ::fork();
    if (mPid == 0) {
      const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (outFd < 0 || errFd < 0 || ::dup2(outFd, 1) < 0 || ::dup2(errFd, 2) < 0) ::_exit(127);
      if (limits.openFiles > 0) {
        const rlimit files{limits.openFiles, limits.openFiles};
        if (::setrlimit(RLIMIT_NOFILE, &files) != 0) ::_exit(126);
      }
      if (limits.addressSpaceBytes > 0) {
        const rlimit space{limits.addressSpaceBytes, limits.addressSpaceBytes};
        if (::setrlimit(RLIMIT_AS, &space) != 0) ::_exit(126);
      }
      sigset_t none;
      sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      ::execve(path.c_str(), argv.data(), environ);
      ::_exit(127);
    }
  }
  ~Program() {
    if (mPid > 0 && !mExit) {
      ::kill(mPid, SIGKILL);
      ::waitpid(mPid, nullptr, 0);
    }
    std::error_code ignored;
    std::filesystem::remove(mOut, ignored);
    std::filesystem::remove(mErr, ignored);
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  bool started() const { return mPid > 0; }
  void signal(int sig) const { ::kill(mPid, sig); }

  // The exit code, once the program ended within `timeout` (-1: by a signal).
  std::optional<int> wait(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!mExit) {
      int status = 0;
      if (::waitpid(mPid, &status, WNOHANG) == mPid) {
        mExit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        break;
      }
      if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return mExit;
  }

  pid_t pid() const { return mPid; }

  // The largest resident memory the running child has had ("VmHWM"), in bytes; 0 when unknown.
  std::size_t peakResidentBytes() const {
    std::ifstream status("/proc/" + std::to_string(mPid) + "/status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind("VmHWM:", 0) == 0) return static_cast<std::size_t>(std::stoull(line.substr(6))) * 1024;
    return 0;
  }

  std::string out() const { return read(mOut); }
  std::string err() const { return read(mErr); }

  // Waits for `text` on standard error; returns the rest of its line.
  std::optional<std::string> waitForError(const std::string& text, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      const std::string all = err();
      if (const auto at = all.find(text); at != std::string::npos) {
        const auto end = all.find('\n', at);
        if (end != std::string::npos) return all.substr(at + text.size(), end - at - text.size());
      }
      if (wait(std::chrono::milliseconds(0))) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::nullopt;
  }

 private:
  static std::string read(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  pid_t mPid = -1;
  std::optional<int> mExit;
  std::filesystem::path mOut, mErr;
};

}  // namespace ravlo::test
