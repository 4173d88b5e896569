#pragma once
// The messages the page reads. All numbers little-endian.
//
// Frame (WebSocket, binary), one per evaluation pass:
//   u32 magic "RVF1", u32 structure id, u32 point count, u32 0,
//   f64 wall time of the pass in milliseconds since 1970, f64 local time in
//   seconds, f64 pass number, f64 wall time the server began sending it (0
//   until then), then f32 x, y, z per point in scene units.
// Take (HTTP, binary), every frame of a take:
//   u32 magic "RVT1", u32 structure id, u32 point count, u32 frame count,
//   f64 time of each frame in seconds from the take's first, then f32 x, y, z
//   per point per frame.
// Structure and status (WebSocket text, JSON): {"type":"structure",...} as
// StructureJson writes it, before the first frame and whenever it changes;
// {"type":"status",...} whenever the status changes.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "live_tap.h"

namespace animhost::view {

inline constexpr std::uint32_t kFrameMagic = 0x31465652;  // "RVF1"
inline constexpr std::uint32_t kTakeMagic = 0x31545652;   // "RVT1"
inline constexpr std::size_t kFrameHeaderBytes = 48;
inline constexpr std::size_t kFrameSentOffset = 40;
inline constexpr std::size_t kTakeHeaderBytes = 16;

// Into out, reusing its room: no allocation once it has held a frame as big.
void EncodeFrame(const PassSnapshot& pass, std::vector<std::uint8_t>& out);
// Stamps an encoded frame with the wall time now, as it goes out.
void StampFrameSent(std::vector<std::uint8_t>& frame);
// The wall clock of the stamps, in milliseconds since 1970.
double WallMilliseconds();

// What the status bar shows. An absent field is one the host does not know.
struct ViewStatus {
  std::string device;       // the device's name
  std::string status;       // its status text
  std::string information;  // its information text
  bool online = false;
  std::optional<std::string> connection;  // the stream connection's state
  double sampleRate = 0.0;                // samples a second
  std::optional<long long> framesMissing;
  bool recording = false;
  std::string take;  // the current take's name
  std::string timecode;
  bool streamTimecode = false;  // timecode is the stream's; else the host's local time
};

std::string StatusJson(const ViewStatus& status);

// Little-endian appends.
void AppendU32(std::vector<std::uint8_t>& out, std::uint32_t value);
void AppendF64(std::vector<std::uint8_t>& out, double value);
void AppendF32s(std::vector<std::uint8_t>& out, std::span<const float> values);

}  // namespace animhost::view
