#pragma once

// The per-thread log stream behind LoggingDetail::GlobalLogStream.

#include <debugservices/ILog.h>

#include <ios>
#include <istream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

namespace DebugServices {

// Collects what a thread writes and hands it to the global log as one message
// on every sync (flush). Used by one thread only; used for char only, since
// the log takes char text.
template <class CharT, class Traits = std::char_traits<CharT>>
class VLogStringBuf final : public std::basic_stringbuf<CharT, Traits> {
 public:
  using ICategory = KVT::ILogCategorised::ICategory;
  using ELogLevel = KVT::ILogCategorised::ELogLevel;

  VLogStringBuf() : std::basic_stringbuf<CharT, Traits>(std::ios_base::in | std::ios_base::out) {}

  // The values under which the pending text will be emitted.
  void SetTarget(const ICategory* category, ELogLevel level, const char* file, unsigned int line) {
    mCategory = category;
    mLevel = level;
    mFile = file;
    mLine = line;
  }

  const ICategory* Category() const { return mCategory; }

 protected:
  int sync() override {
    const std::basic_string_view<CharT, Traits> pending = this->view();
    if (pending.empty()) return 0;
    // The text leaves the buffer before the log sees it: a sink that logs
    // through this thread's stream re-enters here and must find only its
    // own text. The spare string keeps its capacity between emissions.
    std::basic_string<CharT, Traits> text = std::move(mSpareText);
    text.assign(pending);
    this->str(std::basic_string<CharT, Traits>());
    KVT::ILogCategorised& log = KVT::GlobalLog();
    if (mCategory != nullptr)
      log.LogWithCategory(text.c_str(), *mCategory, mLevel, mFile, mLine);
    else
      log.Log(text.c_str(), mFile, mLine);
    mSpareText = std::move(text);
    return 0;
  }

 private:
  const ICategory* mCategory = nullptr;
  ELogLevel mLevel = KVT::ILogCategorised::Default;
  const char* mFile = nullptr;
  unsigned int mLine = 0;
  std::basic_string<CharT, Traits> mSpareText;
};

// A thread's log stream: an iostream over its own VLogStringBuf.
template <class CharT, class Traits = std::char_traits<CharT>>
class VLogStream final : public std::basic_iostream<CharT, Traits> {
 public:
  VLogStream() { this->init(&mBuffer); }

  VLogStringBuf<CharT, Traits>& Buffer() { return mBuffer; }

 private:
  VLogStringBuf<CharT, Traits> mBuffer;
};

}  // namespace DebugServices
