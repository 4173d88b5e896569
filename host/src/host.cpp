/*
 * Runs plug-in devices against a scene: an I/O tick lets them read samples, an evaluation pass
 * calls them to publish values that are then copied on, and the transport, recorder, panels and
 * scene files work around these two. Devices, panels and the runtime hang together in one
 * SceneState, which Open and New replace as a whole while the loops stand still. Two locks guard
 * it: the evaluation pass holds the runtime's scene mutex, the tick holds mIOMutex, and a method
 * that needs both takes the scene mutex first or both at once. Calls made here into devices go
 * through CallPlugin, so a failure comes back as a Status to return or report.
 */
#include "animhost/host.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <utility>

#include "animhost/scene_document.h"
#include "fbsdk/host/access.h"
#include "fbsdk/host/curve_keys.h"
#include "fbsdk/host/files.h"
#include "fbsdk/host/plugin_call.h"
#include "fbsdk/host/template_bindings.h"
#include "recorder.h"
#include "scene_file.h"
#include "scene_state.h"
#include "transport.h"

using namespace ORSDK2015;
using host::CallPlugin;
using host::Status;

namespace animhost {
namespace {

constexpr const char* kDevice = "device";
// Template bindings that could not be restored, shown one by one.

const char* OperationCall(kDeviceOperations operation) {
  // The same text goes to CallPlugin for the message and to the device's fault counter, so both
  // name an operation alike.
  switch (operation) {
    case kOpInit:
      return "DeviceOperation(Init)";
    case kOpStart:
      return "DeviceOperation(Start)";
    case kOpAutoDetect:
      return "DeviceOperation(AutoDetect)";
    case kOpStop:
      return "DeviceOperation(Stop)";
    case kOpReset:
      return "DeviceOperation(Reset)";
    case kOpDone:
      return "DeviceOperation(Done)";
  }
  return "DeviceOperation";
}

// Whether the model is still alive; a pointer that may dangle is only compared.
bool IsAlive(FBModel* model) {
  return model && FBGetFBObject(reinterpret_cast<HIObject>(static_cast<FBComponent*>(model))) != nullptr;
}

// A rate of 120 gives a period of 1/120 s. Zero, negative, infinite and NaN rates fall back to 60,
// so the division never yields an endless or negative period.
FBTime EvaluationPeriod(double sceneRateHz) {
  const double rate = std::isfinite(sceneRateHz) && sceneRateHz > 0.0 ? sceneRateHz : 60.0;
  FBTime period;
  period.SetSecondDouble(1.0 / rate);
  return period;
}

std::shared_ptr<host::Clock> ClockOf(const HostOptions& options) {
  return options.runtime.clock ? options.runtime.clock : std::make_shared<host::SteadyClock>();
}

// Every scene of the host shares its clock, so that host time goes on across
// an Open.
host::RuntimeOptions RuntimeOptionsOf(const HostOptions& options, const std::shared_ptr<host::Clock>& clock) {
  host::RuntimeOptions runtime = options.runtime;
  runtime.clock = clock;
  return runtime;
}

// Each scene gets a runtime of its own, and with it a scene mutex of its own, so two scenes can
// exist side by side while Open builds the new one.
std::unique_ptr<SceneState> NewScene(const host::RuntimeOptions& options) {
  auto scene = std::make_unique<SceneState>();
  scene->runtime = std::make_unique<host::Runtime>(options);
  return scene;
}

// Compares addresses, not names, and counts the root as part of its tree. The explicit stack keeps
// a deep tree from using up the call stack; null children are passed over.
bool TreeHolds(const FBModelTemplate& root, const FBModelTemplate& wanted) {
  std::vector<const FBModelTemplate*> pending{&root};
  while (!pending.empty()) {
    const FBModelTemplate* next = pending.back();
    pending.pop_back();
    if (next == &wanted) return true;
    for (int i = 0; i < next->Children.GetCount(); ++i) {
      if (const FBModelTemplate* child = next->Children[i]) pending.push_back(child);
    }
  }
  return false;
}

// The index in the device's ModelTemplate list of the tree holding the
// template, or -1.
int TreeIndexOf(const FBDevice& device, const FBModelTemplate& modelTemplate) {
  // A template at any depth yields the index of its root: with trees A and B in the list, a
  // template somewhere below B gives 1. A null entry is skipped but still takes up an index.
  for (int i = 0; i < device.ModelTemplate.GetCount(); ++i) {
    if (const FBModelTemplate* root = device.ModelTemplate[i]; root && TreeHolds(*root, modelTemplate)) return i;
  }
  return -1;
}

}  // namespace

// The initialisers read mOptions, mClock and the two schedules, so these members must be declared
// before the ones built from them. The loop threads are only set up here; StartLoops starts them.
Host::Host(HostOptions options)
    : mOptions(std::move(options)),
      mClock(ClockOf(mOptions)),
      mScene(NewScene(RuntimeOptionsOf(mOptions, mClock))),
      mTransport(std::make_unique<Transport>()),
      mRecorder(std::make_unique<Recorder>([this](FBDevice& device, const char* call, const Status& failure) {
        // A recorder fault can recur with each sample, so it is shown once per device and call and
        // counted after that.
        ReportPluginFault(Find(device), call, failure, true);
      })),
      mIOSchedule(mOptions.ioPeriod),
      mEvaluationSchedule(EvaluationPeriod(mOptions.sceneRateHz)),
      mIOThread("animhost-io", *mClock, mIOSchedule, [this] { RunIOTick(); }),
      mEvaluationThread("animhost-eval", *mClock, mEvaluationSchedule, [this] { RunEvaluation(); }),
      mEvaluationWaits(std::make_unique<CallTimes>()) {}

// The order matters: the loops stop first so that no tick or pass meets a scene in teardown, Stop
// then tells the devices and ends the recording while they still exist, and the panels go before
// the devices they belong to.
Host::~Host() {
  StopLoops();
  Stop();
  DeletePanels();
  DiscardScene(std::move(mScene));
}

host::Runtime& Host::GetRuntime() { return *mScene->runtime; }

// Makes this host's runtime the current one before handing it out, which GetRuntime does not.
// Another scene's runtime may have been made current meanwhile, as DiscardScene does.
host::Runtime& Host::Current() {
  mScene->runtime->MakeCurrent();
  return *mScene->runtime;
}

// The vector is a snapshot of pointers that the host goes on managing; a device deleted later
// leaves a dangling pointer in it.
std::vector<FBDevice*> Host::DeviceList() const {
  std::vector<FBDevice*> devices;
  devices.reserve(mScene->devices.size());
  for (const auto& entry : mScene->devices) devices.push_back(entry->device);
  return devices;
}

std::vector<FBDevice*> Host::GetDevices() const { return DeviceList(); }

// Matches by address and gives null for a device this host does not hold, so callers check the
// result before using it.
HostDevice* Host::Find(const FBDevice& device) const {
  for (const auto& entry : mScene->devices) {
    if (entry->device == &device) return entry.get();
  }
  return nullptr;
}

// The fault is noted before the early return, so a call that fails on each tick gives one message
// while its count keeps rising. Without an entry there is nowhere to count, and the failure is
// always shown. With once false, each failure is shown.
void Host::ReportPluginFault(HostDevice* entry, const char* call, const Status& failure, bool once) {
  const bool first = entry ? entry->faults.Note(call) : true;
  if (once && !first) return;
  const std::string message =
      failure.message() + (once ? " (shown once; later failures of this call are only counted)" : "");
  if (mOptions.onPluginFault) {
    mOptions.onPluginFault(message);
  } else {
    std::fprintf(stderr, "animhost: %s\n", message.c_str());
  }
}

kLongLong Host::GetPluginFaultCount(const FBDevice& device) const {
  const HostDevice* entry = Find(device);
  return entry ? entry->faults.GetCount() : 0;
}

CallTimesSummary Host::GetEvaluationTimes(const FBDevice& device) const {
  const HostDevice* entry = Find(device);
  return entry ? entry->evaluation.Summarise() : CallTimesSummary{};
}

// Covers the time RunEvaluation waited for the scene lock, taken only for passes that found the
// runtime recording.
CallTimesSummary Host::GetEvaluationWaitsWhileRecording() const { return mEvaluationWaits->Summarise(); }

CallTimesSummary Host::GetSampleIOTimes(const FBDevice& device) const {
  const HostDevice* entry = Find(device);
  return entry ? entry->sampleIO.Summarise() : CallTimesSummary{};
}

// The plug-in's creation runs under the scene lock alone; the I/O lock is added just for the
// change of the list that RunIOTick walks. When creation fails, the list and its version stay as
// they were.
Status Host::CreateDevice(std::string_view paletteEntry, const char* name, FBDevice*& device) {
  host::Runtime& runtime = Current();
  std::lock_guard<std::recursive_mutex> scene(runtime.GetSceneMutex());
  if (Status made = runtime.CreateDevice(paletteEntry, name, device); !made) return made;
  ravlo::MutexLock io(mIOMutex);
  mScene->devices.push_back(std::make_unique<HostDevice>(*device));
  // The version goes to the copier with the device list on each evaluation pass, so each change of
  // the list has to raise it.
  ++mScene->devicesVersion;
  return Status::Ok();
}

Status Host::DeleteDevice(FBDevice& device) {
  host::Runtime& runtime = Current();
  std::lock_guard<std::recursive_mutex> scene(runtime.GetSceneMutex());
  // ClosePanel takes the I/O lock itself, so it has to run before this method takes it.
  ClosePanel(device);
  // Its teardown may reach what other devices' I/O walks (models it bound).
  ravlo::MutexLock io(mIOMutex);
  auto& devices = mScene->devices;
  const auto found =
      std::find_if(devices.begin(), devices.end(), [&device](const auto& entry) { return entry->device == &device; });
  if (found == devices.end()) {
    return Status::Error("device \"" + device.Name.Get().AsStdString() + "\" is not one of this host's");
  }
  // The recorder lets go of the device first, then the device shuts down, then its entry leaves
  // the list, and only then is the object deleted. No list here points at it by the time its
  // destruction runs.
  mRecorder->Forget(device);
  ShutDownDevice(**found);
  devices.erase(found);
  ++mScene->devicesVersion;
  // The description is made before the call, since the device may be gone when a failure has to be
  // put into words.
  return CallPlugin(host::DescribeComponent(device, kDevice), "FBDestroy", [&device] { device.FBDelete(); });
}

// Gives the device's own answer, or false when the device is not this host's or the call failed
// before it could answer.
bool Host::DeviceOperation(FBDevice& device, kDeviceOperations operation) {
  host::Runtime& runtime = Current();
  HostDevice* entry = Find(device);
  if (!entry) return false;
  bool answer = false;
  const auto operate = [&] {
    const Status called =
        CallPlugin(device, kDevice, OperationCall(operation), [&] { answer = device.DeviceOperation(operation); });
    if (!called) ReportPluginFault(entry, OperationCall(operation), called, false);
  };
  // These three hold only the device's own operation mutex, so a slow connection holds up neither
  // the evaluation nor the other devices' I/O. RunIOTick tries the same mutex and passes over this
  // device while it is taken.
  if (operation == kOpStart || operation == kOpStop || operation == kOpReset) {
    std::lock_guard<std::mutex> operating(entry->operation);
    operate();
    // A live device may record: its first keys find their room ready.
    if (answer && operation != kOpStop) host::KeepKeyRoomReady();
    return answer;
  }
  std::lock_guard<std::recursive_mutex> scene(runtime.GetSceneMutex());
  // Init and Done grow or tear down what DeviceIONotify walks.
  ravlo::MutexLock io(mIOMutex);
  operate();
  // Only an Init that answered true marks the device, which is what later makes ShutDownDevice
  // send Done. The stored bindings wait until then and are restored while both locks are still
  // held.
  if (operation == kOpInit && answer) {
    entry->initialised = true;
    RestoreTemplateBindings(device);
  } else if (operation == kOpDone) {
    // Cleared whatever the device answered, so that a later teardown does not send Done a second
    // time.
    entry->initialised = false;
  }
  return answer;
}

// Sends Done at most once per successful Init: the flag falls before the call, so a Done that
// fails is not repeated. The callers hold the scene and I/O locks, since Done tears down what the
// tick walks.
void Host::ShutDownDevice(HostDevice& entry) {
  if (!entry.initialised) return;
  entry.initialised = false;
  FBDevice& device = *entry.device;
  const char* call = OperationCall(kOpDone);
  const Status called = CallPlugin(device, kDevice, call, [&device] { device.DeviceOperation(kOpDone); });
  if (!called) ReportPluginFault(&entry, call, called, false);
}

// Called by DeviceOperation after a successful Init. A damaged record is announced but does not
// stop the restore of the bindings that were read from it.
void Host::RestoreTemplateBindings(FBDevice& device) {
  const host::PendingTemplateBindings stored = host::Access::TakeStoredTemplateBindings(device);
  const std::string name = "device \"" + device.Name.Get().AsStdString() + "\"";
  if (!stored.problem.empty()) Notice(name + ": its scene record is damaged: " + stored.problem);
  if (stored.bindings.empty()) return;
  const host::TemplateBindingRestore restore =
      host::RestoreTemplateBindings(device, stored.bindings, mScene->runtime->GetScene());
  // The total is the restored and the skipped together: 5 restored and 2 skipped read "restored 5
  // of 7 template bindings from the scene; 2 not restored".
  const std::size_t kept = static_cast<std::size_t>(restore.restored) + restore.skipped.size();
  std::string message = name + ": restored " + std::to_string(restore.restored) + " of " + std::to_string(kept) +
                        " template bindings from the scene";
  if (!restore.skipped.empty()) message += "; " + std::to_string(restore.skipped.size()) + " not restored";
  Notice(message);
  // What was not restored, one line each, for who wants the details.
  for (const std::string& skipped : restore.skipped) {
    // Without a detail handler these lines are dropped, not sent to stderr; the summary above has
    // already given their number.
    if (mOptions.onNoticeDetail) mOptions.onNoticeDetail(name + ": not restored: " + skipped);
  }
}

void Host::Notice(const std::string& message) {
  if (mOptions.onNotice) {
    mOptions.onNotice(message);
  } else {
    std::fprintf(stderr, "animhost: %s\n", message.c_str());
  }
}

// A null model unbinds. The change holds only if the device accepts it; on a refusal or a failed
// call the template is put back and the error says so.
Status Host::Bind(FBDevice& device, FBModelTemplate& modelTemplate, FBModel* model) {
  host::Runtime& runtime = Current();
  std::lock_guard<std::recursive_mutex> scene(runtime.GetSceneMutex());
  const int index = TreeIndexOf(device, modelTemplate);
  const std::string templateName = modelTemplate.LongName.Get().AsStdString();
  const std::string deviceName = device.Name.Get().AsStdString();
  if (index < 0)
    return Status::Error("template \"" + templateName + "\" is not in a template tree of device \"" + deviceName +
                         "\"");
  // The notification grows the device's tree; no I/O tick may walk it meanwhile.
  ravlo::MutexLock io(mIOMutex);
  FBModel* const previous = modelTemplate.Model;
  // Set before the notification, so that the device already finds the new model in the template
  // when it is called.
  modelTemplate.Model = model;
  bool accepted = false;
  const char* call = model ? "ModelTemplateBindNotify" : "ModelTemplateUnBindNotify";
  const Status called = CallPlugin(device, kDevice, call, [&] {
    accepted = model ? device.ModelTemplateBindNotify(model, index, &modelTemplate)
                     : device.ModelTemplateUnBindNotify(index, &modelTemplate);
  });
  if (called && accepted) return Status::Ok();
  if (!called) {
    // Only counted here, not reported, because the caller gets the failure as the returned Status.
    if (HostDevice* entry = Find(device)) entry->faults.Note(call);
  }
  // The plug-in may have deleted the earlier model during the call, so the old pointer is put back
  // only if it still names a live object; otherwise the template ends up with none.
  modelTemplate.Model = IsAlive(previous) ? previous : nullptr;
  const std::string undone = "; template \"" + templateName + "\" keeps the model it had";
  if (!called) return Status::Error(called.message() + undone);
  return Status::Error("device \"" + deviceName + "\" refused the " + (model ? "binding" : "unbinding") +
                       " of template \"" + templateName + "\"" + undone);
}

// The caller owns the lock and keeps evaluation passes out until it lets go. The mutex is
// recursive, so the same thread may call host methods that take it again.
std::unique_lock<std::recursive_mutex> Host::LockScene() {
  return std::unique_lock<std::recursive_mutex>(Current().GetSceneMutex());
}

void Host::DeleteModel(FBModel& model) {
  std::lock_guard<std::recursive_mutex> scene(Current().GetSceneMutex());
  model.FBDelete();
}

// The rate as the meter last had it from RunIOTick; 0 for a device that is not this host's.
double Host::GetSampleRate(const FBDevice& device) const {
  for (const auto& entry : mScene->devices) {
    if (entry->device == &device) return entry->meter.GetRate();
  }
  return 0.0;
}

// Play, Record and Stop call this with the I/O lock held, so no tick falls between the change of
// the transport and the news of it. A device that fails does not keep the others from being told.
void Host::NotifyTransport(kTransportMode mode, FBTime local, FBTime system) {
  for (const auto& entry : mScene->devices) {
    FBDevice& device = *entry->device;
    const Status called = CallPlugin(device, kDevice, "DeviceTransportNotify",
                                     [&] { device.DeviceTransportNotify(mode, local, system); });
    if (!called) ReportPluginFault(entry.get(), "DeviceTransportNotify", called, true);
  }
}

// Hands the recorder the devices and the current take as they are at this moment. The caller holds
// the I/O lock, so that no tick delivers samples while the recorder is being set up.
void Host::BeginRecording(FBTime localStart) {
  host::Runtime& runtime = *mScene->runtime;
  mRecorder->Begin(DeviceList(), runtime.GetCurrentTake(), localStart);
}

// Does nothing when already playing, so devices get no second start notice from here.
void Host::Play() {
  host::Runtime& runtime = Current();
  ravlo::MutexLock io(mIOMutex);
  TransportTimes times = mTransport->Now(*mClock, runtime);
  if (times.playing) return;
  // Recording was armed by Record while the transport stood still. It begins at the local time
  // read before the transport starts, so the recorder is ready when playback runs.
  if (runtime.IsRecording()) BeginRecording(times.local);
  times = mTransport->Start(*mClock, runtime);
  runtime.SetPlaying(true);
  NotifyTransport(kModePlay, times.local, times.system);
}

// With the transport stopped this only arms recording, and the next Play begins it. While playing
// it begins at once, and the devices get another kModePlay notice.
void Host::Record() {
  host::Runtime& runtime = Current();
  ravlo::MutexLock io(mIOMutex);
  if (runtime.IsRecording()) return;
  const TransportTimes times = mTransport->Now(*mClock, runtime);
  if (!times.playing) {
    runtime.SetRecording(true);
    return;
  }
  BeginRecording(times.local);
  runtime.SetRecording(true);
  NotifyTransport(kModePlay, times.local, times.system);
}

void Host::Stop() {
  host::Runtime& runtime = Current();
  ravlo::MutexLock io(mIOMutex);
  // Read before the transport stops, because afterwards there is no telling whether the devices
  // are owed a stop notice.
  const bool wasPlaying = mTransport->Now(*mClock, runtime).playing;
  const TransportTimes times = mTransport->Stop(*mClock, runtime);
  runtime.SetPlaying(false);
  runtime.SetRecording(false);
  if (wasPlaying) NotifyTransport(kModeStop, times.local, times.system);
  // Runs even when nothing was playing, and after the devices have had their stop notice.
  mRecorder->End(times.local);
}

bool Host::IsPlaying() const { return mScene->runtime->IsPlaying(); }

bool Host::IsRecording() const { return mScene->runtime->IsRecording(); }

FBTime Host::GetLocalTime() { return mTransport->Now(*mClock, *mScene->runtime).local; }

// Both locks matter only while the document is built; BuildSceneDocument is handed the I/O mutex
// for its part. The report is filled in only when the file has been written.
Status Host::Save(const std::filesystem::path& path, SceneFileReport* report) {
  SceneFileReport made;
  SceneDocument document;
  {
    host::Runtime& runtime = Current();
    std::lock_guard<std::recursive_mutex> scene(runtime.GetSceneMutex());
    BuildSceneDocument(runtime, DeviceList(), mIOMutex, document, made);
  }
  // The document holds a snapshot: evaluation and recording go on while it
  // is turned into text and written.
  std::string text;
  if (Status written = document.ToText(text); !written) {
    return Status::Error("cannot save " + path.string() + ": " + written.message());
  }
  // Frees the document before the write: with a long capture, the text alone can take hundreds of
  // megabytes.
  document = SceneDocument();
  if (Status written = host::WriteFileAtomically(path, text); !written) return written;
  if (report) *report = std::move(made);
  return Status::Ok();
}

// Reading, parsing and checking come before the loops stop, so a file that fails there leaves the
// present scene running untouched. The new scene is then built beside the old one and takes its
// place only once it is complete.
Status Host::Open(const std::filesystem::path& path, SceneFileReport* report) {
  const std::string source = path.string();
  SceneDocument document;
  {
    // The inner block frees the file's text as soon as the document is parsed.
    std::string text;
    if (Status read = host::ReadFile(path, SceneDocument::kMaxFileBytes, text); !read) return read;
    if (Status parsed = SceneDocument::Parse(text, source, document); !parsed) return parsed;
  }
  if (Status usable = CheckSceneDocument(document, source); !usable) return usable;

  const bool looping = AreLoopsRunning();
  StopLoops();
  SceneFileReport made;
  std::unique_ptr<SceneState> opened = NewScene(RuntimeOptionsOf(mOptions, mClock));
  std::vector<FBDevice*> devices;
  const Status restored = RestoreScene(document, source, *opened->runtime, devices, made);
  // Done before the result is looked at: after a failed restore, the devices made so far must be
  // in the new state for DiscardScene to shut them down and delete them.
  for (FBDevice* device : devices) opened->devices.push_back(std::make_unique<HostDevice>(*device));
  if (!restored) {
    DiscardScene(std::move(opened));
    // DiscardScene left the failed scene's runtime current, so the old scene's, which stays in
    // use, is made current again.
    Current();
    if (looping) StartLoops();
    return restored;
  }
  document = SceneDocument();
  ReplaceScene(std::move(opened));
  if (looping) StartLoops();
  if (report) *report = std::move(made);
  return Status::Ok();
}

// The same exchange as in Open, with an empty scene; the loops run again only if they ran before.
void Host::New() {
  const bool looping = AreLoopsRunning();
  StopLoops();
  ReplaceScene(NewScene(RuntimeOptionsOf(mOptions, mClock)));
  if (looping) StartLoops();
}

// Both callers stop the loops first, since the loop bodies reach their runtime and its mutex
// through mScene, which changes here.
void Host::ReplaceScene(std::unique_ptr<SceneState> next) {
  // The old scene ends what it was doing before it goes.
  Current();
  Stop();
  DeletePanels();
  // Declared outside the block because it comes to own the runtime whose mutex the guard inside
  // holds; it must outlive that guard.
  std::unique_ptr<SceneState> old;
  {
    std::lock_guard<std::recursive_mutex> scene(mScene->runtime->GetSceneMutex());
    ravlo::MutexLock io(mIOMutex);
    old = std::exchange(mScene, std::move(next));
    DeleteSceneDevices(*old);
  }
  // The devices are gone already and the list is empty, so this is left with destroying the old
  // runtime.
  DiscardScene(std::move(old));
  Current();
  // The transport and the schedules belong to the host, not to the scene, so they outlive the
  // exchange and have to be set back by hand.
  mTransport->Reset();
  mIOSchedule.Restart();
  mEvaluationSchedule.Restart();
}

// Takes a scene that mScene no longer owns; null is allowed. Its runtime is made current for the
// teardown, so a caller that carries on with another scene must call Current() afterwards.
void Host::DiscardScene(std::unique_ptr<SceneState> scene) {
  if (!scene) return;
  scene->runtime->MakeCurrent();
  {
    std::lock_guard<std::recursive_mutex> sceneLock(scene->runtime->GetSceneMutex());
    ravlo::MutexLock io(mIOMutex);
    DeleteSceneDevices(*scene);
  }
  // The guards above are released by now; destroying the runtime while its own mutex was held
  // would be undefined.
  scene.reset();
}

// The caller holds the scene and I/O locks and has made this scene's runtime current.
void Host::DeleteSceneDevices(SceneState& scene) {
  // Every device shuts down before any is deleted, as when the host closes.
  for (const auto& entry : scene.devices) ShutDownDevice(*entry);
  for (const auto& entry : scene.devices) {
    FBDevice* device = entry->device;
    const Status deleted =
        CallPlugin(host::DescribeComponent(*device, kDevice), "FBDestroy", [device] { device->FBDelete(); });
    // Reported without an entry, since the entry points at a device that may be gone; such a
    // failure is shown but not counted.
    if (!deleted) ReportPluginFault(nullptr, "FBDestroy", deleted, false);
  }
  scene.devices.clear();
  ++scene.devicesVersion;
}

// Showing a panel twice gives the same layout, so a device has at most one entry in the panel
// list. On an unknown device, panel comes back null.
Status Host::ShowPanel(FBDevice& device, FBDeviceLayout*& panel) {
  panel = FindPanel(device);
  if (panel) return Status::Ok();
  const std::string name = "\"" + device.Name.Get().AsStdString() + "\"";
  const std::vector<FBDevice*> devices = DeviceList();
  if (std::find(devices.begin(), devices.end(), &device) == devices.end()) {
    return Status::Error("device " + name + " is not one of this host's");
  }
  host::Runtime& runtime = Current();
  std::lock_guard<std::recursive_mutex> scene(runtime.GetSceneMutex());
  ravlo::MutexLock io(mIOMutex);
  if (Status made = runtime.CreateDeviceLayout(device, panel); !made) {
    return Status::Error("cannot show the panel of device " + name + ": " + made.message());
  }
  mScene->panels.push_back(HostPanel{&device, panel});
  return Status::Ok();
}

FBDeviceLayout* Host::FindPanel(const FBDevice& device) const {
  for (const HostPanel& panel : mScene->panels) {
    if (panel.device == &device) return panel.layout;
  }
  return nullptr;
}

void Host::ClosePanel(FBDevice& device) {
  auto& panels = mScene->panels;
  const auto found =
      std::find_if(panels.begin(), panels.end(), [&device](const HostPanel& panel) { return panel.device == &device; });
  if (found == panels.end()) return;
  FBDeviceLayout* layout = found->layout;
  // The entry leaves the list before the layout is destroyed, so FindPanel cannot hand out a dying
  // panel. The layout pointer was copied first because erasing invalidates found.
  panels.erase(found);
  host::Runtime& runtime = Current();
  std::lock_guard<std::recursive_mutex> scene(runtime.GetSceneMutex());
  ravlo::MutexLock io(mIOMutex);
  const Status closed =
      CallPlugin(host::DescribeComponent(*layout, "panel"), "FBDestroy", [layout] { layout->FBDelete(); });
  if (!closed) ReportPluginFault(nullptr, "FBDestroy", closed, false);
}

// Each ClosePanel removes one entry, which ends the loop; a panel whose destruction fails has left
// the list too.
void Host::DeletePanels() {
  while (!mScene->panels.empty()) ClosePanel(*mScene->panels.back().device);
}

// The work runs with both locks held, so neither a tick nor an evaluation pass changes anything
// under it; long work holds up both. Its Status is returned as it is.
Status Host::UsePanel(FBDevice& device, const std::function<Status(FBDeviceLayout&)>& work) {
  FBDeviceLayout* panel = FindPanel(device);
  if (!panel) return Status::Error("device \"" + device.Name.Get().AsStdString() + "\" has no panel shown");
  host::Runtime& runtime = Current();
  std::lock_guard<std::recursive_mutex> scene(runtime.GetSceneMutex());
  ravlo::MutexLock io(mIOMutex);
  return work(*panel);
}

void Host::NotifyUIIdle() {
  host::Runtime& runtime = Current();
  // A tick holds the I/O lock for all its work, and evaluation waits for the
  // scene lock: neither lock is held while the other is awaited.
  std::unique_lock<std::recursive_mutex> scene(runtime.GetSceneMutex(), std::defer_lock);
  std::unique_lock<ravlo::Mutex> io(mIOMutex, std::defer_lock);
  // std::lock gives back the lock it has when the other is taken and tries again, where the other
  // methods keep the scene lock and wait.
  std::lock(scene, io);
  runtime.NotifyUIIdle();
}

void Host::RunIOTick() {
  ravlo::MutexLock io(mIOMutex);
  const TransportTimes times = mTransport->Now(*mClock, *mScene->runtime);
  const kDeviceIOs action = times.playing ? kIOPlayModeRead : kIOStopModeRead;
  for (const auto& entry : mScene->devices) {
    FBDevice& device = *entry->device;
    // A device whose Start, Stop or Reset is running waits for the next tick.
    std::unique_lock<std::mutex> operating(entry->operation, std::try_to_lock);
    if (operating && device.Online) {
      FBDeviceNotifyInfo info(times.local, times.system);
      // The count before the call shows afterwards whether this call brought samples.
      const kLongLong samples = host::Access::SamplesReceived(device);
      const auto start = std::chrono::steady_clock::now();
      const Status called = CallPlugin(device, kDevice, "DeviceIONotify", [&] { device.DeviceIONotify(action, info); });
      // Only calls that received samples are timed, since the quick empty polls between them would
      // pull the median down.
      if (host::Access::SamplesReceived(device) != samples)
        entry->sampleIO.Add(std::chrono::steady_clock::now() - start);
      if (!called) ReportPluginFault(entry.get(), "DeviceIONotify", called, true);
    }
    // Also runs for a device that is offline or busy with an operation, so its rate keeps up with
    // the time while no samples arrive.
    entry->meter.Update(times.system, host::Access::SamplesReceived(device));
  }
  mIOTicks.fetch_add(1, std::memory_order_relaxed);
}

void Host::RunEvaluation() {
  // Taken before the lock, so the difference measures how long this pass had to wait for it.
  const auto asked = std::chrono::steady_clock::now();
  std::lock_guard<std::recursive_mutex> scene(mScene->runtime->GetSceneMutex());
  if (mScene->runtime->IsRecording()) mEvaluationWaits->Add(std::chrono::steady_clock::now() - asked);
  const TransportTimes times = mTransport->Now(*mClock, *mScene->runtime);
  FBEvaluateInfo info(times.local, times.system);
  for (const auto& entry : mScene->devices) {
    FBDevice& device = *entry->device;
    const auto start = std::chrono::steady_clock::now();
    const Status called =
        CallPlugin(device, kDevice, "AnimationNodeNotify", [&] { device.AnimationNodeNotify(nullptr, &info); });
    entry->evaluation.Add(std::chrono::steady_clock::now() - start);
    if (!called) ReportPluginFault(entry.get(), "AnimationNodeNotify", called, true);
  }
  // Copies once each device has been called, so the values come from one pass and one local time.
  // The acquire load pairs with the release store in SetEvaluationTap.
  mScene->copier.Copy(mScene->devices, mScene->devicesVersion, *mScene->runtime, times.local,
                      mEvaluationTap.load(std::memory_order_acquire));
  mEvaluations.fetch_add(1, std::memory_order_relaxed);
}

// The lock is taken and let go at once, only to wait out a pass that may still use the former tap.
// After the return the caller may destroy that one, unless it called with the scene lock already
// held by its own thread.
void Host::SetEvaluationTap(EvaluationTap* tap) {
  mEvaluationTap.store(tap, std::memory_order_release);
  // A pass holds the scene lock from start to end.
  std::lock_guard<std::recursive_mutex> scene(mScene->runtime->GetSceneMutex());
}

// Drives the host from the caller's thread when the loops are not running. It does at most one
// tick and one pass, so it returns 0 to 2, and the tick goes first so that the pass can use the
// samples it brought.
int Host::PollLoops() {
  if (AreLoopsRunning()) return 0;
  int run = 0;
  const FBTime now = mClock->Now();
  if (mIOSchedule.TakeDue(now)) {
    RunIOTick();
    ++run;
  }
  if (mEvaluationSchedule.TakeDue(now)) {
    RunEvaluation();
    ++run;
  }
  return run;
}

void Host::StartLoops() {
  // The runtime is made current before either thread can call into a device.
  Current();
  mIOThread.Start();
  mEvaluationThread.Start();
}

void Host::StopLoops() {
  mIOThread.Stop();
  mEvaluationThread.Stop();
}

// True while either thread runs, so PollLoops stays out even when only one of them does.
bool Host::AreLoopsRunning() const { return mIOThread.IsRunning() || mEvaluationThread.IsRunning(); }

}  // namespace animhost
