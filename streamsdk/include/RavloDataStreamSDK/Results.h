#pragma once
// Result codes, direction and timecode codes, and the result records that the
// client's operations return. Every record has the result code as its first
// member; 2 (Success) is success, every other code names the failure, and the
// other members are then zero, empty or, for values, occluded.

#include <cstdint>

#include "RavloDataStreamSDK/Export.h"
#include "RavloDataStreamSDK/String.h"

namespace RavloDataStreamSDK::CPP {

namespace Result {
enum Enum : std::uint32_t {
  Unknown = 0,
  NotImplemented = 1,
  Success = 2,
  InvalidHostName = 3,   // the "host:port" text cannot be parsed or resolved
  ConnectionFailed = 4,  // nothing answered, the server refused us, or the handshake failed
  AlreadyConnected = 5,
  NotConnected = 6,
  ServerNotResponding = 7,  // a request got no answer in time
  NoFrame = 8,              // no frame has been received, or GetFrame was not called yet
  InvalidIndex = 9,
  InvalidSubjectName = 10,
  InvalidSegmentName = 11,
  InvalidMarkerName = 12,
  InvalidArgument = 13,
  DataKindNotEnabled = 14,  // the current frame does not carry this kind of data
};
}  // namespace Result

// A short English text for a result code, e.g. "not connected".
RAVLO_STREAMSDK_API const char* ResultText(Result::Enum code) noexcept;

// Output axes for SetAxisMapping.
namespace Direction {
enum Enum : std::uint32_t { PlusY = 0, MinusY = 1, MinusZ = 2, PlusZ = 3, PlusX = 4, MinusX = 5 };
}  // namespace Direction

namespace TimecodeStandard {
enum Enum : std::uint32_t { None = 0, PAL = 1, NTSC = 2, NTSCDrop = 3, Film = 4 };
}  // namespace TimecodeStandard

namespace StreamMode {
enum Enum : std::uint32_t { ServerPush = 0 };  // the server pushes every frame; the only mode
}  // namespace StreamMode

struct StatusResult {
  Result::Enum Result = Result::Unknown;
};

struct ConnectedResult {
  Result::Enum Result = Result::Unknown;
  bool Connected = false;
};

struct EnabledResult {
  Result::Enum Result = Result::Unknown;
  bool Enabled = false;
};

struct CountResult {
  Result::Enum Result = Result::Unknown;
  std::uint32_t Count = 0;
};

struct NameResult {
  Result::Enum Result = Result::Unknown;
  String Name;
};

struct TimecodeResult {
  Result::Enum Result = Result::Unknown;
  std::uint32_t Hours = 0, Minutes = 0, Seconds = 0, Frames = 0;
  TimecodeStandard::Enum Standard = TimecodeStandard::None;
};

struct TranslationResult {
  Result::Enum Result = Result::Unknown;
  double Translation[3] = {0.0, 0.0, 0.0};  // millimetres
  bool Occluded = false;
};

struct RotationQuaternionResult {
  Result::Enum Result = Result::Unknown;
  double Rotation[4] = {0.0, 0.0, 0.0, 1.0};  // x, y, z, w
  bool Occluded = false;
};

struct AxisMappingResult {
  Result::Enum Result = Result::Unknown;
  Direction::Enum Forward = Direction::PlusX, Left = Direction::PlusY, Up = Direction::PlusZ;
};

struct FrameNumberResult {
  Result::Enum Result = Result::Unknown;
  std::uint64_t FrameNumber = 0;
};

struct FrameRateResult {
  Result::Enum Result = Result::Unknown;
  double FrameRateHz = 0.0;
};

struct LatencyResult {
  Result::Enum Result = Result::Unknown;
  double Seconds = 0.0;
};

struct SerialResult {
  Result::Enum Result = Result::Unknown;
  std::uint64_t Serial = 0;
};

struct IndexResult {
  Result::Enum Result = Result::Unknown;
  std::uint32_t Index = 0;
};

// One segment's local values, read by index.
struct SegmentPose {
  double Translation[3] = {0.0, 0.0, 0.0};    // millimetres
  double Rotation[4] = {0.0, 0.0, 0.0, 1.0};  // x, y, z, w
  bool TranslationOccluded = false;
  bool RotationOccluded = false;
};

// One marker's global position, read by index.
struct MarkerPosition {
  double Translation[3] = {0.0, 0.0, 0.0};  // millimetres
  bool Occluded = false;
};

struct DroppedFramesResult {
  Result::Enum Result = Result::Unknown;
  std::uint64_t DroppedFrames = 0;
};

}  // namespace RavloDataStreamSDK::CPP
