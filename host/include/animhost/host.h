#pragma once
// The host around devices: it holds one scene (a host runtime with its
// devices), drives the devices from the host's three contexts, runs the
// transport and records takes, and saves and opens scene files.
//
// Contexts
// - User interface: the thread that made the Host. Every method not marked
//   otherwise belongs to it, and they run one at a time: device creation and
//   operations, model binding and unbinding, transport, scene save and open,
//   the devices' panels and the UI-idle event.
// - Device I/O: RunIOTick, on the I/O loop's thread (StartLoops) every
//   HostOptions::ioPeriod, or on demand. A tick calls DeviceIONotify on every
//   device whose live flag (Online) is set, with the player's local time and
//   kIOPlayModeRead while playing, kIOStopModeRead otherwise; then it updates
//   the devices' sample rates.
// - Evaluation: RunEvaluation, on the evaluation loop's thread at the scene
//   rate, or on demand: AnimationNodeNotify once per device (node argument
//   null: the device evaluates all its nodes), then the value of every device
//   output node is copied into the property named by its data type ("Lcl
//   Translation", "Lcl Rotation") of the model bound to the node's template,
//   once the device has written the node.
//
// Locks, outermost first. A context takes them only in this order.
// 1. The scene lock (Runtime::GetSceneMutex). Evaluation holds it for a whole
//    evaluation. The user-interface thread holds it for every change to the
//    structure of the scene: creating and deleting devices and models, Init
//    and Done, binding and unbinding with their notifications, scene save
//    (FbxStore), open and new, panel events (see Panels below), and anything
//    done under LockScene.
// 2. The I/O lock (the host's own). Each I/O tick holds it for its walk over
//    the devices. The user-interface thread holds it for every operation that
//    changes a device's structure, so that DeviceIONotify never runs while a
//    device grows or tears down what it walks: Init and Done, Bind and unbind
//    with their notifications, deleting a device, replacing the scene (Open,
//    New), and, after the scene lock, every panel event (so a panel handler
//    may change its device's tree); also for adding a device and for each
//    transport change (the transport flags, DeviceTransportNotify,
//    RecordingInitAnimation, RecordingDoneAnimation), so that a recording
//    begins and ends between two I/O ticks. Device I/O never takes the scene
//    lock.
// 3. A device's operation lock, one per device. Start, Stop and Reset may
//    block for seconds on the network, so they take neither lock above and
//    the other devices' I/O and evaluation go on; they hold their device's
//    operation lock instead. The I/O tick holds it around that device's
//    DeviceIONotify but only tries for it, and skips a device whose operation
//    is running. So a device's DeviceIONotify never overlaps its own Start,
//    Stop or Reset, and no other device waits for them. Evaluation does run
//    meanwhile: a device must not create, delete or rebind templates, nodes or
//    models in Start, Stop, Reset or DeviceIONotify; changing property and
//    node values there is fine.
// 4. The transport lock: the player's clock, held only to read or change it.
// Panels: a device's panel (its FBDeviceLayout) is created through the
// "UI_Associated_ClassName" entry of the device's registered class name, kept
// until it is closed, and always deleted before its device (DeleteDevice,
// Open and New delete the panels first). Panel events run on the
// user-interface thread with locks 1 and 2 held: the panel's creation and
// deletion (FBCreate, FBDestroy), the UI-idle event, and user input reaching
// a control (UsePanel). The device's own status-change event runs where the
// device changes its state; in Start, Stop and Reset that is the
// user-interface thread with only lock 3 held.
// Device code runs inside these locks (DeviceIONotify inside 2 and 3,
// AnimationNodeNotify inside 1, Start, Stop and Reset inside 3, the transport
// and recording notifications inside 2); the locks of its own come after
// them, and it never calls the Host. Everything else the contexts share is
// the SDK's own thread-safe state (properties, node values, FCurves).
//
// Plug-in code that throws. Every call into a device (its notifications and
// operations, FBDestroy when it or its panel is deleted) is guarded: an
// exception ends that call, not the host. A device operation then answers
// false, a binding fails and is rolled back; the message names the device,
// its class and its library. Bind and DeleteDevice answer it; the other calls
// hand it to HostOptions::onPluginFault, once per device and call for the
// loops' and the transport's calls, every time for the others.
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "animhost/evaluation_tap.h"
#include "animhost/loop.h"
#include "animhost/scene_report.h"
#include "fbsdk/fbdevice.h"
#include "fbsdk/fblayout.h"
#include "fbsdk/fbmodel.h"
#include "fbsdk/fbtemplate.h"
#include "fbsdk/fbtime.h"
#include "fbsdk/host/runtime.h"
#include "fbsdk/host/status.h"
#include "ravlo/thread_safety.h"

namespace animhost {

class Recorder;
class Transport;
struct HostDevice;
struct SceneState;

// Durations of a device's calls of one kind, in milliseconds.
struct CallTimesSummary {
  long long calls = 0;
  double medianMs = 0.0;  // over the first 131,072 calls
  double p99Ms = 0.0;
  double longestMs = 0.0;  // over all
};

struct HostOptions {
  // Between two device I/O ticks.
  ORSDK2015::FBTime ioPeriod = ORSDK2015::FBTime(ORSDK2015::FBTime::kTicksPerMillisecond);
  // Evaluations a second; values that are not positive and finite mean 60.
  double sceneRateHz = 60.0;
  // Config folder, clock and progress handler of every scene this host holds;
  // a null clock means a steady clock started with the host.
  ORSDK2015::host::RuntimeOptions runtime;
  // Told what plug-in code threw, on the thread that called it (the I/O loop's
  // with the I/O lock held, among others): it must not call the Host. Null:
  // the message goes to standard error.
  std::function<void(const std::string& message)> onPluginFault;
  // Told, on the user-interface thread, what the host did for a device on its
  // own: the template bindings it restored from the scene after the device's
  // Init, and those it could not. Null: the message goes to standard error.
  std::function<void(const std::string& message)> onNotice;
  // Told, after a notice, the details behind it, one line each (the template
  // bindings that could not be restored, and why). Null: not told.
  std::function<void(const std::string& detail)> onNoticeDetail;
};

class Host {
 public:
  explicit Host(HostOptions options = {});
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;
  // Stops the loops and the transport (ending a recording), then deletes the
  // panels, then the scene with its devices.
  ~Host();

  // The current scene's runtime; Open replaces it.
  ORSDK2015::host::Runtime& GetRuntime();
  const ORSDK2015::host::Clock& GetClock() const { return *mClock; }
  const HostOptions& GetOptions() const { return mOptions; }

  // Devices, in creation order.
  ORSDK2015::host::Status CreateDevice(std::string_view paletteEntry, const char* name, ORSDK2015::FBDevice*& device)
      EXCLUDES(mIOMutex);
  // Fails for a device that is not this host's, and when its FBDestroy throws
  // (the device is gone all the same).
  ORSDK2015::host::Status DeleteDevice(ORSDK2015::FBDevice& device) EXCLUDES(mIOMutex);
  std::vector<ORSDK2015::FBDevice*> GetDevices() const;
  // The device's answer; false for a device that is not this host's and for
  // one that threw. After an Init that answered true, the template bindings
  // that the device's scene record kept (fbsdk/host/template_bindings.h) are
  // restored, once: each template the rebuilt trees hold is bound to the
  // scene's model of the stored long name, without a binding notification,
  // so that binding the root again finds them bound; what could not be
  // restored is skipped, counted in the one line told to onNotice and named
  // to onNoticeDetail. A device that answered Init and has had no Done since
  // is shut down with Done before it is deleted (DeleteDevice, Open, New,
  // the host's destructor).
  bool DeviceOperation(ORSDK2015::FBDevice& device, ORSDK2015::kDeviceOperations operation) EXCLUDES(mIOMutex);
  // Binds the model to the template of one of the device's template trees
  // and calls ModelTemplateBindNotify, or with a null model unbinds it and
  // calls ModelTemplateUnBindNotify; the index passed is that of the tree's
  // root in the device's ModelTemplate list. The template holds the new
  // model while the device is notified. A device that answers false refuses:
  // the template gets back the model it had before (a deleted one: none), the
  // device is not notified again, and Bind fails saying so; a device that
  // throws is rolled back the same way. What the device itself did before it
  // refused is its own to undo. Fails without notifying for a template that
  // is not in one of the device's trees.
  ORSDK2015::host::Status Bind(ORSDK2015::FBDevice& device, ORSDK2015::FBModelTemplate& modelTemplate,
                               ORSDK2015::FBModel* model) EXCLUDES(mIOMutex);
  // For code of the user-interface thread that changes the scene itself
  // (making models, for instance).
  std::unique_lock<std::recursive_mutex> LockScene();
  void DeleteModel(ORSDK2015::FBModel& model);
  // Samples the device acknowledged per second over the last whole second of
  // host time; 0 until a second of I/O ticks has passed.
  double GetSampleRate(const ORSDK2015::FBDevice& device) const;
  // How often the device's plug-in code threw; any thread.
  ORSDK2015::kLongLong GetPluginFaultCount(const ORSDK2015::FBDevice& device) const;
  // How long the device's AnimationNodeNotify calls took (the evaluation's
  // wait for the device), and its DeviceIONotify calls that acknowledged a
  // sample; any thread.
  CallTimesSummary GetEvaluationTimes(const ORSDK2015::FBDevice& device) const;
  CallTimesSummary GetSampleIOTimes(const ORSDK2015::FBDevice& device) const;

  // Transport. Record arms recording; when the transport already plays,
  // recording begins at once. Play starts playback and, when armed, the
  // recording of every device in record mode into the current take's current
  // layer. Stop ends both and disarms. Every device gets
  // DeviceTransportNotify(kModePlay) when playback or recording begins, and
  // kModeStop when playback stops, with the local time and the host clock's.
  void Play() EXCLUDES(mIOMutex);
  void Record() EXCLUDES(mIOMutex);
  void Stop() EXCLUDES(mIOMutex);
  bool IsPlaying() const;
  bool IsRecording() const;  // armed or recording
  ORSDK2015::FBTime GetLocalTime();

  // Scene files. Save writes the scene (models, devices with their records,
  // takes with their keys) atomically. Open reads a file into a new scene
  // that replaces this one: a file that cannot be read, or a scene that
  // cannot be made from it, is refused with a message that names the file and
  // the place, and the current scene stays as it was. Open pauses the loops
  // while it works; the new scene starts stopped at local time 0.
  ORSDK2015::host::Status Save(const std::filesystem::path& path, SceneFileReport* report = nullptr) EXCLUDES(mIOMutex);
  ORSDK2015::host::Status Open(const std::filesystem::path& path, SceneFileReport* report = nullptr) EXCLUDES(mIOMutex);
  // An empty scene in place of this one, as a new scene does: the transport
  // stops (ending a recording), the panels are deleted, then the devices,
  // then the rest of the scene. Pauses the loops while it works, like Open.
  void New() EXCLUDES(mIOMutex);

  // Panels, one per device at most (see Panels at the top). ShowPanel creates
  // the device's panel, or answers the one already shown; it fails, with the
  // reason, for a device that is not this host's, a class that registered no
  // panel and a panel whose FBCreate failed.
  ORSDK2015::host::Status ShowPanel(ORSDK2015::FBDevice& device, ORSDK2015::FBDeviceLayout*& panel) EXCLUDES(mIOMutex);
  // The device's panel, or null when none is shown.
  ORSDK2015::FBDeviceLayout* FindPanel(const ORSDK2015::FBDevice& device) const;
  // Deletes the device's panel, if one is shown.
  void ClosePanel(ORSDK2015::FBDevice& device) EXCLUDES(mIOMutex);
  // Runs work on the device's panel with the scene and I/O locks held, as
  // panel events run: user input (fbsdk/host/panel_input.h) and reading the
  // panel whole (fbsdk/host/panel_view.h) go through here. Answers the work's
  // status, or fails when the device has no panel shown.
  ORSDK2015::host::Status UsePanel(ORSDK2015::FBDevice& device,
                                   const std::function<ORSDK2015::host::Status(ORSDK2015::FBDeviceLayout&)>& work)
      EXCLUDES(mIOMutex);

  // Fires FBSystem::OnUIIdle, with the scene and I/O locks held.
  void NotifyUIIdle() EXCLUDES(mIOMutex);

  // One device I/O tick now (device I/O context).
  void RunIOTick() EXCLUDES(mIOMutex);
  // One evaluation now (evaluation context). On demand, not while Open or
  // New replaces the scene.
  void RunEvaluation();
  // While the loops are stopped: runs the I/O tick and the evaluation when
  // each is due on the host clock at its rate, each at most once; answers the
  // number run. A test advances a manual clock and polls.
  int PollLoops() EXCLUDES(mIOMutex);
  void StartLoops();
  void StopLoops();
  bool AreLoopsRunning() const;
  // The tap that every evaluation from now on hands its values to (null:
  // none). Returns once no pass uses the tap set before, which may then go.
  // Takes the scene lock.
  void SetEvaluationTap(EvaluationTap* tap);
  // Any thread.
  ORSDK2015::kLongLong GetIOTickCount() const { return mIOTicks.load(std::memory_order_relaxed); }
  ORSDK2015::kLongLong GetEvaluationCount() const { return mEvaluations.load(std::memory_order_relaxed); }

 private:
  ORSDK2015::host::Runtime& Current();
  std::vector<ORSDK2015::FBDevice*> DeviceList() const;
  HostDevice* Find(const ORSDK2015::FBDevice& device) const;
  void BeginRecording(ORSDK2015::FBTime localStart) REQUIRES(mIOMutex);
  void NotifyTransport(ORSDK2015::kTransportMode mode, ORSDK2015::FBTime local, ORSDK2015::FBTime system)
      REQUIRES(mIOMutex);
  // Tells onPluginFault; with once, only the device's first failure of the call.
  void ReportPluginFault(HostDevice* entry, const char* call, const ORSDK2015::host::Status& failure, bool once);
  void DeletePanels() EXCLUDES(mIOMutex);
  // Ends the current scene's transport and panels and puts the next scene in
  // its place, stopped at local time 0 (both locks held while the old
  // devices go).
  void ReplaceScene(std::unique_ptr<SceneState> next) EXCLUDES(mIOMutex);
  // Deletes a scene that no tick or evaluation walks any more: its devices
  // first, then the rest.
  void DiscardScene(std::unique_ptr<SceneState> scene) EXCLUDES(mIOMutex);
  // With the scene lock and the I/O lock held: shuts down and deletes the
  // scene's devices, each guarded.
  void DeleteSceneDevices(SceneState& scene) REQUIRES(mIOMutex);
  // Done for a device that is initialised, guarded; scene and I/O locks held.
  void ShutDownDevice(HostDevice& entry) REQUIRES(mIOMutex);
  // After the device's Init: binds its templates as its scene record kept them.
  void RestoreTemplateBindings(ORSDK2015::FBDevice& device);
  void Notice(const std::string& message);

  const HostOptions mOptions;
  const std::shared_ptr<ORSDK2015::host::Clock> mClock;
  std::unique_ptr<SceneState> mScene;
  ravlo::Mutex mIOMutex;  // the I/O lock
  std::unique_ptr<Transport> mTransport;
  const std::unique_ptr<Recorder> mRecorder PT_GUARDED_BY(mIOMutex);
  LoopSchedule mIOSchedule;
  LoopSchedule mEvaluationSchedule;
  LoopThread mIOThread;
  LoopThread mEvaluationThread;
  std::atomic<ORSDK2015::kLongLong> mIOTicks{0};
  std::atomic<ORSDK2015::kLongLong> mEvaluations{0};
  std::atomic<EvaluationTap*> mEvaluationTap{nullptr};
};

}  // namespace animhost
