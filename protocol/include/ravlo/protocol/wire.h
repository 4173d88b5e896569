#pragma once
// The fixed part of every message: a 12-byte header, little-endian.
//   offset 0  u32  magic "RVLS"
//   offset 4  u16  protocol version
//   offset 6  u16  message type
//   offset 8  u32  payload length in bytes (the payload follows the header)

#include <cstddef>
#include <cstdint>
#include <span>

#include "ravlo/protocol/status.h"

namespace ravlo::protocol {

inline constexpr std::uint32_t kMagic = 0x534c5652u;  // bytes 'R' 'V' 'L' 'S'
inline constexpr std::uint16_t kVersion = 1;
inline constexpr std::size_t kHeaderBytes = 12;
inline constexpr std::uint32_t kDefaultMaxMessageBytes = 16u << 20;  // 16 MiB
inline constexpr std::uint32_t kDefaultMaxNameBytes = 1024;
inline constexpr std::uint32_t kMaxReasonBytes = 4096;  // an Error's reason; longer ones are cut

enum class MessageType : std::uint16_t {
  Hello = 1,         // client -> server, first message of a connection
  Welcome = 2,       // server -> client, answer to Hello
  Error = 3,         // either way, a reason; the sender closes afterwards
  SetDataKinds = 4,  // client -> server
  DataKindsAck = 5,  // server -> client: the kinds in force for this client
  Structure = 6,     // server -> client: subject, segment and marker names
  Frame = 7,         // server -> client: one frame of values
  Heartbeat = 8,     // server -> client when nothing else was sent for a while
};
inline constexpr std::size_t kMessageTypeCount = 8;

const char* messageTypeName(MessageType type);

// Bit set of the data kinds a client asks for and a frame carries.
namespace DataKind {
inline constexpr std::uint8_t Segments = 1;
inline constexpr std::uint8_t Markers = 2;
inline constexpr std::uint8_t Unlabeled = 4;
inline constexpr std::uint8_t Device = 8;
inline constexpr std::uint8_t All = 15;
}  // namespace DataKind

// Bounds a decoder applies before it allocates anything.
struct Limits {
  std::uint32_t maxMessageBytes = kDefaultMaxMessageBytes;  // payload bytes of one message
  std::uint32_t maxNameBytes = kDefaultMaxNameBytes;        // one subject, segment or marker name
};

struct Header {
  std::uint16_t version = kVersion;
  MessageType type = MessageType::Heartbeat;
  std::uint32_t payloadBytes = 0;
};

// Writes the 12 header bytes to `out`.
void encodeHeader(const Header& header, std::uint8_t* out);

// Checks magic, version, type and length against the limits. A header with a
// wrong version still fills `out.version`, so that a peer can say which
// version it got.
Status decodeHeader(std::span<const std::uint8_t> bytes, const Limits& limits, Header& out);

}  // namespace ravlo::protocol
