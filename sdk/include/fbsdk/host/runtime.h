#pragma once
// The host runtime: the state of one running host. It holds the scene (models
// and namespaces), the devices and other components created in it, the takes,
// the transport, the reference-time list, the progress log, the config folder
// and the system clock. Host SDK objects (FBSystem, FBPlayerControl,
// FBReferenceTime, components) are handles on the runtime that was current
// when they were constructed.
//
// Current runtime: constructing a runtime makes it current; MakeCurrent makes
// another live one current; destroying the current runtime makes the most
// recently constructed runtime still alive current, or none. Tests create a
// fresh runtime (with a temporary config folder and a manual clock) and
// destroy it at the end, so no test sees another's state. Process-wide, as
// library loads are: the object registry (registry.h), the loaded libraries
// (plugins.h) and the type-id counter.
//
// Destroying a runtime deletes, through FBDelete, every heap component still
// in it: layouts first, then devices, then the rest; components that live by
// value elsewhere are detached and keep working without a host.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "fbsdk/fbdevice.h"
#include "fbsdk/fblayout.h"
#include "fbsdk/fbscene.h"
#include "fbsdk/fbsdk_export.h"
#include "fbsdk/fbtake.h"
#include "fbsdk/fbtime.h"
#include "fbsdk/host/clock.h"
#include "fbsdk/host/status.h"

namespace ORSDK2015 {
namespace detail {
class RuntimeState;
}

namespace host {

// One change of a progress display (fbprogress.h).
struct ProgressRecord {
  enum class Kind { kOpened, kCaption, kText, kPercent, kClosed };
  int progressId = 0;  // the display, numbered from 1 in order of creation
  Kind kind = Kind::kOpened;
  std::string text;  // caption or text
  int percent = 0;
};

struct ReferenceTimeEntry {
  int index = -1;
  std::string name;
  bool timeSet = false;  // SetTime was called since Add
  FBTime referenceTime;
  FBTime systemTime;
};

struct RuntimeOptions {
  // Folder of the "@" configuration files; empty: DefaultConfigFolder().
  std::filesystem::path configFolder;
  // The system clock; null: a SteadyClock started with the runtime.
  std::shared_ptr<Clock> clock;
  // Called, on the thread that made the change, for every progress record.
  std::function<void(const ProgressRecord&)> onProgress;
  // Whether the user asked to cancel the operation running (Ctrl-C, the
  // cancel button of a progress display): FBProgress::UserRequestCancell.
  // Called from the thread of the operation. Null: never.
  std::function<bool()> isCancelRequested;
};

// Counts every change to the structure of the scenes of this process: an
// object added to or taken out of a host list (children, model templates,
// bindings, a device's output nodes), an object-valued property that follows
// its target (a template's bound model, a device's binding root) set or
// cleared, a component deleted. What the host derives from the structure (the
// evaluation's node-to-model table) it rebuilds when this has changed. Any
// thread.
FBSDK_API std::uint64_t GetStructureVersion();

// ANIMHOST_CONFIG_DIR when set and not empty, else $XDG_CONFIG_HOME/animhost,
// else $HOME/.config/animhost, else animhost-config in the working folder.
FBSDK_API std::filesystem::path DefaultConfigFolder();

class FBSDK_API Runtime {
 public:
  explicit Runtime(RuntimeOptions options = {});
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;
  ~Runtime();

  // Any thread.
  static Runtime* Current();
  void MakeCurrent();

  // Clock and times; any thread.
  const Clock& GetClock() const;
  FBTime GetSystemTime() const;
  FBTime GetLocalTime() const;
  void SetLocalTime(FBTime time);
  const std::filesystem::path& GetConfigFolder() const;

  // Transport flags as FBPlayerControl reports them; any thread.
  void SetPlaying(bool playing);
  void SetRecording(bool recording);
  bool IsPlaying() const;
  bool IsRecording() const;

  // Creation through the registry, as a user creates objects; makes this
  // runtime current first. User-interface thread.
  Status CreateObject(std::string_view group, std::string_view entry, const char* name, void* data,
                      FBComponent*& created);
  // A device from a "Boxes/Devices" entry, or from the "FbxStorable/Device"
  // entry of a registered class name when fromScene is true.
  Status CreateDevice(std::string_view entry, const char* name, FBDevice*& device, bool fromScene = false);
  // The panel of a device: the "UI_Associated_ClassName" entry of its
  // registered class name, given the device's handle.
  Status CreateDeviceLayout(FBDevice& device, FBDeviceLayout*& layout);
  // Devices alive in this runtime, in creation order.
  std::vector<FBDevice*> GetDevices() const;

  FBScene& GetScene();

  // Takes. There is always at least one ("Take 001"), and one is current.
  FBTake* GetCurrentTake() const;
  bool SetCurrentTake(FBTake* take);
  FBTake* AddTake(const char* name);
  std::vector<FBTake*> GetTakes() const;

  std::vector<ReferenceTimeEntry> GetReferenceTimes() const;
  std::vector<ProgressRecord> GetProgressLog() const;

  // Fires FBSystem::OnUIIdle. User-interface thread.
  void NotifyUIIdle();

  // The lock by which the host keeps its contexts from changing the scene
  // under one another: held by whatever changes the structure of the scene
  // (creating, binding or deleting models, templates and nodes; device
  // operations) and by whatever walks it (evaluation). The SDK never takes it;
  // the host program's rule for it is in animhost/host.h.
  std::recursive_mutex& GetSceneMutex();

 private:
  std::shared_ptr<detail::RuntimeState> mState;
};

}  // namespace host
}  // namespace ORSDK2015
