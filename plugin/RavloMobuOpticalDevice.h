#pragma once
// The optical device RavloSimpleDeviceOptical: the host device that mirrors
// the streamed subjects, bones and markers as a tree of model templates with
// animation nodes, moves the models bound to them every evaluation, records
// keys while the host records, and keeps its settings in the configuration
// file "@RavloOpticalDevice.txt" and in the scene file.
//
// Threads and locks
// -----------------
// The host calls a device from three contexts at once (animhost/host.h):
//   - user interface: DeviceOperation, the binding notifications, FbxStore
//     and FbxRetrieve, the transport and recording notifications, and the
//     panel (settings, RemoveUnusedCharacters). One call at a time.
//   - device I/O: DeviceIONotify, which pulls frames and records keys.
//   - evaluation: AnimationNodeNotify, which writes the latest frame into the
//     animation nodes.
//
// What the I/O and evaluation paths walk is the three node maps (and the
// nodes in them) and the key buffers. The live-nodes lock (mLiveNodesMutex)
// guards them: held exclusively while the user-interface thread changes them
// (template building, removal, shutdown), shared by the live path, the key
// writers and the streaming switches' resets. Everything else of the tree
// (the root, the template maps, mCleanupModels, mModelName) and the settings
// belong to the user-interface thread alone. mModelBound, mUseTimecode and
// mReferenceTimeIndex are read by the other contexts and are atomic.
//
// Lock order: the host's locks, then the live-nodes lock, then the reader's
// (data, pause, frame; RavloMobuOpticalData.h). Records are read only under
// the reader's DataGuard, and no pass holds that guard while it calls an
// operation that takes the reader's data lock: template building asks for the
// rediscovery first and takes its guard afterwards. The key writers copy the
// frame's values into the key buffers under the guard and add the keys after
// dropping it, so that recording never holds up the reader. A device property
// whose change fires events (Status, Online) is never written under the
// live-nodes lock.
//
// Structural operations (Init, Done, binding, RemoveUnusedCharacters from the
// panel) create and delete host templates, nodes and models: the host holds
// its scene lock and its I/O lock around them. Start, Stop and Reset change
// no structure, so the host runs them beside evaluation (and keeps this
// device's DeviceIONotify away meanwhile).
#include <fbsdk/fbsdk.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "RavloMobuOpticalCaptureClock.h"
#include "RavloMobuOpticalData.h"
#include "RavloMobuOpticalDataLink.h"
#include "RavloMobuOpticalDeviceReadout.h"

namespace ravlo::device {
class TemplateParents;  // RavloMobuOpticalDeviceTreeWalks.h
}

// The simulated frame rates a device offers; indexes SIMULATE_FPS.
enum SimulateFPS : int {
  SIMULATE_FPS_30 = 0,
  SIMULATE_FPS_60 = 1,
  SIMULATE_FPS_120 = 2,
};

// The device's name-keyed maps, ordered byte by byte like the reader's record
// maps, so that a pass over records and nodes can walk both in step.
using ModelTemplateMap = std::map<std::string, ORSDK2015::FBModelTemplate*, std::less<>>;
using AnimationNodeMap = std::map<std::string, ORSDK2015::FBAnimationNode*, std::less<>>;

// The subject (namespace) part of a long name: the text before the first ":",
// or the whole name when there is none or it comes first.
std::string SubjectNameFromLongName(std::string longName);
// The object part: the text after the first ":" (possibly empty), or the
// whole name when there is none or it comes first.
std::string ObjectNameFromLongName(std::string longName);
// The same part as a view of the name.
std::string_view ObjectPartOf(std::string_view longName);

class RavloSimpleDeviceOptical : public ORSDK2015::FBDevice {
 public:
  static int TypeInfo;  // drawn when the plug-in loads
  const char* ClassName() const override;
  int GetTypeId() const override;
  bool Is(int typeId) const override;

  static const double SIMULATE_FPS[3];  // frames per second of each SimulateFPS value

  explicit RavloSimpleDeviceOptical(const char* name);
  ~RavloSimpleDeviceOptical() override;
  RavloSimpleDeviceOptical(const RavloSimpleDeviceOptical&) = delete;
  RavloSimpleDeviceOptical& operator=(const RavloSimpleDeviceOptical&) = delete;

  void FBDelete() override;
  // Makes the reader and the configuration file; always true.
  bool FBCreate() override;
  // Deletes the configuration file and the reader.
  bool FBDestroy() override;

  // ---- settings (user-interface thread). Each passes the setting to the
  // reader and writes it into section "DataStream" of the configuration file
  // at once; without a reader they do nothing, except the strip setting.

  void SetNetworkAddress(const char* address);
  void SetNetworkPort(const char* port);
  const char* GetNetworkAddress() const;  // "" without a reader
  const char* GetNetworkPort() const;     // "" without a reader
  void SetAxisMapping(AxisMapping mapping);
  void SetUnlabeledMarkerCount(int count);
  // The reader's unlabelled-marker count in decimal; valid until the next call.
  const char* GetUnlabelledMarkerCount();
  void EnableUseTimecode(bool on);
  void EnableStrippingCharFromObject(bool on);
  // Switching a kind off writes zeros into its nodes, then hides its models;
  // switching it on shows them.
  void EnableBoneStreaming(bool on);
  void EnableMarkerStreaming(bool on);
  void EnableUnlabeledMarkerStreaming(bool on);
  void PauseDevice(bool paused);
  // When on (the default), a started device whose server goes away connects
  // again once a second until it is back, and streams on into the same
  // templates and models.
  void EnableAutoReconnect(bool on);
  // A value outside SimulateFPS is refused.
  void SetDeviceFPSOption(SimulateFPS option);
  SimulateFPS GetDeviceFPSOption() const;
  // Applies the configuration file through the setters above (which write
  // each value back); the address and port only when withNetwork is true.
  void LoadConfiguration(bool withNetwork);

  // ---- lifecycle (user-interface thread)

  // 0 Init, 1 Start, 3 Stop, 4 Reset, 5 Done; anything else is the base's.
  bool DeviceOperation(ORSDK2015::kDeviceOperations operation) override;

  // ---- live path

  // Device I/O: pulls the frames due, stamps the reference time with the
  // stream's timecode, records keys while the host records, acknowledges
  // each frame.
  void DeviceIONotify(ORSDK2015::kDeviceIOs action, ORSDK2015::FBDeviceNotifyInfo& info) override;
  // Evaluation: writes the latest frame into every node of the streamed
  // kinds; node is not used. False only without a reader.
  bool AnimationNodeNotify(ORSDK2015::FBAnimationNode* node, ORSDK2015::FBEvaluateInfo* info) override;
  // Write each record's values (translations x 0.1), or zeros when reset, into
  // its nodes, while the device is live and bound. Any context.
  void UpdateOpticalBoneModels(ORSDK2015::FBEvaluateInfo* info, bool reset);
  void UpdateOpticalMarkerModels(ORSDK2015::FBEvaluateInfo* info, bool reset);
  void UpdateOpticalUnlabeledMarkerModels(ORSDK2015::FBEvaluateInfo* info, bool reset);

  // ---- recording (user-interface thread, inside the host's I/O lock)

  // Play (0) moves the origin of frame times and notes the start of a
  // recording; Stop (3) notes its end when timecode is in use.
  void DeviceTransportNotify(ORSDK2015::kTransportMode mode, ORSDK2015::FBTime time,
                             ORSDK2015::FBTime systemTime) override;
  // Makes the base layer of the current take the current layer.
  bool RecordingInitAnimation(ORSDK2015::FBAnimationNode* node) override;
  // With timecode, sets the take's reference span to the recording's.
  bool RecordingDoneAnimation(ORSDK2015::FBAnimationNode* node) override;

  // ---- scene file (user-interface thread). Data phase only: settings, the
  // bound model's name, the subjects and the bone and labelled-marker records.

  bool FbxStore(ORSDK2015::FBFbxObject* record, ORSDK2015::kFbxObjectStore phase) override;
  bool FbxRetrieve(ORSDK2015::FBFbxObject* record, ORSDK2015::kFbxObjectStore phase) override;

  // ---- template tree and binding (user-interface thread, structural)

  // Rediscovers the stream (unless restored from a scene) and grows the tree:
  // only keys not yet mapped get templates and nodes.
  void CreateOpticalModelTemplates();
  // Grows the tree, finds or creates a model for every template under the
  // model bound to the root template, shows and hides them by stream kind and
  // opens the live path. Only the root template of the device's tree counts.
  bool ModelTemplateBindNotify(ORSDK2015::FBModel* model, int index, ORSDK2015::FBModelTemplate* rootTemplate) override;
  // The device is no longer bound; templates, bindings and models stay.
  bool ModelTemplateUnBindNotify(int index, ORSDK2015::FBModelTemplate* rootTemplate) override;
  void ShowBones(bool show);
  void ShowMarkers(bool show);           // labelled: long names not starting "Unlabeled"
  void ShowUnlabeledMarkers(bool show);  // long names starting "Unlabeled"

  // The template below start (depth first, start not compared) whose child
  // list holds target; null when none.
  static ORSDK2015::FBModelTemplate* FindParentTemplate(ORSDK2015::FBModelTemplate* start,
                                                        ORSDK2015::FBModelTemplate* target);
  // The first descendant of parent (depth first, pre-order, parent not
  // compared) with that long name; null when none.
  static ORSDK2015::FBModel* FindModelRecursive(ORSDK2015::FBString& name, ORSDK2015::FBModel* parent);

  // ---- removal (user-interface thread, structural)

  // Removes every subject whose null model hangs under the binding root and
  // that no longer streams: its models, namespace, templates and map entries.
  void RemoveUnusedCharacters();
  // Deletes the binding roots listed for clean-up, with their descendants and
  // namespaces, when they are still binding roots.
  void DeleteRavloOpticalModels();
  // Empties the tree, destroys every mapped node and deletes every mapped
  // template; removeRoot also removes and deletes the root.
  void DeleteOpticalModelTemplates(bool removeRoot);

  // ---- state the panel reads (user-interface thread)

  bool mStreamStarted = false;  // set once Start has succeeded
  bool mStreamBones = true;
  bool mStreamMarkers = true;
  bool mStreamUnlabeledMarkers = true;
  AxisMapping mAxisMapping = AXIS_MAPPING_Y_UP;
  bool mStripCharacterName = false;
  bool mStreamPaused = false;
  bool mAutoReconnect = true;
  std::atomic<bool> mUseTimecode{false};  // read by device I/O
  std::atomic<bool> mModelBound{false};   // read by evaluation
  ORSDK2015::FBModelTemplate* mRootTemplate = nullptr;
  ModelTemplateMap mSubjectTemplates;  // by subject name; "Unlabeled" for the unlabelled markers

  // The take being recorded, or the last one: frames keyed, frames the
  // stream's numbers skipped (lost on the way or beyond the client's
  // buffer), the server's rate. Any thread; the information text shows them
  // when a recording ends.
  std::uint64_t GetTakeFrames() const { return mTakeFrames.load(); }
  std::uint64_t GetTakeFramesMissing() const { return mTakeFramesMissing.load(); }

  // ---- read-only properties that the host shows, by these names

  // GetTakeFramesMissing, up to the largest int. Any thread.
  RavloReadoutProperty<int> FramesMissing;
  // The latest frame's timecode, "HH:MM:SS:FF" (";" before the frames for
  // drop-frame), while the device is online with timecode in use and its
  // connection is not lost; else "".
  // User-interface thread.
  RavloReadoutProperty<ORSDK2015::FBString> StreamTimecode;
  // The axis setting: "Y-Up" or "Z-Up". User-interface thread.
  RavloReadoutProperty<ORSDK2015::FBString> UpAxis;

 private:
  friend class RavloSimpleDeviceOpticalTestAccess;

  // What recording keys each frame: every record that has a node, in key
  // order, with where its keys go (the take's animation of the node, else
  // the node). Remade by the I/O path when the take, the nodes or the
  // records change, so that keying a frame walks no map and compares no key.
  struct RecordedBone {
    const OpticalSkeletonData* record;
    ORSDK2015::FBAnimationNode* translation;  // null when none
    ORSDK2015::FBAnimationNode* rotation;     // null when none
  };
  struct RecordedMarker {
    const OpticalMarkerData* record;
    ORSDK2015::FBAnimationNode* translation;
  };
  struct RecordingTable {
    bool built = false;
    int take = -1;
    std::uint64_t nodesVersion = 0;
    std::uint64_t recordGeneration = 0;
    std::vector<RecordedBone> bones;
    std::vector<RecordedMarker> markers;
  };
  using LiveNodesReadLock = std::shared_lock<std::shared_mutex>;
  using LiveNodesWriteLock = std::unique_lock<std::shared_mutex>;
  // What evaluation writes each pass: every record that has a node, in key
  // order, with its nodes and the index of its values in the reader's
  // OpticalFrameValues. Remade by the first pass after the nodes or the
  // records change, so that the other passes compare no key and walk no map.
  struct LiveBoneNodes {
    std::size_t values;
    ORSDK2015::FBAnimationNode* translation;  // null when none
    ORSDK2015::FBAnimationNode* rotation;     // null when none
  };
  struct LiveMarkerNode {
    std::size_t values;
    ORSDK2015::FBAnimationNode* node;
  };
  struct LiveNodeTable {
    bool stale = true;                   // the nodes changed since it was made
    std::uint64_t recordGeneration = 0;  // the reader's records it was made for
    std::vector<LiveBoneNodes> bones;
    std::vector<LiveMarkerNode> markers;
    std::vector<LiveMarkerNode> unlabeled;
  };

  // Lifecycle.
  void ComponentInit();
  bool Init();
  bool Start();
  bool Stop();
  bool Reset();
  bool Done();
  // Start's failure after connecting: the device stays offline, the reader
  // disconnected.
  bool FailStart(const char* information);
  // The watch over the connection of a started device (user-interface thread).
  void WatchStream();
  void TakeDownTree();
  void WriteSetting(const char* key, const char* value);
  void WriteSetting(const char* key, int value);

  // Live path and recording (device I/O).
  void DeviceRecordFrame(ORSDK2015::FBTime& time, ORSDK2015::FBDeviceNotifyInfo& info);
  // Keys the frame that the reader's records hold at the time. Live-nodes
  // lock held (shared at least).
  void KeyRecords(ORSDK2015::FBTime time, int take);
  // mRecordingTable for this take, the current nodes and the reader's records
  // of that generation. Live-nodes lock (shared at least) and the reader's
  // data lock held.
  const RecordingTable& RecordingTableFor(int take, std::uint64_t records);
  // Builds the take's recording table when the take starts (inside the
  // host's I/O lock), not in its first frame.
  void PrepareTakeKeys(int take);
  void UpdateMarkerNodes(std::vector<LiveMarkerNode> LiveNodeTable::*kindNodes,
                         std::vector<OpticalPointValues> OpticalFrameValues::*kindValues,
                         ORSDK2015::FBEvaluateInfo* info, bool reset);
  // mLiveNodeTable for these values, remade from the node maps and the
  // values' keys when it is not. Live-nodes lock (shared at least) and
  // mLiveNodeTableMutex held.
  const LiveNodeTable& LiveNodesFor(const OpticalFrameValues& values);
  // Remakes mLiveNodeTable from the node maps and these keys. Live-nodes lock
  // held exclusively, or shared together with mLiveNodeTableMutex.
  void BuildLiveNodeTable(const OpticalRecordKeys* keys, std::uint64_t recordGeneration);
  bool IsRecordingFrames() const;
  // While the host records, keys every frame the client buffered; otherwise
  // drops them.
  void RecordBufferedFrames(ORSDK2015::FBDeviceNotifyInfo& info);
  // User-interface thread: the take's frames in the information text.
  void ShowTakeFrames();

  // Scene file.
  void SaveBones(ORSDK2015::FBFbxObject* record);
  void SaveMarkers(ORSDK2015::FBFbxObject* record);
  void LoadBones(ORSDK2015::FBFbxObject* record);
  void LoadMarkers(ORSDK2015::FBFbxObject* record);
  // Unlabelled marker templates of the tree, as the record stores them.
  int UnlabeledSlotsToStore() const;

  // Template tree (live-nodes lock held exclusively where nodes are made).
  void CreateRootTemplate();
  void BuildTemplates(const RavloDataReader::DataGuard&, const LiveNodesWriteLock&);
  ORSDK2015::FBModelTemplate* FindOrCreateSubjectTemplate(std::string subject, ORSDK2015::FBModelTemplate* parent);
  ORSDK2015::FBModelTemplate* CreateBoneModelTemplate(std::string& key, OpticalSkeletonData* record);
  ORSDK2015::FBModelTemplate* CreateMarkerModelTemplate(std::string& key, OpticalMarkerData* record);
  ORSDK2015::FBModelTemplate* FindExistingModelTemplate(const char* key, bool bone);
  ORSDK2015::FBAnimationNode* CreateNode(const std::string& name, const char* dataType);
  // The node maps have grown or shrunk (templates built, subjects removed,
  // the tree emptied): what the live path and recording keep per node is
  // brought in line with them here, the one place every change passes.
  void NodeMapsChanged(const LiveNodesWriteLock&);
  // Room for one key of every mapped node, so that recording allocates nothing.
  void ReserveKeyBuffers(const LiveNodesWriteLock&);

  // Binding: UpdateModelBindings runs one pass per kind, in this order.
  void UpdateModelBindings(bool bind);
  // What binding mode does, with the parents of the tree as it is now.
  void BindModels(const ravlo::device::TemplateParents& parents);
  std::size_t TemplateCount() const;
  void UnbindModels();
  void BindSubjectModels(ORSDK2015::FBModel& bindingRoot);
  void BindMarkerModels(const ravlo::device::TemplateParents& parents);
  void BindBoneModels(const ravlo::device::TemplateParents& parents);
  void PlaceBoneModels(const ravlo::device::TemplateParents& parents);
  // The bound models of subjects, labelled markers and bones, among their
  // siblings, in the order the stream lists what they stand for, when the
  // records came from the stream; other children keep their places.
  void OrderModelsAsStreamed();
  void ColourGrandchildMarkers(ORSDK2015::FBModel& bindingRoot);
  void AddModelToCleanupList(ORSDK2015::FBModel* model);
  // Sets the show flag of the labelled and of the unlabelled marker models;
  // a kind without a value keeps its flags.
  void ShowMarkerModels(const ravlo::device::TemplateParents& parents, std::optional<bool> labelled,
                        std::optional<bool> unlabeled);

  // Removal.
  void DeleteSubjectTemplate(ORSDK2015::FBModelTemplate* subjectTemplate);
  static void DisconnectModelFromTemplate(ORSDK2015::FBModelTemplate* modelTemplate);
  static void DeleteChildModels(ORSDK2015::FBModel* model);
  static void ClearTemplateBindings(ORSDK2015::FBModelTemplate* modelTemplate);
  static void ClearTemplateChildren(ORSDK2015::FBModelTemplate* modelTemplate);
  static void DeleteSubjectAnimationNodes(AnimationNodeMap& nodes, std::string& subject);
  static void DeleteSubjectChildTemplates(ModelTemplateMap& templates, std::string& subject);
  static void RemoveChildRelationships(ModelTemplateMap& templates);
  static void RemoveAllBindings(ModelTemplateMap& templates);
  static void DeleteTemplates(ModelTemplateMap& templates);
  void DeleteNamespace(const std::string& name);

  std::unique_ptr<RavloDataReader> mDataReader;
  std::unique_ptr<ORSDK2015::FBConfigFile> mConfigFile;
  ModelTemplateMap mBoneTemplates;    // by bone key
  ModelTemplateMap mMarkerTemplates;  // by marker key, labelled and unlabelled
  // The node maps, by key; live-nodes lock.
  AnimationNodeMap mBoneTranslationNodes;
  AnimationNodeMap mBoneRotationNodes;
  AnimationNodeMap mMarkerTranslationNodes;
  int mRootTemplateIndex = -1;  // in ModelTemplate
  int mAnimationNodeCount = 0;  // user id of the next node
  std::string mModelName;       // long name of the model bound to the root, as stored in the scene
  char mUnlabeledMarkerCountText[20] = {};
  std::atomic<int> mReferenceTimeIndex{-1};  // "RavloOpticalTimecode" in mReferenceTime; -1: none
  ORSDK2015::FBReferenceTime mReferenceTime{nullptr};
  std::vector<ORSDK2015::FBModel*> mCleanupModels;  // binding roots under which subject nulls were made
  ORSDK2015::FBPlayerControl mPlayerControl{nullptr};
  ORSDK2015::FBSystem mSystem;
  bool mRestoredFromScene = false;  // read from a scene file and not started since
  // Unlabelled slots the record held; -1: a record that did not say.
  int mRestoredUnlabeledSlots = -1;
  ORSDK2015::FBString mVersionText;
  ORSDK2015::FBTime mRecordStartTime;
  ORSDK2015::FBTime mRecordStopTime;
  bool mRecordingActive = false;
  // A Stop came while a recording was open: its span ends at the last key.
  bool mRecordingCrossedStop = false;
  // Reference time (timecode) of the last frame keyed; device I/O writes it.
  std::atomic<ORSDK2015::kLongLong> mLastKeyReferenceTicks{0};
  bool mFirstBindPending = true;
  bool mInitialised = false;  // Init has run and Done has not since
  // Set by the watch when the connection went, cleared when it is back.
  std::atomic<bool> mStreamLost{false};
  RavloStreamLink mStreamLink;  // ended before the reader goes

  mutable std::shared_mutex mLiveNodesMutex;
  // Passes take turns at the table; the user-interface thread marks it
  // stale under the live-nodes lock held exclusively.
  std::mutex mLiveNodeTableMutex;
  LiveNodeTable mLiveNodeTable;
  // Moves on whenever the node maps change (live-nodes lock held exclusively).
  std::uint64_t mNodesVersion = 0;
  // Device I/O, and the start of a take inside the host's I/O lock; sized
  // with the node maps (live-nodes lock held exclusively).
  RecordingTable mRecordingTable;
  std::vector<ORSDK2015::FBAnimationNodeKey> mFrameKeys;

  // Recording's clock (device I/O), started anew for each take: a transport
  // start while recording moves mTakeGeneration on.
  RavloCaptureClock mCaptureClock;
  std::atomic<int> mTakeGeneration{0};
  int mClockTake = -1;  // device I/O
  std::atomic<std::uint64_t> mTakeFrames{0};
  std::atomic<std::uint64_t> mTakeFramesMissing{0};
  std::atomic<double> mTakeRateHz{0.0};
};
