#include "Log.h"

#include <boost/shared_ptr.hpp>

#include <array>
#include <cstdio>
#include <initializer_list>
#include <string_view>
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
const std::string_view* LevelPrefix(ELogLevel level)
{
    const auto index = static_cast<std::int64_t>(level) - KVT::ILogCategorised::Always;
    if (index < 0 || index >= static_cast<std::int64_t>(LEVEL_PREFIXES.size()))
        return nullptr;
    return &LEVEL_PREFIXES[static_cast<std::size_t>(index)];
}

std::string_view TextOrEmpty(const char* text)
{
    return text == nullptr ? std::string_view() : std::string_view(text);
}

// One line, written and flushed under the stdio lock as well as the log's
// mutex, so that other stdio users of the process cannot split it either.
void WriteLine(std::initializer_list<std::string_view> parts)
{
    flockfile(stdout);
    for (const std::string_view part : parts)
        fwrite_unlocked(part.data(), 1, part.size(), stdout);
    fflush_unlocked(stdout);
    funlockfile(stdout);
}

} // namespace

const char* VLog::VCategory::Name() const
{
    return mName.c_str();
}

int VLog::VCategory::Index() const
{
    return mIndex;
}

KVT::ILogCategorised::ELogLevel VLog::VCategory::ActualLevel() const
{
    return mUseGlobalLevel.load(std::memory_order_relaxed) ? GlobalLogLevelStatic().load(std::memory_order_relaxed)
                                                           : mLocalLevel.load(std::memory_order_relaxed);
}

KVT::ILogCategorised::ELogLevel VLog::VCategory::LocalLevel() const
{
    return mLocalLevel.load(std::memory_order_relaxed);
}

void VLog::Log(const char* message, const char* file, unsigned int line)
{
    boost::unique_lock<boost::mutex> lock(mMutex);
    if (const boost::shared_ptr<KVT::ILogHandler> sink = mSink.lock()) {
        // The sink runs outside the mutex and is released outside it too: it
        // may log, and its owner may be letting it go meanwhile.
        lock.unlock();
        sink->OnLog(message, nullptr, Default, file, line);
        return;
    }
    if (message == nullptr)
        return;
    WriteLine({std::string_view(message), LINE_END});
}

void VLog::LogWithCategory(const char* message, const ICategory& category, ELogLevel level, const char* file,
                           unsigned int line)
{
    if (level > category.ActualLevel())
        return;
    // The sink reference is read and, without a sink, the line written under
    // one hold of the mutex: a line costs one lock, not two.
    boost::unique_lock<boost::mutex> lock(mMutex);
    if (const boost::shared_ptr<KVT::ILogHandler> sink = mSink.lock()) {
        lock.unlock();
        sink->OnLog(message, &category, level, file, line);
        return;
    }
    const std::string_view* prefix = LevelPrefix(level);
    if (message == nullptr || prefix == nullptr)
        return;
    WriteLine({*prefix, TextOrEmpty(category.Name()), CATEGORY_SEPARATOR, std::string_view(message), LINE_END});
}

void VLog::InstallLogSinkOnce(boost::weak_ptr<KVT::ILogHandler> sink)
{
    boost::unique_lock<boost::mutex> lock(mMutex);
    mSink.swap(sink);
    lock.unlock();
    // The earlier reference ends here, outside the mutex.
}

void VLog::Close(const char* text)
{
    // Taking the reference out and forgetting it in one step closes exactly
    // the sink that this call removed; a sink installed meanwhile by another
    // thread stays installed.
    boost::weak_ptr<KVT::ILogHandler> closing;
    {
        boost::lock_guard<boost::mutex> lock(mMutex);
        closing.swap(mSink);
    }
    if (const boost::shared_ptr<KVT::ILogHandler> sink = closing.lock())
        sink->OnClose(text);
}

std::size_t VLog::CategoryNames(VVectorStd<VStringStd>& names) const
{
    {
        boost::lock_guard<boost::mutex> lock(mMutex);
        std::vector<VStringStd> table(mCategories.size());
        auto element = table.begin();
        for (const auto& entry : mCategories)
            (element++)->SetString(entry.first.c_str());
        names.Assign(table.data(), table.size());
    }
    return names.Size();
}

KVT::ILogCategorised::ICategory& VLog::Category(const std::string& name)
{
    boost::lock_guard<boost::mutex> lock(mMutex);
    return FindOrAddCategory(name);
}

const KVT::ILogCategorised::ICategory* VLog::HasCategory(const std::string& name) const
{
    boost::lock_guard<boost::mutex> lock(mMutex);
    return FindCategoryOrReturnNull(name);
}

void VLog::SetGlobalLogLevel(ELogLevel level)
{
    GlobalLogLevelStatic().store(level, std::memory_order_relaxed);
}

KVT::ILogCategorised::ELogLevel VLog::GlobalLogLevel() const
{
    return GlobalLogLevelStatic().load(std::memory_order_relaxed);
}

void VLog::UseGlobalLogLevel(const std::string& name, bool use)
{
    boost::lock_guard<boost::mutex> lock(mMutex);
    FindOrAddCategory(name).mUseGlobalLevel.store(use, std::memory_order_relaxed);
}

bool VLog::UsingGlobalLogLevel(const std::string& name) const
{
    boost::lock_guard<boost::mutex> lock(mMutex);
    const VCategory* category = FindCategoryOrReturnNull(name);
    return category != nullptr && category->mUseGlobalLevel.load(std::memory_order_relaxed);
}

void VLog::SetLogLevel(const std::string& name, ELogLevel level)
{
    boost::lock_guard<boost::mutex> lock(mMutex);
    FindOrAddCategory(name).mLocalLevel.store(level, std::memory_order_relaxed);
}

bool VLog::LogLevel(const std::string& name, ELogLevel& level) const
{
    boost::lock_guard<boost::mutex> lock(mMutex);
    const VCategory* category = FindCategoryOrReturnNull(name);
    if (category == nullptr)
        return false;
    level = category->mLocalLevel.load(std::memory_order_relaxed);
    return true;
}

VLog::VCategory& VLog::FindOrAddCategory(const std::string& name)
{
    VCategory& category = mCategories.try_emplace(name).first->second;
    if (category.mIndex == -1) {
        category.mName = name;
        category.mIndex = static_cast<std::int32_t>(mCategories.size() - 1);
    }
    return category;
}

const VLog::VCategory* VLog::FindCategoryOrReturnNull(const std::string& name) const
{
    const auto found = mCategories.find(name);
    return found == mCategories.end() ? nullptr : &found->second;
}

} // namespace DebugServices
