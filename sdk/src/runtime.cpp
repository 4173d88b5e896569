/*
 * Wraps a shared RuntimeState in the object that a host holds, and makes plug-in objects through
 * the registry. A new Runtime becomes the current one, and destroying it takes it out of the list
 * of live runtimes before its components are deleted. CreateDevice and CreateDeviceLayout both go
 * through CreateObject and then check the type of what was made. Simple getters and setters go
 * straight to the state.
 */
#include "fbsdk/host/runtime.h"

#include <cstdlib>
#include <exception>

#include "fbsdk/host/registry.h"
#include "runtime_state.h"

namespace ORSDK2015::host {
namespace {

// An unset variable and an empty one both give an empty path.
std::filesystem::path EnvironmentPath(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? std::filesystem::path(value) : std::filesystem::path();
}

}  // namespace

// The first variable that is set wins. ANIMHOST_CONFIG_DIR is used as it is, while
// XDG_CONFIG_HOME=/cfg gives /cfg/animhost. With none set, the path is relative to the working
// directory.
std::filesystem::path DefaultConfigFolder() {
  if (auto folder = EnvironmentPath("ANIMHOST_CONFIG_DIR"); !folder.empty()) return folder;
  if (auto base = EnvironmentPath("XDG_CONFIG_HOME"); !base.empty()) return base / "animhost";
  if (auto home = EnvironmentPath("HOME"); !home.empty()) return home / ".config" / "animhost";
  return std::filesystem::path("animhost-config");
}

Runtime::Runtime(RuntimeOptions options) : mState(std::make_shared<detail::RuntimeState>(std::move(options))) {
  // Set before Register, which lets other threads reach the state and ask for its owner.
  mState->owner = this;
  detail::RuntimeState::Register(mState);
}

Runtime::~Runtime() {
  // Goes first, so that Current() has moved on from this runtime before Close deletes the
  // components. The state itself lives on while others, such as an FBProgress, share it.
  detail::RuntimeState::Unregister(mState.get());
  mState->Close();
}

Runtime* Runtime::Current() {
  // This holds the state only during the call; the Runtime returned is not kept alive by it.
  const auto state = detail::RuntimeState::Current();
  return state ? state->owner : nullptr;
}

void Runtime::MakeCurrent() { detail::RuntimeState::MakeCurrent(mState); }

const Clock& Runtime::GetClock() const { return mState->Clock(); }

FBTime Runtime::GetSystemTime() const { return mState->SystemTime(); }

FBTime Runtime::GetLocalTime() const { return mState->LocalTime(); }

void Runtime::SetLocalTime(FBTime time) { mState->SetLocalTime(time); }

const std::filesystem::path& Runtime::GetConfigFolder() const { return mState->ConfigFolder(); }

// The release pairs with the acquire in IsPlaying: a thread that sees the new flag also sees what
// was written before it. The recording flag works the same way.
void Runtime::SetPlaying(bool playing) { mState->playing.store(playing, std::memory_order_release); }

void Runtime::SetRecording(bool recording) { mState->recording.store(recording, std::memory_order_release); }

bool Runtime::IsPlaying() const { return mState->playing.load(std::memory_order_acquire); }

bool Runtime::IsRecording() const { return mState->recording.load(std::memory_order_acquire); }

// created is null after every failure, and exceptions from the creator come back as an error
// status.
Status Runtime::CreateObject(std::string_view group, std::string_view entry, const char* name, void* data,
                             FBComponent*& created) {
  created = nullptr;
  RegistryEntry found;
  const std::string where = std::string(group) + "/" + std::string(entry);
  if (!FindRegistryEntry(group, entry, found)) return Status::Error("no registry entry " + where);
  // Objects such as FBProgress pick up the current runtime in their constructors, so this one must
  // be current before the creator runs. It stays current afterwards.
  MakeCurrent();
  HIObject handle = nullptr;
  try {
    handle = found.creator(nullptr, name ? name : "", data);
  } catch (const std::exception& error) {
    return Status::Error("the creator of " + where + " failed: " + error.what());
  } catch (...) {
    return Status::Error("the creator of " + where + " failed");
  }
  created = FBGetFBObject(handle);
  if (!created) return Status::Error("the creator of " + where + " made no object");
  return Status::Ok();
}

Status Runtime::CreateDevice(std::string_view entry, const char* name, FBDevice*& device, bool fromScene) {
  device = nullptr;
  FBComponent* created = nullptr;
  // fromScene selects the registry group, so the same entry name may lead to another creator.
  Status status = CreateObject(fromScene ? kGroupStorableDevices : kGroupDevices, entry, name, nullptr, created);
  if (!status) return status;
  if (!created->Is(FBDevice::TypeInfo)) {
    // The caller gets no pointer to the object, so it has to be deleted here.
    created->FBDelete();
    return Status::Error("registry entry " + std::string(entry) + " made an object that is not a device");
  }
  device = static_cast<FBDevice*>(created);
  return Status::Ok();
}

Status Runtime::CreateDeviceLayout(FBDevice& device, FBDeviceLayout*& layout) {
  layout = nullptr;
  // The registered class name ties a device to its panel, as it is the entry looked up in the
  // layouts group.
  const std::string className = device.mRegisteredClassName.AsStdString();
  if (className.empty()) {
    return Status::Error("device " + device.Name.Get().AsStdString() + " has no registered class name");
  }
  FBComponent* created = nullptr;
  // The device's handle goes to the creator as data, which lets the panel find the device it is
  // for.
  Status status = CreateObject(kGroupLayouts, className, device.Name.Get(), device.GetHIObject(), created);
  if (!status) return status;
  // The type is checked before the cast, as a registry entry may make any kind of component.
  if (!created->Is(FBDeviceLayout::TypeInfo)) {
    created->FBDelete();
    return Status::Error("the panel of " + className + " is not a device layout");
  }
  layout = static_cast<FBDeviceLayout*>(created);
  return Status::Ok();
}

std::vector<FBDevice*> Runtime::GetDevices() const { return mState->Devices(); }

FBScene& Runtime::GetScene() { return *mState->Scene(); }

FBTake* Runtime::GetCurrentTake() const { return mState->CurrentTake(); }

bool Runtime::SetCurrentTake(FBTake* take) { return mState->SetCurrentTake(take); }

FBTake* Runtime::AddTake(const char* name) { return mState->AddTake(name); }

std::vector<FBTake*> Runtime::GetTakes() const { return mState->Takes(); }

std::vector<ReferenceTimeEntry> Runtime::GetReferenceTimes() const { return mState->ReferenceTimes(); }

std::vector<ProgressRecord> Runtime::GetProgressLog() const { return mState->ProgressLog(); }

void Runtime::NotifyUIIdle() {
  // The sender is null, because the event belongs to the runtime and not to a component.
  KEventBase event(kFBEventUIIdle);
  mState->UIIdleHub()->Fire(nullptr, &event);
}

// A thread that already holds this mutex may lock it again, but has to unlock it as many times.
std::recursive_mutex& Runtime::GetSceneMutex() { return mState->SceneMutex(); }

}  // namespace ORSDK2015::host
