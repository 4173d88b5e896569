#pragma once
// The stream client: one TCP connection to a data-stream server.
//
// Threads: a client has two sides, which two threads may use at once, beside
// the client's own receive thread that reads from the network and keeps the
// newest complete frame.
// - The link side, from any thread: Connect, Disconnect and the
//   Enable.../Disable... calls, which are serialised among themselves and
//   wait on the server, and the queries of the connection (IsConnected,
//   Is...Enabled, GetFrameRate, GetDroppedFrameCount, GetLastErrorText),
//   which never wait.
// - The frame side, from one thread at a time: GetFrame, every query of the
//   current frame, and SetAxisMapping / GetAxisMapping. Nothing on it waits
//   on the server or on a link-side call that does, so frames are read at
//   full speed while another thread connects or waits for an acknowledgement.
// GetFrame makes the newest received frame current, and every query reads the
// current frame until the next GetFrame, never the network: the frame stays
// readable whole even when the connection closes meanwhile, and the next
// GetFrame then answers NotConnected. SetStreamMode may be called from either
// side. A client may be destroyed while connected, once no other thread uses
// it.
//
// Values are in the server's frame (right-handed, X forward, Y left, Z up;
// millimetres; unit quaternions x, y, z, w) unless SetAxisMapping says
// otherwise. Queries by subject and segment or marker name are hash lookups
// and allocate nothing.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "RavloDataStreamSDK/Export.h"
#include "RavloDataStreamSDK/Results.h"
#include "RavloDataStreamSDK/String.h"

namespace RavloDataStreamSDK::CPP {

class RAVLO_STREAMSDK_API Client {
 public:
  Client();
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // ---- connection

  // "host:port" ("[v6-address]:port" for IPv6); "localhost" is the loopback
  // address. One attempt, connection and handshake bounded to about one
  // second, then returns: Success, InvalidHostName, ConnectionFailed or
  // AlreadyConnected. The data kinds enabled before are asked for again.
  StatusResult Connect(const String& hostAndPort);
  // The same, ended early (ConnectionFailed, "connecting was cancelled") once
  // `cancelled` answers true; it is asked every few tens of milliseconds on
  // the calling thread.
  StatusResult Connect(const String& hostAndPort, const std::function<bool()>& cancelled);
  // Success when a live connection was closed; NotConnected otherwise.
  StatusResult Disconnect();
  // Turns false within about a second after the server goes away.
  ConnectedResult IsConnected() const;
  // Why the last Connect failed or the connection was lost, in words; empty
  // while connected.
  NameResult GetLastErrorText() const;

  // ---- data kinds
  // Each call sends the wish to the server and waits (about one second at the
  // most) for its acknowledgement: Success, NotConnected (the wish is kept and
  // sent with the next Connect) or ServerNotResponding. Is...Enabled reports
  // what the server acknowledged, which can differ from the wish.

  StatusResult EnableSegmentData();
  StatusResult DisableSegmentData();
  StatusResult EnableMarkerData();
  StatusResult DisableMarkerData();
  StatusResult EnableUnlabeledMarkerData();
  StatusResult DisableUnlabeledMarkerData();
  StatusResult EnableDeviceData();
  StatusResult DisableDeviceData();
  EnabledResult IsSegmentDataEnabled() const;
  EnabledResult IsMarkerDataEnabled() const;
  EnabledResult IsUnlabeledMarkerDataEnabled() const;
  EnabledResult IsDeviceDataEnabled() const;

  // ---- settings

  // StreamMode::ServerPush (0) is the only mode: Success; others: InvalidArgument.
  StatusResult SetStreamMode(std::uint32_t mode);
  // The output axes (Direction codes) along which the server's forward (X),
  // left (Y) and up (Z) directions are reported: (4, 0, 3) is the server's
  // Z-up frame (the default), (4, 2, 0) a Y-up frame. A triple that is not a
  // right-handed rotation is refused with InvalidArgument and the mapping
  // stays. Applies to marker positions and to root segments' local
  // translation and rotation; child segments' local values are unchanged.
  StatusResult SetAxisMapping(std::uint32_t forward, std::uint32_t left, std::uint32_t up);
  AxisMappingResult GetAxisMapping() const;

  // ---- frames

  // Makes the newest received frame current: Success, NotConnected (the
  // current frame is dropped) or NoFrame (nothing received on this connection
  // yet). Calling it again before a newer frame arrives keeps the same frame
  // current.
  StatusResult GetFrame();
  FrameNumberResult GetFrameNumber() const;
  // The server's frame rate.
  FrameRateResult GetFrameRate() const;
  TimecodeResult GetTimecode() const;
  // From the server encoding the current frame to GetFrame making it current,
  // on the two machines' system clocks.
  LatencyResult GetLatency() const;
  // Frames the server produced since Connect that never reached this client.
  DroppedFramesResult GetDroppedFrameCount() const;

  // ---- buffered frames
  // Beside the newest frame, the client can keep every complete frame it
  // receives, oldest first, for a caller that must see each one (a
  // recording). The buffer belongs to the client, not to a connection: frames
  // received before a connection closed stay in it. It is off until a limit
  // is set. When it is full, the oldest frame makes room and is counted; a
  // frame's number (GetFrameNumber) shows where frames are missing. Frames of
  // a few MiB each are held only to 256 MiB in all (two at least).

  // Any thread. Most frames kept, up to 65536 (InvalidArgument above); 0
  // turns the buffer off and empties it; a smaller limit drops (and counts)
  // the oldest frames.
  StatusResult SetBufferedFrameLimit(std::uint32_t frames);
  // Frame side. Makes the oldest buffered frame current, as GetFrame does
  // the newest, and takes it out of the buffer: Success, or NoFrame when the
  // buffer is empty (the current frame then stays). The next GetFrame makes
  // the newest frame current again once a newer one than this has arrived.
  StatusResult GetBufferedFrame();
  // Any thread.
  CountResult GetBufferedFrameCount() const;
  // Frames dropped from the full buffer since the client was made.
  DroppedFramesResult GetBufferOverflowCount() const;
  StatusResult ClearBufferedFrames();

  // ---- the current frame's structure and values
  // All of these answer what the last GetFrame answered, NotConnected or
  // NoFrame, when it made no frame current.

  CountResult GetSubjectCount() const;
  NameResult GetSubjectName(std::uint32_t subjectIndex) const;
  CountResult GetSegmentCount(const String& subjectName) const;
  NameResult GetSegmentName(const String& subjectName, std::uint32_t segmentIndex) const;
  // The parent as the server names it: empty (or the segment's own name) for a root.
  NameResult GetSegmentParentName(const String& subjectName, const String& segmentName) const;
  CountResult GetMarkerCount(const String& subjectName) const;
  NameResult GetMarkerName(const String& subjectName, std::uint32_t markerIndex) const;
  CountResult GetUnlabeledMarkerCount() const;

  TranslationResult GetSegmentLocalTranslation(const String& subjectName, const String& segmentName) const;
  RotationQuaternionResult GetSegmentLocalRotationQuaternion(const String& subjectName,
                                                             const String& segmentName) const;
  TranslationResult GetMarkerGlobalTranslation(const String& subjectName, const String& markerName) const;
  // Index from 0; never occluded.
  TranslationResult GetUnlabeledMarkerGlobalTranslation(std::uint32_t markerIndex) const;

  // ---- the current frame's values by index
  // For a caller that reads the same names every frame: it resolves each
  // name to a value index once per structure, then reads whole arrays of
  // values by index, with no name looked up. Indexes stay valid for as long
  // as the structure serial stays the same; it changes whenever a frame made
  // current has other names than the frame before (a new structure message
  // or a new connection), and is 0 without a current frame.

  SerialResult GetStructureSerial() const;
  IndexResult GetSegmentValueIndex(const String& subjectName, const String& segmentName) const;
  IndexResult GetMarkerValueIndex(const String& subjectName, const String& markerName) const;
  // poses[i] (positions[i]) receives the values at valueIndexes[i]; an index
  // the frame does not have (NoValueIndex among them) gives zeros, occluded.
  // Success, DataKindNotEnabled (the frame does not carry the kind; nothing
  // is written) or what GetFrame answered. The axis mapping applies as for
  // the queries by name.
  static constexpr std::uint32_t NoValueIndex = 0xFFFFFFFFu;
  StatusResult GetSegmentLocalPoses(const std::uint32_t* valueIndexes, std::size_t count, SegmentPose* poses) const;
  StatusResult GetMarkerGlobalTranslations(const std::uint32_t* valueIndexes, std::size_t count,
                                           MarkerPosition* positions) const;
  // positions[k] for the unlabelled markers 0 .. count - 1 of the frame;
  // count is at most GetUnlabeledMarkerCount, InvalidIndex otherwise.
  StatusResult GetUnlabeledMarkerGlobalTranslations(std::size_t count, MarkerPosition* positions) const;

 private:
  class Impl;
  std::unique_ptr<Impl> mImpl;
};

}  // namespace RavloDataStreamSDK::CPP
