/*
 * Reads and writes sectioned key/value settings files, keeping one in-memory document per path for
 * its writable users. A name is resolved to a path, Open finds or loads the content for it, and
 * Get and Set work on that document under the content's mutex. FBConfigFile::Set changes memory
 * first and then rewrites the whole file, so a failed write still leaves the new value readable.
 * host::SetConfigValue goes the other way: it writes an altered copy and adopts it only once it is
 * on disk.
 */
#include <cstdio>
#include <map>
#include <string>

#include "fbsdk/fbconfigfile.h"
#include "fbsdk/host/config_document.h"
#include "fbsdk/host/config_files.h"
#include "fbsdk/host/files.h"
#include "fbsdk/host/runtime.h"
#include "ravlo/thread_safety.h"
#include "runtime_state.h"

namespace ORSDK2015 {
namespace detail {
namespace {

// Configuration files are small; a larger one is not ours to rewrite.
constexpr std::size_t kMaxConfigBytes = 4 * 1024 * 1024;

void Warn(const std::string& message) { std::fprintf(stderr, "animhost: %s\n", message.c_str()); }

}  // namespace

// One configuration file's content, shared by the objects that name it.
struct ConfigContent {
  ravlo::Mutex mutex;
  std::filesystem::path path;  // empty: memory only
  host::ConfigDocument document GUARDED_BY(mutex);
  // Becomes false when the file is there but could not be read, so that a save does not replace
  // settings that were never loaded.
  bool writable GUARDED_BY(mutex) = true;
  // Limits the warning to the first of a run of failed writes; a successful write arms it again.
  bool failureReported GUARDED_BY(mutex) = false;
};

namespace {

// Weak pointers let a content go with its last user. The expired entry stays in the map, and the
// next Open of that path loads the file again into it.
struct ContentCache {
  ravlo::Mutex mutex;
  std::map<std::string, std::weak_ptr<ConfigContent>> contents GUARDED_BY(mutex);
};
ContentCache& Cache() {
  static ContentCache cache;
  return cache;
}

std::shared_ptr<ConfigContent> Load(const std::filesystem::path& path) {
  auto content = std::make_shared<ConfigContent>();
  content->path = path;
  // No one else sees the content yet; the lock only keeps every write under it.
  ravlo::MutexLock lock(content->mutex);
  std::error_code error;
  // Only a file known to be absent counts as new, empty and writable. If its existence cannot be
  // determined, error is set, and the read below decides whether the content is writable.
  if (!std::filesystem::exists(path, error) && !error) return content;
  std::string text;
  host::Status status = host::ReadFile(path, kMaxConfigBytes, text);
  if (!status) {
    content->writable = false;
    Warn(status.message() + "; its settings are kept in memory only and the file is left as it is");
    return content;
  }
  content->document = host::ConfigDocument::Parse(text);
  return content;
}

// The cache stays locked during Load, so two threads opening one path cannot end up with separate
// contents. The lock order is cache first, then content. Without sharing, the caller gets a
// private copy read afresh.
std::shared_ptr<ConfigContent> Open(const std::filesystem::path& path, bool shared) {
  if (!shared) return Load(path);
  ContentCache& cache = Cache();
  ravlo::MutexLock lock(cache.mutex);
  auto& slot = cache.contents[path.string()];
  if (auto existing = slot.lock()) return existing;
  auto content = Load(path);
  slot = content;
  return content;
}

// The file that a configuration name stands for; empty when the name is not
// usable (with a message).
std::filesystem::path Resolve(const char* name) {
  if (!name || !*name) {
    Warn("a configuration file without a name is kept in memory only");
    return {};
  }
  std::error_code error;
  // A plain name is a path, relative to the current directory if not absolute. With '@' it is a
  // file in the configuration folder: "@a.txt" gives a.txt there, while "@a/b.txt" is refused.
  if (name[0] != '@') return std::filesystem::absolute(name, error);
  const std::string fileName = name + 1;
  if (fileName.empty() || fileName == "." || fileName == ".." || fileName.find('/') != std::string::npos) {
    Warn(std::string("configuration file name \"") + name + "\" is not a plain file name; it is kept in memory only");
    return {};
  }
  const auto runtime = RuntimeState::Current();
  const std::filesystem::path folder = runtime ? runtime->ConfigFolder() : host::DefaultConfigFolder();
  return std::filesystem::absolute(folder / fileName, error);
}

}  // namespace

class ConfigFileState {
 public:
  ConfigFileState(const char* name, bool virtualFile, bool readOnly) : mReadOnly(readOnly) {
    const std::filesystem::path path = virtualFile ? std::filesystem::path() : Resolve(name);
    mPathText = path.string();
    // An empty path, from a virtual file or an unusable name, gets a content of its own that is
    // never cached. A read-only object also gets its own, so its changes stay invisible to others.
    mContent = path.empty() ? std::make_shared<ConfigContent>() : Open(path, !readOnly);
  }

  // The result is not a copy: it points into the document, or is defaultValue itself.
  const char* Get(const char* section, const char* key, const char* defaultValue) {
    if (!section || !key) return defaultValue;
    ravlo::MutexLock lock(mContent->mutex);
    const std::string* value = mContent->document.Find(section, key);
    return value ? value->c_str() : defaultValue;
  }

  bool Set(const char* section, const char* key, const char* value, const char* comment) {
    if (!section || !key || !value) return false;
    // The value may point into this very document: copy before changing it.
    const std::string newValue = value;
    ravlo::MutexLock lock(mContent->mutex);
    host::Status stored = mContent->document.Set(section, key, newValue, comment ? comment : "");
    if (!stored) {
      Warn(Where() + ": cannot set [" + section + "] " + key + ": " + stored.message());
      return false;
    }
    // For these objects the change in memory is the whole job, hence success. An unwritable
    // content returns false below, although Get will already give the new value.
    if (mReadOnly || mContent->path.empty()) return true;
    if (!mContent->writable) return false;
    host::Status written = host::WriteFileAtomically(mContent->path, mContent->document.ToText());
    if (!written) {
      if (!mContent->failureReported) Warn(written.message() + "; the settings are kept in memory");
      mContent->failureReported = true;
      return false;
    }
    mContent->failureReported = false;
    return true;
  }

  const char* Path() const { return mPathText.c_str(); }

 private:
  std::string Where() const { return mPathText.empty() ? std::string("configuration in memory") : mPathText; }

  const bool mReadOnly;
  std::string mPathText;
  std::shared_ptr<ConfigContent> mContent;
};

}  // namespace detail

// Returns its errors instead of printing them, and takes a plain file name without the '@' form.
host::Status host::SetConfigValue(const std::filesystem::path& folder, std::string_view fileName,
                                  std::string_view section, std::string_view key, std::string_view value) {
  const std::string name(fileName);
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
    return Status::Error("configuration file name \"" + name + "\" is not a plain file name");
  }
  std::error_code error;
  const std::filesystem::path path = std::filesystem::absolute(folder / name, error);
  if (error) return Status::Error("configuration file " + (folder / name).string() + ": " + error.message());
  // Opened as shared, so FBConfigFile objects already writing to this path see the new value too.
  const auto content = detail::Open(path, true);
  ravlo::MutexLock lock(content->mutex);
  if (!content->writable) return Status::Error("cannot write " + path.string() + ": it could not be read");
  // The copy is made through the text form. If setting or writing fails, the shared document is
  // still as it was.
  ConfigDocument changed = ConfigDocument::Parse(content->document.ToText());
  if (Status stored = changed.Set(section, key, value); !stored) {
    return Status::Error(path.string() + ": cannot set [" + std::string(section) + "] " + std::string(key) + ": " +
                         stored.message());
  }
  if (Status written = WriteFileAtomically(path, changed.ToText()); !written) return written;
  content->document = std::move(changed);
  return Status::Ok();
}

FBConfigFile::FBConfigFile(const char* name, bool virtualFile, bool readOnly)
    : mState(std::make_unique<detail::ConfigFileState>(name, virtualFile, readOnly)) {}

FBConfigFile::~FBConfigFile() = default;

const char* FBConfigFile::Get(const char* section, const char* key, const char* defaultValue) {
  return mState->Get(section, key, defaultValue);
}

bool FBConfigFile::Set(const char* section, const char* key, const char* value, const char* comment) {
  return mState->Set(section, key, value, comment);
}

const char* FBConfigFile::GetPath() const { return mState->Path(); }

}  // namespace ORSDK2015
