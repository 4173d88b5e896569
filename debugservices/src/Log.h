#pragma once

// The log object behind KVT::GlobalLog(): category table, levels, sink and the
// standard-output lines.

#include <debugservices/ILog.h>

#include <atomic>
#include <boost/thread/lock_guard.hpp>
#include <boost/thread/lock_types.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/weak_ptr.hpp>
#include <cstdint>
#include <map>
#include <string>

namespace DebugServices {

// The process-wide level, shared by every VLog. A single atomic word: read and
// written without the log's lock, with no ordering against other data.
inline std::atomic<KVT::ILogCategorised::ELogLevel>& GlobalLogLevelStatic() {
  static std::atomic<KVT::ILogCategorised::ELogLevel> LogLevelStatic{KVT::ILogCategorised::Default};
  return LogLevelStatic;
}

class VLog final : public KVT::ILogCategorised {
 public:
  class VCategory final : public ICategory {
   public:
    const char* Name() const override;
    int Index() const override;
    // Inline, so that the filtered path of LogWithCategory inlines it. Both
    // levels are read and one is chosen without a branch, which measured
    // faster there than testing the flag first.
    ELogLevel ActualLevel() const override {
      const ELogLevel global = GlobalLogLevelStatic().load(std::memory_order_relaxed);
      const ELogLevel local = mLocalLevel.load(std::memory_order_relaxed);
      return mUseGlobalLevel.load(std::memory_order_relaxed) ? global : local;
    }
    ELogLevel LocalLevel() const override;

   private:
    friend class VLog;

    // Set once, under the log's mutex, before anyone gets the category;
    // constant afterwards.
    std::string mName;
    std::int32_t mIndex = -1;
    // Written under the log's mutex, read by ActualLevel without it while
    // logging: single atomic words, no ordering needed.
    std::atomic<ELogLevel> mLocalLevel{Default};
    std::atomic<bool> mUseGlobalLevel{true};
  };

  VLog() = default;
  ~VLog() override = default;
  VLog(const VLog&) = delete;
  VLog& operator=(const VLog&) = delete;

  void Log(const char* message, const char* file, unsigned int line) override;
  void Close(const char* text) override;

  std::size_t CategoryNames(VVectorStd<VStringStd>& names) const override;
  ICategory& Category(const std::string& name) override;
  const ICategory* HasCategory(const std::string& name) const override;
  void LogWithCategory(const char* message, const ICategory& category, ELogLevel level, const char* file,
                       unsigned int line) override;
  void SetGlobalLogLevel(ELogLevel level) override;
  ELogLevel GlobalLogLevel() const override;
  void UseGlobalLogLevel(const std::string& name, bool use) override;
  bool UsingGlobalLogLevel(const std::string& name) const override;
  void SetLogLevel(const std::string& name, ELogLevel level) override;
  bool LogLevel(const std::string& name, ELogLevel& level) const override;
  void InstallLogSinkOnce(boost::weak_ptr<KVT::ILogHandler> sink) override;

 private:
  // LogWithCategory for a category of another type than VCategory.
  [[gnu::noinline]] void LogWithAnyCategory(const char* message, const ICategory& category, ELogLevel level,
                                            const char* file, unsigned int line);
  // LogWithCategory after its level test passed.
  [[gnu::noinline]] void DeliverCategorised(const char* message, const ICategory& category, ELogLevel level,
                                            const char* file, unsigned int line);

  // The caller holds mMutex.
  VCategory& FindOrAddCategory(const std::string& name);
  const VCategory* FindCategoryOrReturnNull(const std::string& name) const;

  // Guards mSink, mCategories and the standard-output lines. On a cache line
  // of its own: under contention the mutex line moves between cores, and
  // every call into the log reads the object's vtable pointer.
  alignas(64) mutable boost::mutex mMutex;
  boost::weak_ptr<KVT::ILogHandler> mSink;
  // Byte-wise name order. Categories live in the nodes and are never
  // removed, so references handed out stay valid for the log's life.
  std::map<std::string, VCategory> mCategories;
};

}  // namespace DebugServices

namespace KVT {
// Made during the library's static initialisation, so that the log and the
// process-wide level exist as soon as the library is loaded.
extern ILogCategorised* s_GuaranteedStaticInitialisationTimeLog;
extern std::atomic<ILogCategorised::ELogLevel>* s_GuaranteedStaticInitialisationTimeLogLevel;
}  // namespace KVT
