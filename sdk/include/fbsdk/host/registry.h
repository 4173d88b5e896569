#pragma once
// The host's object registry as the host program sees it: what libraries
// registered with FBObject_Register (fblibrary.h). Process-wide and
// thread-safe; entries are never removed.
#include <string>
#include <string_view>
#include <vector>

#include "fbsdk/fblibrary.h"
#include "fbsdk/fbsdk_export.h"

namespace ORSDK2015::host {

// Groups that the host reads.
inline constexpr const char* kGroupDevices = "Boxes/Devices";               // devices a user can create
inline constexpr const char* kGroupStorableDevices = "FbxStorable/Device";  // device classes a scene file can hold
inline constexpr const char* kGroupLayouts = "UI_Associated_ClassName";     // panels, by registered class name

struct RegistryEntry {
  std::string group;
  std::string entry;
  std::string description;
  kFBObjectCreatorFnc creator = nullptr;
  bool iconFlag = false;
  std::string iconFile;
};

// Every entry, in registration order.
FBSDK_API std::vector<RegistryEntry> GetRegistryEntries();
// The entry of the group and name; false when there is none.
FBSDK_API bool FindRegistryEntry(std::string_view group, std::string_view entry, RegistryEntry& found);

}  // namespace ORSDK2015::host
