#include "Log.h"

#include <algorithm>
#include <array>
#include <boost/shared_ptr.hpp>
#include <cstdio>
#include <span>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

namespace DebugServices {
namespace {

using ELogLevel = KVT::ILogCategorised::ELogLevel;

// Line prefixes of levels Always (1) to Debug (5).
constexpr std::array<std::string_view, 5> LEVEL_PREFIXES = {"Always:", "Error:", "Warn:", "Default:", "Debug:"};
constexpr std::string_view CATEGORY_SEPARATOR = " -> ";
constexpr std::string_view LINE_END = "\n";

// Null for a level outside Always to Debug.
const std::string_view* LevelPrefix(ELogLevel level) {
  const auto index = static_cast<std::int64_t>(level) - KVT::ILogCategorised::Always;
  if (index < 0 || index >= static_cast<std::int64_t>(LEVEL_PREFIXES.size())) return nullptr;
  return &LEVEL_PREFIXES[static_cast<std::size_t>(index)];
}

std::string_view TextOrEmpty(const char* text) { return text == nullptr ? std::string_view() : std::string_view(text); }

// One standard-output line. It is put together in a stack buffer before the
// log's mutex is taken, so that the mutex is held for one write and the flush
// only; a line too long for the buffer is written in its pieces instead. Either
// way it is written under the stdio lock too, so that other stdio users of the
// process cannot split it.
class OutputLine {
 public:
  // The parts must outlive the object.
  explicit OutputLine(std::span<const std::string_view> parts) : mParts(parts) {
    std::size_t length = 0;
    for (const std::string_view part : parts) length += part.size();
    if (length > mText.size()) return;
    char* end = mText.data();
    for (const std::string_view part : parts) end = std::copy(part.begin(), part.end(), end);
    mLength = length;
  }

  // The caller holds the log's mutex.
  void Write() const {
    flockfile(stdout);
    if (mLength != 0) {
      fwrite_unlocked(mText.data(), 1, mLength, stdout);
    } else {
      for (const std::string_view part : mParts) fwrite_unlocked(part.data(), 1, part.size(), stdout);
    }
    fflush_unlocked(stdout);
    funlockfile(stdout);
  }

 private:
  static constexpr std::size_t CAPACITY = 1024;

  std::span<const std::string_view> mParts;
  // 0 while the line is not in mText.
  std::size_t mLength = 0;
  std::array<char, CAPACITY> mText;
};

}  // namespace

const char* VLog::VCategory::Name() const { return mName.c_str(); }

int VLog::VCategory::Index() const { return mIndex; }

KVT::ILogCategorised::ELogLevel VLog::VCategory::LocalLevel() const {
  return mLocalLevel.load(std::memory_order_relaxed);
}

void VLog::Log(const char* message, const char* file, unsigned int line) {
  const std::array<std::string_view, 2> parts = {TextOrEmpty(message), LINE_END};
  const OutputLine output(parts);
  boost::unique_lock<boost::mutex> lock(mMutex);
  if (const boost::shared_ptr<KVT::ILogHandler> sink = mSink.lock()) {
    // The sink runs outside the mutex and is released outside it too: it
    // may log, and its owner may be letting it go meanwhile.
    lock.unlock();
    sink->OnLog(message, nullptr, Default, file, line);
    return;
  }
  if (message != nullptr) output.Write();
}

// Aligned to a cache line: the filtered path is a handful of instructions, and
// measured faster when they do not straddle an instruction-fetch boundary.
[[gnu::aligned(64)]] void VLog::LogWithCategory(const char* message, const ICategory& category, ELogLevel level,
                                                const char* file, unsigned int line) {
  // A filtered message should cost no more than the level test. For this
  // log's own categories (same type information, so a pointer compare) the
  // test is inlined and everything else is a tail call, so no frame is set
  // up; any other ICategory goes the general way.
  if (&typeid(category) != &typeid(VCategory)) [[unlikely]]
    return LogWithAnyCategory(message, category, level, file, line);
  if (level > static_cast<const VCategory&>(category).ActualLevel()) return;
  DeliverCategorised(message, category, level, file, line);
}

void VLog::LogWithAnyCategory(const char* message, const ICategory& category, ELogLevel level, const char* file,
                              unsigned int line) {
  if (level > category.ActualLevel()) return;
  DeliverCategorised(message, category, level, file, line);
}

void VLog::DeliverCategorised(const char* message, const ICategory& category, ELogLevel level, const char* file,
                              unsigned int line) {
  const std::string_view* prefix = LevelPrefix(level);
  const bool printable = message != nullptr && prefix != nullptr;
  const std::array<std::string_view, 5> parts = {printable ? *prefix : std::string_view(), TextOrEmpty(category.Name()),
                                                 CATEGORY_SEPARATOR, TextOrEmpty(message), LINE_END};
  const OutputLine output(parts);
  // The sink reference is read and, without a sink, the line written under
  // one hold of the mutex: a line costs one lock, not two.
  boost::unique_lock<boost::mutex> lock(mMutex);
  if (const boost::shared_ptr<KVT::ILogHandler> sink = mSink.lock()) {
    lock.unlock();
    sink->OnLog(message, &category, level, file, line);
    return;
  }
  if (printable) output.Write();
}

void VLog::InstallLogSinkOnce(boost::weak_ptr<KVT::ILogHandler> sink) {
  boost::unique_lock<boost::mutex> lock(mMutex);
  mSink.swap(sink);
  lock.unlock();
  // The earlier reference ends here, outside the mutex.
}

void VLog::Close(const char* text) {
  // Taking the reference out and forgetting it in one step closes exactly
  // the sink that this call removed; a sink installed meanwhile by another
  // thread stays installed.
  boost::weak_ptr<KVT::ILogHandler> closing;
  {
    boost::lock_guard<boost::mutex> lock(mMutex);
    closing.swap(mSink);
  }
  if (const boost::shared_ptr<KVT::ILogHandler> sink = closing.lock()) sink->OnClose(text);
}

std::size_t VLog::CategoryNames(VVectorStd<VStringStd>& names) const {
  {
    boost::lock_guard<boost::mutex> lock(mMutex);
    std::vector<VStringStd> table(mCategories.size());
    auto element = table.begin();
    for (const auto& entry : mCategories) (element++)->SetString(entry.first.c_str());
    names.Assign(table.data(), table.size());
  }
  return names.Size();
}

KVT::ILogCategorised::ICategory& VLog::Category(const std::string& name) {
  boost::lock_guard<boost::mutex> lock(mMutex);
  return FindOrAddCategory(name);
}

const KVT::ILogCategorised::ICategory* VLog::HasCategory(const std::string& name) const {
  boost::lock_guard<boost::mutex> lock(mMutex);
  return FindCategoryOrReturnNull(name);
}

void VLog::SetGlobalLogLevel(ELogLevel level) { GlobalLogLevelStatic().store(level, std::memory_order_relaxed); }

KVT::ILogCategorised::ELogLevel VLog::GlobalLogLevel() const {
  return GlobalLogLevelStatic().load(std::memory_order_relaxed);
}

void VLog::UseGlobalLogLevel(const std::string& name, bool use) {
  boost::lock_guard<boost::mutex> lock(mMutex);
  FindOrAddCategory(name).mUseGlobalLevel.store(use, std::memory_order_relaxed);
}

bool VLog::UsingGlobalLogLevel(const std::string& name) const {
  boost::lock_guard<boost::mutex> lock(mMutex);
  const VCategory* category = FindCategoryOrReturnNull(name);
  return category != nullptr && category->mUseGlobalLevel.load(std::memory_order_relaxed);
}

void VLog::SetLogLevel(const std::string& name, ELogLevel level) {
  boost::lock_guard<boost::mutex> lock(mMutex);
  FindOrAddCategory(name).mLocalLevel.store(level, std::memory_order_relaxed);
}

bool VLog::LogLevel(const std::string& name, ELogLevel& level) const {
  boost::lock_guard<boost::mutex> lock(mMutex);
  const VCategory* category = FindCategoryOrReturnNull(name);
  if (category == nullptr) return false;
  level = category->mLocalLevel.load(std::memory_order_relaxed);
  return true;
}

VLog::VCategory& VLog::FindOrAddCategory(const std::string& name) {
  VCategory& category = mCategories.try_emplace(name).first->second;
  if (category.mIndex == -1) {
    category.mName = name;
    category.mIndex = static_cast<std::int32_t>(mCategories.size() - 1);
  }
  return category;
}

const VLog::VCategory* VLog::FindCategoryOrReturnNull(const std::string& name) const {
  const auto found = mCategories.find(name);
  return found == mCategories.end() ? nullptr : &found->second;
}

}  // namespace DebugServices
