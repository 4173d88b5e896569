/*
 * Gives the log tests a redirect of a real file descriptor, a sink that records its calls and a
 * fixture that resets the shared log around each test. Expected and recorded calls are both built
 * by Call, so they treat null alike and can be compared with ==.
 */
#include "LogTestSupport.h"

#include <unistd.h>

#include <atomic>
#include <iostream>
#include <sstream>
#include <stdexcept>

namespace logtest {
namespace {

// Text may wait in the buffers of iostreams or of C stdio. Both are emptied before a descriptor is
// switched, or the text would end up on the wrong side.
void FlushStandardStreams() {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(stdout);
  std::fflush(stderr);
}

}  // namespace

OutputCapture::OutputCapture(int fd) : mFd(fd) {
  FlushStandardStreams();
  mFile = std::tmpfile();
  if (mFile == nullptr) throw std::runtime_error("cannot create a temporary file for the captured output");
  // Keeps the original target open under a second number, since dup2 is about to replace what mFd
  // refers to.
  mSavedFd = ::dup(mFd);
  if (mSavedFd < 0 || ::dup2(::fileno(mFile), mFd) < 0)
    throw std::runtime_error("cannot redirect file descriptor " + std::to_string(mFd));
}

OutputCapture::~OutputCapture() {
  // Covers a capture that was never finished, for example when a test returns early.
  Restore();
  if (mFile != nullptr) std::fclose(mFile);
}

void OutputCapture::Restore() {
  // A value of -1 means already restored, so the destructor does nothing after Finish.
  if (mSavedFd < 0) return;
  FlushStandardStreams();
  ::dup2(mSavedFd, mFd);
  ::close(mSavedFd);
  mSavedFd = -1;
}

std::string OutputCapture::Finish() {
  Restore();
  std::string text;
  // The duplicated descriptor shares its file offset with mFile, so reading would otherwise start
  // behind the captured text.
  std::rewind(mFile);
  char chunk[4096];
  std::size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, mFile)) > 0) text.append(chunk, got);
  return text;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // A final newline adds no empty line: "a\nb\n" gives two entries, "a\n\nb" three.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string FreshName(const std::string& base) {
  static std::atomic<int> s_next{0};
  return base + std::to_string(s_next.fetch_add(1));
}

SinkCall Call(const char* message, const ICategory* category, ELogLevel level, const char* file, unsigned int line) {
  SinkCall call;
  // The flag keeps a null message distinct from an empty one; a null file has no flag and equals
  // "".
  call.messageWasNull = message == nullptr;
  call.message = message == nullptr ? "" : message;
  call.category = category;
  call.level = level;
  call.file = file == nullptr ? "" : file;
  call.line = line;
  return call;
}

void PrintTo(const SinkCall& call, std::ostream* out) {
  *out << "OnLog(" << (call.messageWasNull ? "null" : '"' + call.message + '"') << ", "
       << (call.category == nullptr ? "no category" : call.category->Name()) << ", level " << call.level << ", "
       << call.file << ":" << call.line << ")";
}

void RecordingSink::OnLog(const char* message, const ICategory* category, ELogLevel level, const char* file,
                          unsigned int line) {
  SinkCall call = Call(message, category, level, file, line);
  std::lock_guard<std::mutex> lock(mMutex);
  mCalls.push_back(std::move(call));
}

void RecordingSink::OnClose(const char* text) {
  std::lock_guard<std::mutex> lock(mMutex);
  mCloses.emplace_back(text == nullptr ? "" : text);
}

std::vector<SinkCall> RecordingSink::Calls() const {
  std::lock_guard<std::mutex> lock(mMutex);
  // The copy is made under the lock, so callers can walk it while other threads still log.
  return mCalls;
}

std::vector<std::string> RecordingSink::Closes() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return mCloses;
}

void LogTest::SetUp() {
  log.Close("test start");
  log.SetGlobalLogLevel(KVT::ILogCategorised::Default);
}

void LogTest::TearDown() {
  log.Close("test end");
  log.SetGlobalLogLevel(KVT::ILogCategorised::Default);
}

}  // namespace logtest
