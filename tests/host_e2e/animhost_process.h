#pragma once
// Runs animhost as a user does: a child process with its own configuration
// folder, its standard output and error captured.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace animhost_e2e {

class Process {
 public:
  // Starts the program with the arguments; ANIMHOST_CONFIG_DIR is set to
  // configFolder.
  Process(const std::string& program, const std::vector<std::string>& args, const std::filesystem::path& configFolder) {
    int outPipe[2], errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    std::vector<std::string> environment;
    for (char** variable = environ; *variable; ++variable) {
      if (std::strncmp(*variable, "ANIMHOST_CONFIG_DIR=", 20) != 0) environment.emplace_back(*variable);
    }
    environment.push_back("ANIMHOST_CONFIG_DIR=" + configFolder.string());
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto pointers = [](std::vector<std::string>& texts) {
      std::vector<char*> list;
      for (std::string& text : texts) list.push_back(text.data());
      list.push_back(nullptr);
      return list;
    };
    std::vector<char*> argPointers = pointers(argv), environmentPointers = pointers(environment);
    if (posix_spawn(&mPid, program.c_str(), &actions, nullptr, argPointers.data(), environmentPointers.data()) != 0) {
      mPid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    close(outPipe[1]);
    close(errPipe[1]);
    mOut = outPipe[0];
    mErr = errPipe[0];
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  ~Process() {
    if (mPid > 0 && !mExited) {
      kill(mPid, SIGKILL);
      Wait();
    }
    if (mOut >= 0) close(mOut);
    if (mErr >= 0) close(mErr);
  }

  bool Started() const { return mPid > 0; }
  // Reads output until the standard output holds the text, the program ends
  // or the time is up; true when the text came.
  bool WaitForOutput(const std::string& text, std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (out.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > end || !ReadSome(end)) return out.find(text) != std::string::npos;
    }
    return true;
  }
  void Signal(int signal) { kill(mPid, signal); }
  // Reads everything and waits for the end; the exit code, or -1 after a
  // signal or when the time is up (the program is then killed).
  int Wait(std::chrono::seconds limit = std::chrono::seconds(120)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (ReadSome(end)) {
    }
    if (std::chrono::steady_clock::now() > end) kill(mPid, SIGKILL);
    int status = 0;
    waitpid(mPid, &status, 0);
    mExited = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string out;
  std::string err;

 private:
  // Reads what is there; false once both outputs have ended or time is up.
  bool ReadSome(std::chrono::steady_clock::time_point end) {
    if (mOut < 0 && mErr < 0) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd fds[2] = {{mOut, POLLIN, 0}, {mErr, POLLIN, 0}};
    if (poll(fds, 2, static_cast<int>(left.count())) <= 0) return false;
    for (int i = 0; i < 2; ++i) {
      int& fd = i == 0 ? mOut : mErr;
      if (fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[4096];
      const ssize_t got = read(fd, buffer, sizeof(buffer));
      if (got > 0) {
        (i == 0 ? out : err).append(buffer, static_cast<std::size_t>(got));
      } else {
        close(fd);
        fd = -1;
      }
    }
    return true;
  }

  pid_t mPid = -1;
  int mOut = -1;
  int mErr = -1;
  bool mExited = false;
};

}  // namespace animhost_e2e
