// The process-wide object registry and library list.
#include <algorithm>

#include "fbsdk/fblibrary.h"
#include "fbsdk/host/plugin_call.h"
#include "fbsdk/host/plugins.h"
#include "fbsdk/host/registry.h"
#include "ravlo/thread_safety.h"

namespace ORSDK2015 {
namespace {

// Entries stay in registration order and are searched linearly; FBObject_Register keeps each pair
// of group and entry unique.
struct Registry {
  ravlo::Mutex mutex;
  std::vector<host::RegistryEntry> entries GUARDED_BY(mutex);
};
Registry& TheRegistry() {
  // Built on first use, so a registration made from another file's static initialiser finds it
  // ready.
  static Registry registry;
  return registry;
}

struct LibraryRecord {
  FBLibraryBase* library;
  // Set when TakeLibraries hands the library out for opening, before its hooks run, so it stays
  // true even when a hook fails.
  bool opened;
};
struct Libraries {
  ravlo::Mutex mutex;
  std::vector<LibraryRecord> records GUARDED_BY(mutex);  // in construction order
};
Libraries& TheLibraries() {
  // The first library constructor builds this list before it finishes itself, so a library object
  // with static storage is destroyed before the list that its destructor uses.
  static Libraries libraries;
  return libraries;
}

}  // namespace

bool FBObject_Register(const char* group, const char* entry, const char* description, kFBObjectCreatorFnc creator,
                       bool iconFlag, const char* iconFile) {
  if (!group || !*group || !entry || !*entry || !creator) return false;
  Registry& registry = TheRegistry();
  ravlo::MutexLock lock(registry.mutex);
  for (const host::RegistryEntry& existing : registry.entries) {
    // The first registration wins. The same entry name under another group is a different key and
    // is accepted.
    if (existing.group == group && existing.entry == entry) return false;
  }
  registry.entries.push_back(
      host::RegistryEntry{group, entry, description ? description : "", creator, iconFlag, iconFile ? iconFile : ""});
  return true;
}

FBLibraryBase::FBLibraryBase() {
  Libraries& libraries = TheLibraries();
  ravlo::MutexLock lock(libraries.mutex);
  // The derived part of the object does not exist yet at this point, so only the pointer is stored
  // and the hooks wait for OpenLibraries.
  libraries.records.push_back(LibraryRecord{this, false});
}

FBLibraryBase::~FBLibraryBase() {
  Libraries& libraries = TheLibraries();
  ravlo::MutexLock lock(libraries.mutex);
  // Keeps a later open or close from calling hooks on a destroyed object.
  std::erase_if(libraries.records, [this](const LibraryRecord& record) { return record.library == this; });
}

// The default hooks answer true, so a library that overrides only some of them still gets through
// the chain in OpenLibraries.
bool FBLibraryBase::LibInit() { return true; }
bool FBLibraryBase::LibOpen() { return true; }
bool FBLibraryBase::LibReady() { return true; }
bool FBLibraryBase::LibClose() { return true; }
bool FBLibraryBase::LibRelease() { return true; }

namespace host {

std::vector<RegistryEntry> GetRegistryEntries() {
  Registry& registry = TheRegistry();
  ravlo::MutexLock lock(registry.mutex);
  // A copy made under the lock: the caller can walk it freely, but does not see later
  // registrations.
  return registry.entries;
}

bool FindRegistryEntry(std::string_view group, std::string_view entry, RegistryEntry& found) {
  Registry& registry = TheRegistry();
  ravlo::MutexLock lock(registry.mutex);
  for (const RegistryEntry& existing : registry.entries) {
    if (existing.group == group && existing.entry == entry) {
      found = existing;
      return true;
    }
  }
  return false;
}

namespace {

// The libraries in one state, taken from the list so that hooks run without
// the lock; marks them with the new state.
std::vector<FBLibraryBase*> TakeLibraries(bool opened, bool newestFirst) {
  Libraries& libraries = TheLibraries();
  ravlo::MutexLock lock(libraries.mutex);
  std::vector<FBLibraryBase*> taken;
  for (LibraryRecord& record : libraries.records) {
    if (record.opened != opened) continue;
    // The mark changes here, so a second OpenLibraries call skips libraries already taken and runs
    // hooks only for those added since.
    record.opened = !opened;
    taken.push_back(record.library);
  }
  // Libraries constructed as A, B, C are closed as C, B, A.
  if (newestFirst) std::reverse(taken.begin(), taken.end());
  return taken;
}

// Runs one hook of a library object; false, with the reason added to
// failures, when it answered false or threw.
bool RunHook(FBLibraryBase& library, bool (FBLibraryBase::*hook)(), const char* hookName, std::string& failures) {
  // Answers false so that it can end the || below. Two failures read like "a: LibInit failed; b:
  // LibOpen failed".
  const auto fail = [&](const std::string& why) {
    std::string name = LibraryOfClass(library);
    if (name.empty()) name = "a library";
    failures += std::string(failures.empty() ? "" : "; ") + name + ": " + hookName + " " + why;
    return false;
  };
  // An exception becomes a failure text, so one throwing library does not keep the others from
  // their hooks.
  try {
    return (library.*hook)() || fail("failed");
  } catch (...) {
    return fail(DescribeThrown(std::current_exception()));
  }
}

}  // namespace

Status OpenLibraries() {
  std::string failures;
  for (FBLibraryBase* library : TakeLibraries(false, false)) {
    // The first hook to fail skips the remaining hooks of this library only; the loop goes on with
    // the next one.
    RunHook(*library, &FBLibraryBase::LibInit, "LibInit", failures) &&
        RunHook(*library, &FBLibraryBase::LibOpen, "LibOpen", failures) &&
        RunHook(*library, &FBLibraryBase::LibReady, "LibReady", failures);
  }
  return failures.empty() ? Status::Ok() : Status::Error(failures);
}

Status CloseLibraries() {
  std::string failures;
  for (FBLibraryBase* library : TakeLibraries(true, true)) {
    // Unlike opening, the hooks are not chained: LibRelease runs even when LibClose failed.
    // Libraries whose opening failed come through here too, since they were marked as opened.
    RunHook(*library, &FBLibraryBase::LibClose, "LibClose", failures);
    RunHook(*library, &FBLibraryBase::LibRelease, "LibRelease", failures);
  }
  return failures.empty() ? Status::Ok() : Status::Error(failures);
}

int GetLibraryCount() {
  Libraries& libraries = TheLibraries();
  ravlo::MutexLock lock(libraries.mutex);
  return static_cast<int>(libraries.records.size());
}

}  // namespace host
}  // namespace ORSDK2015
