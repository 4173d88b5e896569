// A small device plug-in for the host's tests, loaded with dlopen like a real
// one. It registers from its load-time initialisers, makes a template tree
// (a root with one segment template per segment, each binding a translation
// and a rotation node), makes a sample every SamplePeriod of host time while
// live, records keys while the host records it, and stores a record in each
// scene-file phase. Like the real device it shows progress while an
// operation runs and reads its settings from a configuration file; on cue it
// refuses bindings, fails to start or throws from any of its calls.
//
// Its tree takes no lock of its own: it relies on the host's rule that the
// tree changes (Init, Done, binding, deletion) never overlap an I/O tick or
// an evaluation. It counts every I/O notification that arrives while its tree
// or its own operation is changing (IOOverlapCount), and sanitizers see the
// race. Its latest sample, which I/O writes and evaluation reads, is behind
// its own lock.
#include <fbsdk/fbsdk.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

using namespace ORSDK2015;

namespace {

constexpr const char* kDeviceClass = "HostTestDevice";
constexpr const char* kDeviceEntry = "Host Test Device";
constexpr const char* kDescription = "Host test device";
constexpr const char* kIcon = "HostTest.tif";
constexpr const char* kNamespace = "HostTest";

constexpr const char* kStatusCreated = "Created";
constexpr const char* kStatusInitialized = "Initialized";
constexpr const char* kStatusBindPlease = "Please perform model binding";
constexpr const char* kStatusStreaming = "Streaming";
constexpr const char* kStatusBound = "Model bound";
constexpr const char* kStatusUnbound = "Model unbound";
constexpr const char* kStatusDone = "Shutting down";
constexpr const char* kInformationStarted = "Started";
constexpr const char* kInformationStopped = "Stopped";
constexpr const char* kInformationNoServer = "Cannot connect to server.";

// Progress captions and texts.
constexpr const char* kProgressInit = "Host test device";
constexpr const char* kProgressInitText = "Initializing device...";
constexpr const char* kProgressStart = "Host Test Stream";
constexpr const char* kProgressConnecting = "Connecting to device";
constexpr const char* kProgressStarting = "Starting data stream...";

// Configuration file: any of these keys, when present, sets the property of
// the same name at Init.
constexpr const char* kConfigFile = "@HostTestDevice.txt";
constexpr const char* kConfigSection = "Test";

// Scene-file record.
constexpr const char* kFieldBegin = "Begin";
constexpr const char* kFieldSegmentCount = "SegmentCount";
constexpr const char* kFieldLabel = "Label";
constexpr const char* kFieldLastSample = "LastSample";
constexpr const char* kFieldEnd = "End";

// Longest that Start waits at a closed gate.
constexpr auto kGateLimit = std::chrono::seconds(30);

// The calls that ThrowFrom can name, one bit each.
enum Call : unsigned {
  kCallNone = 0,
  kCallInit = 1u << 0,
  kCallStart = 1u << 1,
  kCallStop = 1u << 2,
  kCallDone = 1u << 3,
  kCallIO = 1u << 4,
  kCallEvaluation = 1u << 5,
  kCallBind = 1u << 6,
  kCallUnbind = 1u << 7,
  kCallTransport = 1u << 8,
  kCallRecordingInit = 1u << 9,
  kCallRecordingDone = 1u << 10,
  kCallStore = 1u << 11,
  kCallRetrieve = 1u << 12,
  kCallDestroy = 1u << 13,
};

struct CallName {
  Call call;
  const char* name;
};
constexpr CallName kCallNames[] = {
    {kCallInit, "Init"},
    {kCallStart, "Start"},
    {kCallStop, "Stop"},
    {kCallDone, "Done"},
    {kCallIO, "DeviceIONotify"},
    {kCallEvaluation, "AnimationNodeNotify"},
    {kCallBind, "ModelTemplateBindNotify"},
    {kCallUnbind, "ModelTemplateUnBindNotify"},
    {kCallTransport, "DeviceTransportNotify"},
    {kCallRecordingInit, "RecordingInitAnimation"},
    {kCallRecordingDone, "RecordingDoneAnimation"},
    {kCallStore, "FbxStore"},
    {kCallRetrieve, "FbxRetrieve"},
    {kCallDestroy, "FBDestroy"},
};

// "Start,DeviceIONotify" gives the bits of both; unknown names are ignored.
unsigned ParseCalls(std::string_view text) {
  unsigned calls = kCallNone;
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    const std::string_view name = text.substr(0, comma);
    for (const CallName& known : kCallNames) {
      if (name == known.name) calls |= known.call;
    }
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
  }
  return calls;
}

const char* NameOf(Call call) {
  for (const CallName& known : kCallNames) {
    if (known.call == call) return known.name;
  }
  return "?";
}

// Set while a scope runs.
class Marking {
 public:
  explicit Marking(std::atomic<int>& mark) : mMark(mark) { mMark.fetch_add(1); }
  ~Marking() { mMark.fetch_sub(1); }
  Marking(const Marking&) = delete;
  Marking& operator=(const Marking&) = delete;

 private:
  std::atomic<int>& mMark;
};

class HostTestLibrary : public FBLibrary {};

}  // namespace

class HostTestDevice : public FBDevice {
 public:
  static int TypeInfo;
  const char* ClassName() const override { return "HostTestDevice"; }
  int GetTypeId() const override { return TypeInfo; }
  bool Is(int typeId) const override {
    return typeId == TypeInfo || typeId == FBDevice::TypeInfo || typeId == FBBox::TypeInfo || FBComponent::Is(typeId);
  }

  explicit HostTestDevice(const char* name)
      : FBDevice(name, nullptr),
        SegmentCount(this, "SegmentCount", 3),
        SamplePeriod(this, "SamplePeriod", FBTime(FBTime::kTicksPerSecond / 120)),
        StartGate(this, "StartGate"),
        StartWaiting(this, "StartWaiting"),
        IOGate(this, "IOGate"),
        IOWaiting(this, "IOWaiting"),
        RecordToBaseLayer(this, "RecordToBaseLayer"),
        RefuseBinding(this, "RefuseBinding"),
        StartFails(this, "StartFails"),
        ThrowFrom(this, "ThrowFrom"),
        Label(this, "Label", FBString("test")),
        IONotifyCount(this, "IONotifyCount"),
        IOOverlapCount(this, "IOOverlapCount"),
        LastIOAction(this, "LastIOAction", -1),
        EvaluationCount(this, "EvaluationCount"),
        SampleCount(this, "SampleCount"),
        KeyCount(this, "KeyCount"),
        RecordingInitCount(this, "RecordingInitCount"),
        RecordingDoneCount(this, "RecordingDoneCount"),
        BindCount(this, "BindCount"),
        TransportLog(this, "TransportLog"),
        RetrieveLog(this, "RetrieveLog") {
    ThrowFrom.OnChange.Add(this, static_cast<FBCallback>(&HostTestDevice::EventThrowFromChange));
  }

  // Settings.
  FBPropertyInt SegmentCount;        // segments made by Init
  FBPropertyTime SamplePeriod;       // host time between samples; 0: one every I/O notification
  FBPropertyBool StartGate;          // while true, Start waits for it to be cleared
  FBPropertyBool StartWaiting;       // Start is waiting at the gate
  FBPropertyBool IOGate;             // while true, an I/O notification waits for it to be cleared
  FBPropertyBool IOWaiting;          // an I/O notification is waiting at the gate
  FBPropertyBool RecordToBaseLayer;  // RecordingInitAnimation makes layer 0 current
  FBPropertyBool RefuseBinding;      // the binding notifications answer false
  FBPropertyBool StartFails;         // Start answers false: "Cannot connect to server."
  FBPropertyString ThrowFrom;        // calls that throw, by name, comma separated ("Start,DeviceIONotify")
  FBPropertyString Label;            // stored in the scene file
  // What the host did to the device.
  FBPropertyInt IONotifyCount;
  FBPropertyInt IOOverlapCount;  // I/O notifications during a tree change or an operation of the device
  FBPropertyInt LastIOAction;
  FBPropertyInt EvaluationCount;
  FBPropertyInt SampleCount;  // samples made; sample k's values are those of Sample() below
  FBPropertyInt KeyCount;     // keys added while recorded
  FBPropertyInt RecordingInitCount;
  FBPropertyInt RecordingDoneCount;
  FBPropertyInt BindCount;        // binding notifications that bound the root
  FBPropertyString TransportLog;  // "mode@local ticks;" per transport notification
  FBPropertyString RetrieveLog;   // "phase:what was read;" per FbxRetrieve

  // Segment s of sample k: translation (k, s, k / 2), rotation (0, 10 s, k).
  static void Sample(int k, int s, double* translation, double* rotation) {
    translation[0] = k;
    translation[1] = s;
    translation[2] = k * 0.5;
    rotation[0] = 0.0;
    rotation[1] = 10.0 * s;
    rotation[2] = k;
  }

  bool FBCreate() override {
    Status = kStatusCreated;
    return FBDevice::FBCreate();
  }

  bool DeviceOperation(kDeviceOperations operation) override {
    switch (operation) {
      case kOpInit:
        return Init();
      case kOpStart:
        return Start();
      case kOpStop:
        return Stop();
      case kOpDone: {
        Marking changing(mTreeChanging);
        ThrowIf(kCallDone);
        Online = false;
        DestroyTemplates();
        Status = kStatusDone;
        return true;
      }
      default:
        return FBDevice::DeviceOperation(operation);
    }
  }

  void DeviceIONotify(kDeviceIOs action, FBDeviceNotifyInfo& info) override {
    IONotifyCount = IONotifyCount + 1;
    if (mTreeChanging.load() || mOperating.load()) IOOverlapCount = IOOverlapCount + 1;
    LastIOAction = static_cast<int>(action);
    if (IOGate) {
      IOWaiting = true;
      const auto limit = std::chrono::steady_clock::now() + kGateLimit;
      while (IOGate && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
      IOWaiting = false;
    }
    ThrowIf(kCallIO);
    if (action > kIOPlayModeRead || !Online) return;
    const FBTime now = mSystem.SystemTime;
    const bool recording = RecordMode && mPlayer.IsRecording && mPlayer.IsPlaying;
    int keys = 0;
    {
      std::lock_guard<std::mutex> lock(mMutex);
      if (mNextSample > now) return;
      // On a grid of sample periods; samples missed while no notification came are dropped.
      const FBTime period = SamplePeriod.Get();
      mNextSample = mNextSample + period > now ? mNextSample + period : now + period;
      ++mSampleIndex;
      for (std::size_t s = 0; s < mSegments.size(); ++s) {
        Segment& segment = mSegments[s];
        Sample(mSampleIndex, static_cast<int>(s), segment.translation, segment.rotation);
        if (!recording) continue;
        for (auto [node, value] : {std::pair{segment.translationNode, segment.translation},
                                   std::pair{segment.rotationNode, segment.rotation}}) {
          FBAnimationNode* target = node->GetAnimationToRecord();
          (target ? target : node)->KeyAdd(info.GetLocalTime(), value, kFBInterpolationCubic, kFBTangentModeAuto);
          ++keys;
        }
      }
      SampleCount = mSampleIndex;
    }
    if (keys) KeyCount = KeyCount + keys;
    AckOneSampleReceived();
  }

  bool AnimationNodeNotify(FBAnimationNode* /*node*/, FBEvaluateInfo* info) override {
    EvaluationCount = EvaluationCount + 1;
    ThrowIf(kCallEvaluation);
    std::lock_guard<std::mutex> lock(mMutex);
    for (Segment& segment : mSegments) {
      segment.translationNode->WriteData(segment.translation, info);
      segment.rotationNode->WriteData(segment.rotation, info);
    }
    return true;
  }

  void DeviceTransportNotify(kTransportMode mode, FBTime time, FBTime /*systemTime*/) override {
    ThrowIf(kCallTransport);
    const std::string entry = std::to_string(static_cast<int>(mode)) + "@" + std::to_string(time.Get()) + ";";
    TransportLog = TransportLog.Get() + entry.c_str();
  }

  bool ModelTemplateBindNotify(FBModel* /*model*/, int /*index*/, FBModelTemplate* modelTemplate) override {
    if (GetObjectStatus(kFBStatusCreating) || GetObjectStatus(kFBStatusRetrieving) ||
        GetObjectStatus(kFBStatusDestroying)) {
      return true;
    }
    Marking changing(mTreeChanging);
    ThrowIf(kCallBind);
    if (RefuseBinding) return false;
    FBModel* bound = modelTemplate->Model;
    if (modelTemplate != mRoot || !bound) return true;
    // One skeleton model per segment under the bound model, found again by
    // name when it is there already.
    for (Segment& segment : mSegments) {
      const std::string name = std::string(kNamespace) + ":" + segment.modelTemplate->Name.Get().AsStdString();
      FBModel* model = nullptr;
      for (int i = 0; i < bound->Children.GetCount() && !model; ++i) {
        if (bound->Children[i]->LongName.Get() == name.c_str()) model = bound->Children[i];
      }
      if (!model) {
        model = new FBModelSkeleton(name.c_str());
        model->Show = true;
        bound->Children.Add(model);
      }
      segment.modelTemplate->Model = model;
    }
    BindCount = BindCount + 1;
    Status = kStatusBound;
    return true;
  }

  bool ModelTemplateUnBindNotify(int /*index*/, FBModelTemplate* modelTemplate) override {
    Marking changing(mTreeChanging);
    ThrowIf(kCallUnbind);
    if (RefuseBinding) return false;
    if (modelTemplate == mRoot) Status = kStatusUnbound;
    return true;
  }

  bool RecordingInitAnimation(FBAnimationNode* node) override {
    RecordingInitCount = RecordingInitCount + 1;
    ThrowIf(kCallRecordingInit);
    FBTake* take = mSystem.CurrentTake;
    if (RecordToBaseLayer && take && take->GetCurrentLayer() != 0) take->SetCurrentLayer(0);
    return FBDevice::RecordingInitAnimation(node);
  }

  bool RecordingDoneAnimation(FBAnimationNode* node) override {
    RecordingDoneCount = RecordingDoneCount + 1;
    ThrowIf(kCallRecordingDone);
    return FBDevice::RecordingDoneAnimation(node);
  }

  bool FbxStore(FBFbxObject* record, kFbxObjectStore phase) override {
    ThrowIf(kCallStore);
    switch (phase) {
      case kFbxObjectStoreBegin:
        record->FieldWriteC(kFieldBegin, kNamespace);
        break;
      case kFbxObjectStoreData: {
        record->FieldWriteI(kFieldSegmentCount, SegmentCount);
        record->FieldWriteC(kFieldLabel, Label.Get());
        std::lock_guard<std::mutex> lock(mMutex);
        double translation[3], rotation[3];
        Sample(mSampleIndex, 0, translation, rotation);
        record->FieldWriteBegin(kFieldLastSample);
        record->FieldWriteI(mSampleIndex);
        for (double value : translation) record->FieldWriteD(value);
        record->FieldWriteEnd();
        break;
      }
      case kFbxObjectStoreEnd:
        record->FieldWriteC(kFieldEnd, kNamespace);
        break;
    }
    return FBDevice::FbxStore(record, phase);
  }

  bool FbxRetrieve(FBFbxObject* record, kFbxObjectStore phase) override {
    ThrowIf(kCallRetrieve);
    std::string read = std::to_string(static_cast<int>(phase)) + ":";
    switch (phase) {
      case kFbxObjectStoreBegin:
        read += record->FieldReadC(kFieldBegin);
        break;
      case kFbxObjectStoreData: {
        SegmentCount = record->FieldReadI(kFieldSegmentCount);
        Label = record->FieldReadC(kFieldLabel);
        int sample = 0;
        if (record->FieldReadBegin(kFieldLastSample)) {
          sample = record->FieldReadI();
          record->FieldReadEnd();
        }
        {
          std::lock_guard<std::mutex> lock(mMutex);
          mSampleIndex = sample;
        }
        read += "SegmentCount=" + std::to_string(SegmentCount.Get()) + ",Label=" + Label.Get().AsStdString() +
                ",LastSample=" + std::to_string(sample);
        break;
      }
      case kFbxObjectStoreEnd:
        read += record->FieldReadC(kFieldEnd);
        break;
    }
    RetrieveLog = RetrieveLog.Get() + (read + ";").c_str();
    return FBDevice::FbxRetrieve(record, phase);
  }

  bool FBDestroy() override {
    Marking changing(mTreeChanging);
    ThrowFrom.OnChange.Remove(this, static_cast<FBCallback>(&HostTestDevice::EventThrowFromChange));
    DestroyTemplates();
    ThrowIf(kCallDestroy);
    return FBDevice::FBDestroy();
  }

 private:
  struct Segment {
    FBModelTemplate* modelTemplate = nullptr;
    FBAnimationNode* translationNode = nullptr;
    FBAnimationNode* rotationNode = nullptr;
    double translation[3] = {};  // guarded by mMutex
    double rotation[3] = {};     // guarded by mMutex
  };

  void EventThrowFromChange(HISender /*sender*/, HKEvent /*event*/) {
    mThrowFrom.store(ParseCalls(ThrowFrom.Get().AsStdString()));
  }

  void ThrowIf(Call call) const {
    if (mThrowFrom.load(std::memory_order_relaxed) & call) {
      throw std::runtime_error(std::string(NameOf(call)) + " failed on purpose");
    }
  }

  // The settings that the configuration file holds.
  void LoadConfiguration() {
    FBConfigFile config(kConfigFile);
    const auto text = [&config](const char* key) -> const char* { return config.Get(kConfigSection, key, nullptr); };
    const auto flag = [&text](const char* key, FBPropertyBool& property) {
      if (const char* value = text(key)) property = std::strtol(value, nullptr, 10) != 0;
    };
    if (const char* segments = text("SegmentCount"))
      SegmentCount = static_cast<int>(std::strtol(segments, nullptr, 10));
    if (const char* label = text("Label")) Label = label;
    if (const char* calls = text("ThrowFrom")) ThrowFrom = calls;
    flag("RefuseBinding", RefuseBinding);
    flag("StartFails", StartFails);
  }

  bool Init() {
    Marking changing(mTreeChanging);
    FBProgress progress;
    progress.Caption = kProgressInit;
    progress.Text = kProgressInitText;
    LoadConfiguration();
    ThrowIf(kCallInit);
    if (!mRoot) {
      mRoot = new FBModelTemplate(kNamespace, "Root", kFBModelTemplateRoot);
      mRoot->LongName = (std::string(kNamespace) + ":Root").c_str();
      ModelTemplate.Add(mRoot);
      for (int s = 0; s < SegmentCount; ++s) {
        const std::string name = "Seg" + std::to_string(s);
        Segment segment;
        segment.modelTemplate = new FBModelTemplate(kNamespace, name.c_str(), kFBModelTemplateSkeleton);
        segment.translationNode = AnimationNodeOutCreate(2 * s, (name + "_T").c_str(), "Lcl Translation");
        segment.rotationNode = AnimationNodeOutCreate(2 * s + 1, (name + "_R").c_str(), "Lcl Rotation");
        segment.translationNode->SetBufferType(false);
        segment.rotationNode->SetBufferType(false);
        segment.modelTemplate->Bindings.Add(segment.translationNode);
        segment.modelTemplate->Bindings.Add(segment.rotationNode);
        mRoot->Children.Add(segment.modelTemplate);
        mSegments.push_back(segment);
      }
    }
    Status = kStatusInitialized;
    Information = (std::string(kNamespace) + ": " + std::to_string(mSegments.size()) + " segments").c_str();
    return true;
  }

  bool Start() {
    Marking operating(mOperating);
    FBProgress progress;
    progress.Caption = kProgressStart;
    progress.Text = kProgressConnecting;
    if (StartGate) {
      StartWaiting = true;
      const auto limit = std::chrono::steady_clock::now() + kGateLimit;
      while (StartGate && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
      StartWaiting = false;
    }
    ThrowIf(kCallStart);
    if (StartFails) {
      Information = kInformationNoServer;
      return false;
    }
    progress.Text = kProgressStarting;
    Online = true;
    Information = kInformationStarted;
    Status = mRoot && mRoot->Model.Get() ? kStatusStreaming : kStatusBindPlease;
    return true;
  }

  bool Stop() {
    Marking operating(mOperating);
    ThrowIf(kCallStop);
    Online = false;
    Information = kInformationStopped;
    return true;
  }

  void DestroyTemplates() {
    if (!mRoot) return;
    ModelTemplate.Remove(mRoot);
    for (Segment& segment : mSegments) {
      segment.modelTemplate->FBDelete();
      AnimationNodeDestroy(segment.translationNode);
      AnimationNodeDestroy(segment.rotationNode);
    }
    mSegments.clear();
    mRoot->FBDelete();
    mRoot = nullptr;
  }

  FBSystem mSystem;
  FBPlayerControl mPlayer;
  std::atomic<unsigned> mThrowFrom{kCallNone};
  std::atomic<int> mTreeChanging{0};
  std::atomic<int> mOperating{0};
  // The tree: changed only where the host keeps I/O and evaluation away.
  FBModelTemplate* mRoot = nullptr;
  std::vector<Segment> mSegments;
  std::mutex mMutex;
  int mSampleIndex = 0;  // guarded by mMutex
  FBTime mNextSample;    // guarded by mMutex
};

int HostTestDevice::TypeInfo = 0;

namespace {

HIObject CreateDevice(HIObject /*owner*/, const char* name, void* /*data*/) {
  auto* device = new HostTestDevice(name);
  device->mAllocated = true;
  device->mRegisteredClassName = kDeviceClass;
  if (device->FBCreate()) return device->GetHIObject();
  delete device;
  return nullptr;
}

void RegisterClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    FBObject_Register("Boxes/Devices", kDeviceEntry, kDescription, CreateDevice, true, kIcon);
    FBObject_Register("FbxStorable/Device", kDeviceClass, kDescription, CreateDevice, true, kIcon);
  });
}

struct Initialise {
  Initialise() { RegisterClasses(); }
} gInitialise;
HostTestLibrary gLibrary;
struct DrawTypeId {
  DrawTypeId() { HostTestDevice::TypeInfo = FBPlug::mGlobalTypeInfo++; }
} gDrawTypeId;

}  // namespace
