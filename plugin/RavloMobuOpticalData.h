#pragma once
// The stream data reader: the device's one connection to the data-stream
// server, and the records of the streamed segments and markers that the device
// mirrors as templates and animation nodes.
//
// Threads and locks
// -----------------
// The host calls in from three contexts at once: the user-interface thread
// (connection, settings, rediscovery, scene store and restore, template
// building), the device I/O thread (GetDataPackage) and evaluation (writing the
// records into animation nodes). The reader has three locks. A thread takes
// any of them only in this order, and never takes one it already holds:
//
//   1. data lock (mDataMutex): the four containers, every field of every
//      record, mTimecode, and the frame-time origin (mFrameTime,
//      mResetFrameTime, mTimeOffset). A frame update and a rediscovery each
//      hold it for their whole run.
//   2. pause lock (mPauseMutex): mPaused only; held for one read or write.
//   3. frame lock (mFrameMutex): the client's frame side (its current frame
//      and the axis mapping), which serves one thread at a time. Held for one
//      call, or for a whole frame update or rediscovery so that all their
//      queries read the same frame.
// None of them is ever held while waiting on the network. Connecting,
// disconnecting and switching data kinds use the client's link side, which
// takes none of the reader's locks: while the user-interface thread waits
// for a connection or for the server's answer to a switch (about a second
// at most), frame updates, evaluation, CopyTimecode and
// ResetDataPackageTimeOffset go on; a frame update then finds the reader not
// ready, or reads the frame the client holds, as it would between two calls.
//
// What the device must do:
//   - Read records, walk the maps or mSubjectNames only while it holds a
//     DataGuard, and drop every record pointer and reference
//     before the guard goes. A rebuild destroys the records; a frame update
//     rewrites them; the guard keeps both out.
//   - Replace records (scene restore) only through ReplaceSkeletonRecords and
//     ReplaceMarkerRecords, never by editing the maps or a record's names:
//     the frame update looks names up only when the records are replaced.
//   - Never write the records of mUnlabeledMarkerData: the frame update
//     rewrites only the slots it filled before (see UpdateOpticalData).
//   - In evaluation, read the values through a LatestValues, which never
//     waits for the data lock, rather than the records.
//   - Copy mTimecode with CopyTimecode(), or read it under a DataGuard.
//   - Never call an operation marked "data lock" below while the same thread
//     holds a DataGuard: the mutex is not recursive, so that deadlocks. In
//     particular template building asks for RebuildOpticalModelHierachy
//     first and takes its guard afterwards, to walk the maps.
//   - Hold a guard for one pass (one evaluation, one walk of the maps), not
//     longer: frame updates wait for it.
// Operations not marked "data lock" take at most the pause or the frame lock
// and may be called with or without a DataGuard; only ConnectToHost and the
// streaming switches wait on the network, and never while holding a lock.
//
// Settings (address, port, simulated rate, mUnlabeledMarkerCount) belong to
// the user-interface thread. The streaming wishes and the use-timecode switch
// are atomic, because the frame update reads them. GetDataPackage is called by
// one thread, the device I/O thread.
#include <RavloDataStreamSDK/Client.h>
#include <fbsdk/fbsystem.h>
#include <fbsdk/fbtime.h>
#include <ravlo/thread_safety.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The axis convention of the values read; the panel lists "Y-Up" and "Z-Up".
// Any value other than AXIS_MAPPING_Y_UP is taken as Z-Up.
enum AxisMapping : int {
  AXIS_MAPPING_Y_UP = 0,
  AXIS_MAPPING_Z_UP = 1,
};

// How the client receives frames; only 0 is used and it is passed on unchanged.
enum DataStreamMode : int {
  DATA_STREAM_MODE_SERVER_PUSH = 0,
};

// Subject part of the key names of unlabelled-marker slots ("Unlabeled:7").
inline constexpr char UNLABELED_MARKER_ROOT[] = "Unlabeled";

// One streamed segment (bone). Values are as the client returns them
// (millimetres in our stream) and are refreshed by every frame read.
struct OpticalSkeletonData {
  std::string subjectName;
  std::string segmentName;                  // as the stream names it
  double translation[3] = {0.0, 0.0, 0.0};  // local X, Y, Z
  double rotation[3] = {0.0, 0.0, 0.0};     // local Euler angles X, Y, Z in degrees, order XYZ
  // Translation or rotation occluded, or not a number, in the last frame
  // read; such a part keeps the value it had.
  bool occluded = false;
  std::string parentKey;  // key of the parent segment; a root holds its own key
  bool isRoot = false;
};

// One streamed marker, labelled or unlabelled.
struct OpticalMarkerData {
  std::string subjectName;                  // UNLABELED_MARKER_ROOT for an unlabelled slot
  std::string markerName;                   // as streamed; the slot number in decimal for an unlabelled slot
  double translation[3] = {0.0, 0.0, 0.0};  // global X, Y, Z
  bool occluded = false;                    // as for a segment; always false for unlabelled slots
};

// The reader keeps its records in flat arrays, in the order the stream lists
// them, and the maps point into those arrays: a frame update walks the arrays
// and copies by index, while every other pass runs over the maps in key
// order, which is byte by byte (std::string comparison is unsigned
// byte-wise). A map holds no null record. std::less<> lets the device look
// keys up by text without a copy. The records live until the next rebuild or
// restore replaces them.
using OpticalSkeletonMap = std::map<std::string, OpticalSkeletonData*, std::less<>>;
using OpticalMarkerMap = std::map<std::string, OpticalMarkerData*, std::less<>>;

// The values of one frame that evaluation writes into nodes, indexed like the
// reader's record arrays (RecordIndexOf), except the unlabelled slots, which
// are in key order; OpticalRecordKeys gives each key's index.
struct OpticalBoneValues {
  double translation[3];
  double rotation[3];
};
struct OpticalPointValues {
  double translation[3];
};
// The keys of one record set, in key order, each with its record's index.
struct OpticalRecordKeys {
  std::vector<std::pair<std::string, std::size_t>> bones;
  std::vector<std::pair<std::string, std::size_t>> markers;
  std::vector<std::pair<std::string, std::size_t>> unlabeled;
};
struct OpticalFrameValues {
  std::uint64_t recordGeneration = 0;             // the record set they index (RecordGeneration)
  std::shared_ptr<const OpticalRecordKeys> keys;  // that set's keys; null for none
  std::vector<OpticalBoneValues> bones;
  std::vector<OpticalPointValues> markers;
  std::vector<OpticalPointValues> unlabeled;  // in key order of the slots
  std::size_t unlabeledFilled = 0;            // leading slots that may be non-zero
};

// Euler angles in degrees, rotation order XYZ, of a quaternion (x, y, z, w):
// what FBQuaternionToRotation gives for order 0, to rounding, in fewer steps.
void QuaternionToEulerXYZ(const double (&quaternion)[4], double (&degrees)[3]);

// The key of a segment or marker: subject name, ":", object part. The subject
// is not prefixed again when the object name already starts with "subject:".
// Without strip the object part carries the subject name before its last
// name part: ("Hips", "Bob") gives "Bob:Bob_Hips", with strip "Bob:Hips".
std::string ConstructObjetKeyName(const std::string& objectName, const std::string& subjectName, bool strip);

// Where a frame read from the client's buffer lies in the stream.
struct RavloFrameStamp {
  std::uint64_t frameNumber = 0;  // the server's; consecutive frames differ by 1
  double frameRateHz = 0.0;       // the server's rate; 0 when unknown
  // When it was read, on the timeline of GetDataPackage's frame times.
  ORSDK2015::FBTime arrivalTime;
};

class RavloDataReader {
 public:
  // Frames the client keeps for recording between two reads of its buffer:
  // two seconds of a 240 Hz stream, and more than a second at 480 Hz.
  static constexpr std::uint32_t BUFFERED_FRAMES = 512;
  static const std::string DEFAULT_HOST_NAME;  // "localhost"
  static const std::string DEFAULT_PORT_NUM;   // "801"
  // Most unlabelled-marker slots a rebuild creates, whatever
  // mUnlabeledMarkerCount says: the count comes from configuration and scene
  // files, and each slot costs memory and a query per frame.
  static constexpr int MAX_UNLABELED_MARKER_SLOTS = 100000;
  // Most segments and labelled markers, together, that a rebuild takes from
  // a stream; a larger stream is refused (DiscoveryRefusal says why), since
  // every record costs templates, models and nodes that the host walks.
  static constexpr std::size_t MAX_STREAMED_RECORDS = 100000;

  // Binds to the host runtime that is current (for the system time).
  RavloDataReader();
  // Disconnects when a connection was ever made, then deletes the client and
  // every record. No other thread may use the reader any more.
  virtual ~RavloDataReader();
  RavloDataReader(const RavloDataReader&) = delete;
  RavloDataReader& operator=(const RavloDataReader&) = delete;

  // Holds the reader's data lock for as long as it lives (see the top of
  // this file); what needs the lock says so (REQUIRES).
  class SCOPED_CAPABILITY DataGuard {
   public:
    explicit DataGuard(const RavloDataReader& reader) ACQUIRE(reader.mDataMutex) : mMutex(reader.mDataMutex) {
      mMutex.lock();
    }
    ~DataGuard() RELEASE() { mMutex.unlock(); }
    DataGuard(const DataGuard&) = delete;
    DataGuard& operator=(const DataGuard&) = delete;

   private:
    ravlo::Mutex& mMutex;
  };

  // ---- connection and settings

  void SetHostAddress(const char* address);  // copied as it is; null gives ""
  const std::string& GetHostAddress() const { return mHostAddress; }
  void SetHostPort(const char* port);  // copied as it is; null gives ""
  const std::string& GetHostPort() const { return mHostPort; }

  // What a caller of ConnectToHost sees and says while it waits; both are
  // called on the connecting thread and may be null.
  struct ConnectProgress {
    std::function<void(int attempt, int attempts)> onAttempt;  // before each attempt, from 1
    std::function<bool()> cancelled;                           // true: no further attempt
  };
  // Connects to "address:port", one attempt a second (timeoutSeconds of
  // them, at least one), until connected, cancelled or more than
  // timeoutSeconds of wall-clock time have passed; blocks meanwhile, but a
  // cancel ends the wait within a few tens of milliseconds. A client that is
  // already connected is not asked to connect again. Once connected, asks
  // for device data, pushes the three streaming wishes, stream mode 0 and
  // the Y-Up mapping, and sets the has-connected flag for good.
  bool ConnectToHost(int timeoutSeconds, const ConnectProgress& progress = {});
  // One connect attempt to hostAndPort, unless connected: the client keeps
  // the data kinds and the axis mapping in force, so a lost connection
  // resumes as it was. True when connected. Any thread; waits on the network
  // (about a second at most) but holds no lock of the reader meanwhile.
  bool TryConnect(const std::string& hostAndPort);
  // Why the last connect failed or the connection was lost; any thread.
  std::string GetConnectionErrorText() const;
  // True when a live connection was closed.
  bool DisconnectFromHost();
  bool IsConnected() const;

  // Asks the client for device data on or off; stores nothing.
  bool EnableRavloDeviceDataStreaming(bool on);
  bool IsRavloDeviceDataStreaming() const;
  // Passes the wish to the client (which keeps it for the next connection
  // when not connected) and stores it; false only without a client.
  bool EnableBoneStreaming(bool on);
  bool EnableMarkerDataStreaming(bool on);
  bool EnableUnlabeledMarkerDataStreaming(bool on);
  // What the client has in force, not the stored wishes.
  bool IsBoneStreaming() const;
  bool IsMarkerStreaming() const;
  bool IsUnlabeledMarkerStreaming() const;

  // True when the client accepted the mode.
  bool SetStreamMode(DataStreamMode mode);
  // Y-Up: direction codes (4, 2, 0); any other value: Z-Up (4, 0, 3). True
  // whatever the client answers; the reader keeps no copy.
  bool SetAxisMapping(AxisMapping mapping);

  // Pause lock. A paused reader reads no frames; records keep their values.
  void PauseDevice(bool paused);
  bool IsDevicePaused() const;

  // Stored for the device; reading does not use it. Frames per second.
  void SetSimulateFPS(double framesPerSecond) { mSimulateFPS.store(framesPerSecond); }
  double GetSimulateFPS() const { return mSimulateFPS.load(); }

  void EnableUsingTimecode(bool on) { mUseTimecode.store(on); }
  bool IsUsingTimecode() const { return mUseTimecode.load(); }

  // ---- discovery

  // Data lock. Rediscovers subjects, segments, labelled markers and
  // mUnlabeledMarkerCount unlabelled slots from the client's current frame,
  // whatever the streaming wishes say, and fills the new records with that
  // frame's values as a frame update would, so that no model jumps to the
  // origin before the next frame is read. A subject name that the stream
  // lists again is discovered once, from its first listing (the one the
  // client's queries by name reach). False, with nothing changed, when not
  // ready to read or no frame is there; otherwise every record is replaced.
  bool RebuildOpticalModelHierachy(bool stripCharacterName);
  // Why the last rebuild refused the stream, in words; empty when it did not.
  // User-interface thread.
  const std::string& DiscoveryRefusal() const { return mDiscoveryRefusal; }
  // Data lock. Whether the client's newest frame names the same subjects,
  // segments and labelled markers as the records: false when it does not,
  // or when the client has no frame to tell.
  bool RecordsMatchStream(bool stripCharacterName);
  // Data lock. Replaces the unlabelled slots with `count` new ones (at most
  // MAX_UNLABELED_MARKER_SLOTS; none for 0 or less), as a rebuild makes
  // them: a device restored from a scene rebuilds its tree without a stream.
  void RestoreUnlabeledSlots(int count);
  // Empties mSubjectNames and the three maps. Caller holds the data lock
  // (a DataGuard), or is the destructor.
  void ClearAllOpticalData() REQUIRES(mDataMutex);
  // Replace every bone (labelled-marker) record by these, in this order,
  // keyed as given; a key given again keeps the later record in the first
  // one's place. Scene restore; the caller holds the data lock.
  void ReplaceSkeletonRecords(std::vector<std::pair<std::string, OpticalSkeletonData>> records, const DataGuard&)
      REQUIRES(mDataMutex);
  void ReplaceMarkerRecords(std::vector<std::pair<std::string, OpticalMarkerData>> records, const DataGuard&)
      REQUIRES(mDataMutex);
  // Position of a record in its kind's flat array: the index of its values in
  // OpticalFrameValues. Caller holds the data lock; the record is one of the
  // reader's.
  std::size_t RecordIndexOf(const OpticalSkeletonData& record) const REQUIRES(mDataMutex) {
    return &record - mSkeletonRecords.data();
  }
  std::size_t RecordIndexOf(const OpticalMarkerData& record) const REQUIRES(mDataMutex);
  // Whether the record arrays hold the stream's order: a rebuild makes them
  // so; a scene restore, which reads the records in key order, does not.
  bool RecordsInStreamOrder() const REQUIRES(mDataMutex) { return mRecordsInStreamOrder; }
  // Changes whenever the records are replaced (rebuild, restore, clear).
  // Caller holds the data lock.
  std::uint64_t RecordGeneration() const REQUIRES(mDataMutex) { return mRecordGeneration; }
  // The keys of the records, with their indexes; null without records.
  // Caller holds the data lock.
  const std::shared_ptr<const OpticalRecordKeys>& RecordKeys() const REQUIRES(mDataMutex) { return mRecordKeys; }
  // Data lock. Records of mSkeletonData (mMarkerData) of that subject.
  int GetBoneCount(const std::string& subjectName) const;
  int GetMarkerCount(const std::string& subjectName) const;

  // ---- frames

  // Connected, and the client's enabled segment, marker and unlabelled kinds
  // equal the stored wishes.
  bool IsReadyToRead() const;
  // True when the client has a current frame.
  bool GetFrame();
  // GetFrame until it answers true, the connection goes, `cancelled` (may be
  // empty) answers true or `timeout` passes: the first frames of a new
  // connection take a moment to arrive, longer on a loaded machine.
  bool WaitForFrame(std::chrono::milliseconds timeout, const std::function<bool()>& cancelled = {});
  // How long Start and a resumed connection wait for their first frame.
  static constexpr std::chrono::milliseconds FIRST_FRAME_TIMEOUT{5000};
  // Data lock. Reads the client's current frame into every record of the
  // kinds the client has enabled; `time` becomes the frame's time
  // (mFrameTime). False, with the records and mFrameTime as they were, when
  // paused, not ready, or when the client has no frame (before the first one
  // after a connect). Records of a kind that the frame does not carry (one
  // the server sent before it took a switch) keep their values. The stream's
  // unlabelled markers fill the slots in key order; slots past them hold
  // zeros, not occluded (what the client answers for an index it does not
  // have). Only the slots that this frame or the one before filled are
  // written, so the cost grows with the markers the frame carries, not with
  // the number of slots.
  bool UpdateOpticalData(const ORSDK2015::FBTime& time);
  // Data lock; device I/O thread. Reads the oldest frame the client buffered
  // (every complete frame it received, in order) into every record, as a
  // frame update would, and says where it lies in the stream. False when the
  // buffer is empty; when paused or not ready it is emptied (a gap).
  bool ReadBufferedFrame(RavloFrameStamp& stamp);
  // Drops the frames the client buffered; any thread.
  void DiscardBufferedFrames();

  // What evaluation writes into nodes: the values of the newest frame read
  // (or of the records as a rebuild or restore left them). Holding it never
  // waits for a frame update, and a frame update never waits for it: the
  // update writes into a buffer of its own and hands it over whole. Readers
  // take turns; hold it for one pass.
  class SCOPED_CAPABILITY LatestValues {
   public:
    explicit LatestValues(const RavloDataReader& reader) ACQUIRE(reader.mLatestReadersMutex);
    ~LatestValues() RELEASE() { mReaders.unlock(); }
    LatestValues(const LatestValues&) = delete;
    LatestValues& operator=(const LatestValues&) = delete;
    const OpticalFrameValues& operator*() const { return *mValues; }
    const OpticalFrameValues* operator->() const { return mValues; }

   private:
    ravlo::Mutex& mReaders;
    const OpticalFrameValues* mValues;
  };
  // Data lock; device I/O thread. When the host system time sampled by the
  // previous call lies more than one read period (11 ms) after the sample at
  // which the last frame was read, reads a frame stamped with that sample and
  // answers true, with the frame's time on the host timeline in `time`.
  // Otherwise samples the system time and answers false, leaving `time` alone.
  // A read is always followed by a sampling call, so a loop that calls until
  // false reads at most one frame.
  bool GetDataPackage(ORSDK2015::FBTime& time);
  // Data lock. Frames read from now on are stamped from `time` (or, when using
  // timecode, from the stream's timecode at this moment) plus the system time
  // elapsed since the last frame read before the reset.
  void ResetDataPackageTimeOffset(const ORSDK2015::FBTime& time);
  // Data lock. Gives mTimecode the frame rate of the stream's timecode
  // standard; false (and NTSC drop-frame) for a stream without a known one.
  bool InitTimecode();
  // Data lock. Sets mTimecode from the current frame's timecode.
  void UpdateTimecode();
  // Data lock. A copy of mTimecode.
  ORSDK2015::FBTimeCode CopyTimecode() const;

 private:
  friend class RavloDataReaderTestAccess;
  using Client = RavloDataStreamSDK::CPP::Client;
  using FrameLock = ravlo::MutexLock;

  // Proof arguments: the caller holds the data lock (DataGuard) and the
  // frame lock (FrameLock), as the annotations say.
  struct DiscoveredRecords;
  bool ReadFrame(const ORSDK2015::FBTime& time, const DataGuard&) REQUIRES(mDataMutex);
  void CopyFrameValues(const DataGuard&, const FrameLock&) REQUIRES(mDataMutex, mFrameMutex);
  void ResolveValueIndexes(const DataGuard&, const FrameLock&) REQUIRES(mDataMutex, mFrameMutex);
  void CopySegments(const DataGuard&, const FrameLock&) REQUIRES(mDataMutex, mFrameMutex);
  void CopyMarkers(const DataGuard&, const FrameLock&) REQUIRES(mDataMutex, mFrameMutex);
  void CopyUnlabeledMarkers(const DataGuard&, const FrameLock&) REQUIRES(mDataMutex, mFrameMutex);
  void RecordsReplaced(const DataGuard&) REQUIRES(mDataMutex);
  void PublishValues(const DataGuard&) REQUIRES(mDataMutex);
  void UpdateTimecode(const DataGuard&, const FrameLock&) REQUIRES(mDataMutex, mFrameMutex);
  bool DiscoverSubjects(bool strip, DiscoveredRecords& found, const FrameLock&) REQUIRES(mFrameMutex);
  void CreateUnlabeledSlots(int count, const DataGuard&) REQUIRES(mDataMutex);
  bool SwitchDataKind(bool on, RavloDataStreamSDK::CPP::StatusResult (Client::*enable)(),
                      RavloDataStreamSDK::CPP::StatusResult (Client::*disable)(), std::atomic<bool>* wish);
  bool IsKindEnabled(RavloDataStreamSDK::CPP::EnabledResult (Client::*query)() const) const;
  ORSDK2015::kLongLong ReadPeriodMilliseconds() const { return 1000 / mReadRate; }

  std::string mHostAddress;
  std::string mHostPort;
  bool mHasConnected = false;  // set by the first successful ConnectToHost, never cleared
  std::atomic<bool> mBoneStreaming{true};
  std::atomic<bool> mMarkerStreaming{true};
  std::atomic<bool> mUnlabeledMarkerStreaming{true};
  std::int64_t mConnectStartClock = 0;  // monotonic clock, nanoseconds, when ConnectToHost began
  // After a connect attempt that failed: sleeps until a second after the
  // attempt began; tests put a wait of their own in its place.
  std::function<void(std::chrono::steady_clock::time_point attemptStart)> mPauseAfterConnectAttempt;
  std::function<bool()> mConnectCancelled;  // while ConnectToHost runs; the pause ends early when true
  std::unique_ptr<Client> mClient;          // frame lock for its frame side; null only while destroying
  ORSDK2015::FBTime mTimeOffset GUARDED_BY(mDataMutex);
  ORSDK2015::FBTime mSampleTime;      // device I/O thread
  ORSDK2015::FBTime mLastSampleTime;  // device I/O thread
  ORSDK2015::FBTime mResetFrameTime GUARDED_BY(mDataMutex);
  ORSDK2015::FBTime mFrameTime GUARDED_BY(mDataMutex);
  ORSDK2015::FBSystem mSystem;
  std::atomic<double> mSimulateFPS{60.0};
  const int mReadRate = 90;  // most frames read per second

 public:
  // Unlabelled-marker slots the next rebuild creates; 0 or less: none.
  // Written by the user-interface thread; atomic because the stream watch
  // rebuilds the records when the server's subjects change.
  std::atomic<int> mUnlabeledMarkerCount{100};

 private:
  std::atomic<bool> mUseTimecode{false};

 public:
  // The stream's timecode, at the rate InitTimecode chose. Data lock.
  ORSDK2015::FBTimeCode mTimecode{ORSDK2015::FBTimeCode::NTSC_DROP};

 private:
  mutable ravlo::Mutex mPauseMutex;
  bool mPaused GUARDED_BY(mPauseMutex) = false;
  mutable ravlo::Mutex mDataMutex;
  mutable ravlo::Mutex mFrameMutex;
  // Leading slots of mUnlabeledMarkerData, in key order, that the last write
  // filled from the stream; the slots after them hold zeros.
  std::size_t mUnlabeledSlotsFilled GUARDED_BY(mDataMutex) = 0;
  std::string mDiscoveryRefusal;                           // user-interface thread
  std::size_t mMaxStreamedRecords = MAX_STREAMED_RECORDS;  // tests lower it

  // The records, in stream order (unlabelled slots by number); the maps
  // point into them.
  std::vector<OpticalSkeletonData> mSkeletonRecords GUARDED_BY(mDataMutex);
  std::vector<OpticalMarkerData> mMarkerRecords GUARDED_BY(mDataMutex);
  std::vector<OpticalMarkerData> mUnlabeledRecords GUARDED_BY(mDataMutex);
  std::uint64_t mRecordGeneration GUARDED_BY(mDataMutex) = 0;
  bool mRecordsInStreamOrder GUARDED_BY(mDataMutex) = false;
  std::shared_ptr<const OpticalRecordKeys> mRecordKeys GUARDED_BY(mDataMutex);
  // What the frame update copies, resolved from the names once per client
  // structure and record set.
  std::uint64_t mResolvedStructure GUARDED_BY(mDataMutex) = 0;  // client structure serial; 0: not resolved
  std::uint64_t mResolvedGeneration GUARDED_BY(mDataMutex) = 0;
  std::vector<std::uint32_t> mSegmentValueIndexes GUARDED_BY(mDataMutex);  // by record; NoValueIndex when not streamed
  std::vector<std::uint32_t> mMarkerValueIndexes GUARDED_BY(mDataMutex);
  std::vector<std::uint32_t> mUnlabeledSlotsInKeyOrder GUARDED_BY(mDataMutex);  // record index of the k-th slot by key
  std::vector<RavloDataStreamSDK::CPP::SegmentPose> mPoses GUARDED_BY(mDataMutex);
  std::vector<RavloDataStreamSDK::CPP::MarkerPosition> mPositions GUARDED_BY(mDataMutex);
  // The hand-over to evaluation: three buffers, one being written (data
  // lock), one being read (mLatestReadersMutex), and the newest complete one
  // between them, whose index and a fresh flag live in mLatestMiddle.
  static constexpr unsigned kFreshValues = 4;
  OpticalFrameValues mLatest[3];
  unsigned mLatestBack GUARDED_BY(mDataMutex) = 0;
  mutable unsigned mLatestFront GUARDED_BY(mLatestReadersMutex) = 1;
  mutable std::atomic<unsigned> mLatestMiddle{2};
  mutable ravlo::Mutex mLatestReadersMutex;

 public:
  // Data lock for all four (see the top of this file). Not annotated: the
  // device reads them under a DataGuard that it passes on as a proof
  // argument, which the analysis cannot follow.
  std::vector<std::string> mSubjectNames;  // in stream order
  OpticalSkeletonMap mSkeletonData;
  OpticalMarkerMap mMarkerData;
  OpticalMarkerMap mUnlabeledMarkerData;
};
