#pragma once
// The messages of the stream protocol as plain structs. Values are in the
// server's native frame: right-handed, X forward, Y left, Z up; lengths in
// millimetres; rotations as unit quaternions (x, y, z, w).

#include <cstdint>
#include <string>
#include <vector>

#include "ravlo/protocol/wire.h"

namespace ravlo::protocol {

struct Hello {
  std::uint16_t minVersion = kVersion;
  std::uint16_t maxVersion = kVersion;
  std::uint8_t dataKinds = 0;  // kinds wanted from the first frame on
  std::string clientName;
};

struct Welcome {
  std::uint16_t version = kVersion;
  double frameRateHz = 0.0;
  std::string serverName;
};

struct ErrorMessage {
  std::string reason;
};

struct SetDataKinds {
  std::uint32_t sequence = 0;  // echoed by the acknowledgement
  std::uint8_t kinds = 0;
};

// Sent after Hello, after every SetDataKinds (same sequence) and whenever the
// server changes a client's kinds on its own.
struct DataKindsAck {
  std::uint32_t sequence = 0;
  std::uint8_t kinds = 0;
};

struct SegmentInfo {
  std::string name;
  std::string parent;  // empty, or equal to `name`, for a root
};

struct SubjectInfo {
  std::string name;
  std::vector<SegmentInfo> segments;
  std::vector<std::string> markers;
};

struct Structure {
  std::uint32_t structureId = 0;  // changes whenever the names change
  std::vector<SubjectInfo> subjects;
};

enum class TimecodeStandard : std::uint8_t { None = 0, Pal = 1, Ntsc = 2, NtscDrop = 3, Film = 4 };
inline constexpr std::uint8_t kMaxTimecodeStandard = 4;

struct Timecode {
  std::uint8_t hours = 0, minutes = 0, seconds = 0, frames = 0;
  TimecodeStandard standard = TimecodeStandard::None;
};

struct Vec3 {
  double x = 0.0, y = 0.0, z = 0.0;
};

struct Quat {
  double x = 0.0, y = 0.0, z = 0.0, w = 1.0;
};

struct SegmentValue {
  Vec3 translation;  // local, millimetres
  Quat rotation;     // local
  bool translationOccluded = false;
  bool rotationOccluded = false;
};

struct MarkerValue {
  Vec3 position;  // global, millimetres
  bool occluded = false;
};

// Values of one frame. `segments` and `markers` run over all subjects of the
// structure in order (subject 0's segments first); a section is present only
// when its kind bit is set in `kinds`.
struct Frame {
  std::uint32_t structureId = 0;
  std::uint64_t frameNumber = 0;
  std::int64_t sendTimeNs = 0;  // server's system clock when it encoded the frame, ns since the epoch
  Timecode timecode;
  std::uint8_t kinds = 0;
  std::vector<SegmentValue> segments;
  std::vector<MarkerValue> markers;
  std::vector<Vec3> unlabeled;
};

}  // namespace ravlo::protocol
