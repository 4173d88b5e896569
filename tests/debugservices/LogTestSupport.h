#pragma once

#include <debugservices/ILog.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace logtest {

using ELogLevel = KVT::ILogCategorised::ELogLevel;
using ICategory = KVT::ILogCategorised::ICategory;

// Sends the real standard output or standard error of this process (file
// descriptor 1 or 2) to a temporary file until Finish, which returns what was
// written. Keep test assertions out of the captured span: their messages
// would land in the file.
class OutputCapture {
 public:
  explicit OutputCapture(int fd);
  ~OutputCapture();
  OutputCapture(const OutputCapture&) = delete;
  OutputCapture& operator=(const OutputCapture&) = delete;

  std::string Finish();

 private:
  void Restore();

  int mFd;
  int mSavedFd = -1;
  std::FILE* mFile = nullptr;
};

std::vector<std::string> SplitLines(const std::string& text);

// base followed by a number not used before in this process: a category name
// that is new even when a test runs repeatedly in one process.
std::string FreshName(const std::string& base);

struct SinkCall {
  bool messageWasNull = false;
  std::string message;
  const ICategory* category = nullptr;
  ELogLevel level = KVT::ILogCategorised::Default;
  std::string file;
  unsigned int line = 0;

  bool operator==(const SinkCall&) const = default;
};

// The call a sink should see; a null message or file as the sink records it.
SinkCall Call(const char* message, const ICategory* category, ELogLevel level, const char* file, unsigned int line);
void PrintTo(const SinkCall& call, std::ostream* out);

// A sink that keeps every call; safe to call from several threads.
class RecordingSink final : public KVT::ILogHandler {
 public:
  void OnLog(const char* message, const ICategory* category, ELogLevel level, const char* file,
             unsigned int line) override;
  void OnClose(const char* text) override;

  std::vector<SinkCall> Calls() const;
  std::vector<std::string> Closes() const;

 private:
  mutable std::mutex mMutex;
  std::vector<SinkCall> mCalls;
  std::vector<std::string> mCloses;
};

// Leaves the process-wide log as a fresh one would be: no sink, global level
// Default. Categories stay (the table only grows), so each test uses names of
// its own.
class LogTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  KVT::ILogCategorised& log = KVT::GlobalLog();
};

}  // namespace logtest
