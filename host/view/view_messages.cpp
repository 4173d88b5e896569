/*
 * Writes the binary frames and the status JSON that go to the page. The append functions copy
 * numbers byte for byte onto the end of a vector, and EncodeFrame builds its header with them
 * before it computes the positions straight into the same vector. StampFrameSent later overwrites
 * one header field in place, so the order and sizes of the header fields must agree with the
 * offsets in the header file.
 */
#include "view_messages.h"

#include <bit>
#include <chrono>
#include <cstring>

#include "json_writer.h"

namespace animhost::view {

// The appends copy memory as it is, without swapping bytes.
static_assert(std::endian::native == std::endian::little, "the page reads little-endian numbers");

void AppendU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  const std::size_t at = out.size();
  out.resize(at + 4);
  std::memcpy(out.data() + at, &value, 4);
}

void AppendF64(std::vector<std::uint8_t>& out, double value) {
  const std::size_t at = out.size();
  out.resize(at + 8);
  std::memcpy(out.data() + at, &value, 8);
}

void AppendF32s(std::vector<std::uint8_t>& out, std::span<const float> values) {
  const std::size_t at = out.size();
  out.resize(at + values.size_bytes());
  std::memcpy(out.data() + at, values.data(), values.size_bytes());
}

// pass.structure must not be null. clear keeps the vector's capacity, which is what lets a reused
// buffer avoid allocating.
void EncodeFrame(const PassSnapshot& pass, std::vector<std::uint8_t>& out) {
  const ViewStructure& structure = *pass.structure;
  const std::size_t points = structure.points.size();
  out.clear();
  AppendU32(out, kFrameMagic);
  AppendU32(out, structure.id);
  AppendU32(out, static_cast<std::uint32_t>(points));
  // Fills the four u32 up to 16 bytes, so that the f64 after them start at a multiple of 8.
  AppendU32(out, 0);
  AppendF64(out, pass.wallMilliseconds);
  AppendF64(out, pass.localSeconds);
  AppendF64(out, static_cast<double>(pass.pass));
  // The place for the sending time, at 16 + 3 * 8 = 40, which is kFrameSentOffset.
  AppendF64(out, 0.0);
  // Makes room for the positions: 10 points give 48 + 120 = 168 bytes.
  out.resize(kFrameHeaderBytes + points * 3 * sizeof(float));
  // The floats start 8-byte aligned in the vector's storage.
  auto* positions = reinterpret_cast<float*>(out.data() + kFrameHeaderBytes);
  ComputePositions(structure, pass.values, std::span<float>(positions, points * 3));
}

// The frame must already hold a full header, as EncodeFrame leaves it; the size does not change.
void StampFrameSent(std::vector<std::uint8_t>& frame) {
  const double now = WallMilliseconds();
  std::memcpy(frame.data() + kFrameSentOffset, &now, sizeof now);
}

// Uses the system clock, which can be set back or forward, so differences between stamps are not a
// steady measure.
double WallMilliseconds() {
  return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string StatusJson(const ViewStatus& status) {
  std::string text = "{\"type\":\"status\",\"device\":";
  AppendJsonString(text, status.device);
  text += ",\"status\":";
  AppendJsonString(text, status.status);
  text += ",\"information\":";
  AppendJsonString(text, status.information);
  text += status.online ? ",\"online\":true" : ",\"online\":false";
  text += ",\"connection\":";
  // An unknown value is sent as null, so the key is present in every message.
  if (status.connection) {
    AppendJsonString(text, *status.connection);
  } else {
    text += "null";
  }
  text += ",\"sampleRate\":";
  AppendJsonDouble(text, status.sampleRate);
  text += ",\"framesMissing\":";
  if (status.framesMissing) {
    AppendJsonInteger(text, *status.framesMissing);
  } else {
    text += "null";
  }
  text += status.recording ? ",\"recording\":true" : ",\"recording\":false";
  text += ",\"take\":";
  AppendJsonString(text, status.take);
  text += ",\"timecode\":";
  AppendJsonString(text, status.timecode);
  text += status.streamTimecode ? ",\"timecodeSource\":\"stream\"}" : ",\"timecodeSource\":\"host\"}";
  return text;
}

}  // namespace animhost::view
