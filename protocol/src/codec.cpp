/*
 * Turns the stream protocol's messages into bytes and back. An encoder fills a caller's buffer
 * with header space followed by the payload, then stamps the header once the payload's length is
 * known. On the receiving side decodeHeader() judges the fixed-size header first, and its type and
 * length tell the caller which payload decoder to run on which bytes. Payload decoders with fields
 * go through a Decoder, which keeps the read position, applies the Limits and words the failures.
 * A failed decode can leave its output partly overwritten, so the output is meaningful only after
 * a successful Status.
 */
#include "ravlo/protocol/codec.h"

#include <cstdio>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "byte_io.h"

namespace ravlo::protocol {

using detail::ByteReader;
using detail::ByteWriter;
using detail::PointerReader;
using detail::PointerWriter;

namespace {

// Flag bits of the byte that opens a segment value, shared by the Frame encoder and decoder. The
// decoder refuses bits outside these two, so a new flag has to join its mask as well. Both set
// gives 3; a 4 is refused.
constexpr std::uint8_t kTranslationOccludedBit = 1;
constexpr std::uint8_t kRotationOccludedBit = 2;
// structure id, frame number, send time, timecode (5 bytes), kinds.
constexpr std::size_t kFrameFixedBytes = 4 + 8 + 8 + 5 + 1;

// Starts a message: a header whose length is patched by finish().
ByteWriter begin(Bytes& out) {
  // Clearing first makes the resize fill the header space with zeros and drops what a reused
  // buffer held. The returned writer keeps a reference to `out` and appends to it, so `out` must
  // outlive the writer.
  out.clear();
  out.resize(kHeaderBytes);
  return ByteWriter(out);
}

// Must run last, since the payload length is taken from the buffer's final size. The buffer has to
// hold at least kHeaderBytes, or the subtraction would wrap. A SetDataKinds payload is 4 + 1
// bytes, so its header says 5; a heartbeat's says 0. The version is not set here and stays at
// Header's own default.
void finish(MessageType type, Bytes& out) {
  Header header;
  header.type = type;
  header.payloadBytes = static_cast<std::uint32_t>(out.size() - kHeaderBytes);
  encodeHeader(header, out.data());
}

// Decoding context: the message being read, for error texts.
class Decoder {
 public:
  // Keeps the pointer, the payload view and the limits by reference without copying them, so all
  // three must outlive the Decoder.
  Decoder(const char* what, Payload payload, const Limits& limits) : mWhat(what), mIn(payload), mLimits(limits) {}

  // The offset counts from the start of the payload, not of the header. A read that fails does not
  // advance, so a truncated fixed-size field is reported at its first byte; a value refused after
  // reading is reported just past it.
  Status fail(std::string_view reason) const {
    return Status::failure(std::string(mWhat) + ": " + std::string(reason) + " at byte " +
                           std::to_string(mIn.offset()));
  }
  Status truncated(const char* field) const { return fail(std::string("truncated ") + field); }

  // Picks the reader by the type of the destination, so the type of a message's field decides how
  // many bytes it takes on the wire. Changing a field's type changes the format.
  template <typename T>
  Status read(T& value, const char* field) {
    bool ok = false;
    // The last branch is for double. A type not listed here also lands there and fails to compile,
    // because f64() takes a double by reference.
    if constexpr (std::is_same_v<T, std::uint8_t>)
      ok = mIn.u8(value);
    else if constexpr (std::is_same_v<T, std::uint16_t>)
      ok = mIn.u16(value);
    else if constexpr (std::is_same_v<T, std::uint32_t>)
      ok = mIn.u32(value);
    else if constexpr (std::is_same_v<T, std::uint64_t>)
      ok = mIn.u64(value);
    else if constexpr (std::is_same_v<T, std::int64_t>)
      ok = mIn.i64(value);
    else
      ok = mIn.f64(value);
    return ok ? Status::success() : truncated(field);
  }

  // A u32 length and that many bytes. The limit comes before the bytes are
  // looked at, so a hostile length costs nothing; a NUL is refused because
  // names reach C strings on the client's side.
  Status string(std::string& out, const char* field, std::uint32_t maxBytes) {
    // Going through a view means `out` is assigned only after every check has passed; on failure
    // it keeps its old value.
    std::string_view view;
    RAVLO_TRY(stringView(view, field, maxBytes));
    out.assign(view);
    return Status::success();
  }
  // The same, as a view into the payload.
  Status stringView(std::string_view& out, const char* field, std::uint32_t maxBytes) {
    std::uint32_t length = 0;
    if (!mIn.u32(length)) return truncated(field);
    if (length > maxBytes)
      return fail(std::string(field) + " length " + std::to_string(length) + " is over the limit of " +
                  std::to_string(maxBytes));
    // Has to come before the search for a NUL, which reads `length` bytes from the payload. A
    // length of zero passes and gives an empty string.
    if (length > mIn.remaining())
      return fail(std::string(field) + " length " + std::to_string(length) + " but only " +
                  std::to_string(mIn.remaining()) + " bytes remain");
    const char* chars = mIn.chars();
    if (std::memchr(chars, 0, length) != nullptr) return fail(std::string(field) + " contains a NUL byte");
    // No copy is made: the view points into the payload and is good only as long as those bytes
    // are.
    out = std::string_view(chars, length);
    mIn.skip(length);
    return Status::success();
  }
  Status name(std::string& out, const char* field) { return string(out, field, mLimits.maxNameBytes); }
  Status name(std::string_view& out, const char* field) { return stringView(out, field, mLimits.maxNameBytes); }

  // Reads a count and checks that `count` elements of at least `minBytes`
  // each fit in what remains: a count is checked against the message before
  // anything is allocated for it, so that a few bytes cannot ask for
  // gigabytes.
  Status count(std::uint32_t& out, const char* field, std::size_t minBytes) {
    if (!mIn.u32(out)) return truncated(field);
    // Multiplied in 64 bits because a 32-bit product could wrap to a small number: 400,000,000
    // elements of 12 bytes are 4,800,000,000, above what 32 bits hold. With 30 bytes left and a
    // minimum of 12, a count of 2 passes (24) and 3 is refused (36).
    if (static_cast<std::uint64_t>(out) * minBytes > mIn.remaining())
      return fail(std::string(field) + " " + std::to_string(out) + " needs at least " +
                  std::to_string(static_cast<std::uint64_t>(out) * minBytes) + " bytes but only " +
                  std::to_string(mIn.remaining()) + " remain");
    return Status::success();
  }

  // Bits outside DataKind::All are an error instead of being masked off, so a decoded kinds byte
  // names known blocks only. Zero is accepted.
  Status kinds(std::uint8_t& out) {
    if (auto s = read(out, "data kinds"); !s) return s;
    if ((out & ~DataKind::All) != 0) return fail("unknown data kind bits " + std::to_string(out));
    return Status::success();
  }

  // Called last by the decoders that use this class, so a payload longer than its fields is
  // refused and not silently ignored.
  Status end() const {
    if (mIn.remaining() != 0) return fail(std::to_string(mIn.remaining()) + " unexpected trailing bytes");
    return Status::success();
  }

  // For the frame path, which reads whole blocks through a raw pointer and then moves this reader
  // past them with skip().
  ByteReader& in() { return mIn; }

 private:
  const char* mWhat;
  ByteReader mIn;
  const Limits& mLimits;
};

}  // namespace

// The switch has no default, so a compiler can warn when an enumerator is not handled. The return
// after it serves values outside the enum; the strings are literals, and the caller frees nothing.
const char* messageTypeName(MessageType type) {
  switch (type) {
    case MessageType::Hello:
      return "Hello";
    case MessageType::Welcome:
      return "Welcome";
    case MessageType::Error:
      return "Error";
    case MessageType::SetDataKinds:
      return "SetDataKinds";
    case MessageType::DataKindsAck:
      return "DataKindsAck";
    case MessageType::Structure:
      return "Structure";
    case MessageType::Frame:
      return "Frame";
    case MessageType::Heartbeat:
      return "Heartbeat";
  }
  return "unknown";
}

// Needs 12 writable bytes at `out`: magic at 0, version at 4, type at 6, payload length at 8.
// decodeHeader() reads the same offsets, so the two change together. memcpy puts no alignment
// demand on the buffer.
void encodeHeader(const Header& header, std::uint8_t* out) {
  const std::uint16_t type = static_cast<std::uint16_t>(header.type);
  std::memcpy(out, &kMagic, 4);
  std::memcpy(out + 4, &header.version, 2);
  std::memcpy(out + 6, &type, 2);
  std::memcpy(out + 8, &header.payloadBytes, 4);
}

// Checks run from the most basic outwards: enough bytes, magic, version, type, size. Version and
// payload length are stored in `out` before they are judged, so they must not be used after a
// failure.
Status decodeHeader(std::span<const std::uint8_t> bytes, const Limits& limits, Header& out) {
  if (bytes.size() < kHeaderBytes)
    return Status::failure("header: " + std::to_string(bytes.size()) + " bytes, need " + std::to_string(kHeaderBytes));
  std::uint32_t magic = 0;
  std::uint16_t type = 0;
  std::memcpy(&magic, bytes.data(), 4);
  std::memcpy(&out.version, bytes.data() + 4, 2);
  std::memcpy(&type, bytes.data() + 6, 2);
  std::memcpy(&out.payloadBytes, bytes.data() + 8, 4);
  if (magic != kMagic) {
    // Two characters for 0x, eight digits and the terminating NUL make 11.
    char hex[11];
    std::snprintf(hex, sizeof hex, "0x%08x", magic);
    return Status::failure(std::string("header: wrong magic ") + hex + ", not a stream protocol peer");
  }
  // Tested before the type and length, whose meaning depends on the version. Only an exact match
  // passes.
  if (out.version != kVersion)
    return Status::failure("header: protocol version " + std::to_string(out.version) +
                           " is not supported (this side speaks " + std::to_string(kVersion) + ")");
  // A range test suffices only while the enum has no gaps between Hello and Heartbeat. A type
  // added after Heartbeat needs this upper bound moved, and the cast below relies on the check.
  if (type < static_cast<std::uint16_t>(MessageType::Hello) ||
      type > static_cast<std::uint16_t>(MessageType::Heartbeat))
    return Status::failure("header: unknown message type " + std::to_string(type));
  out.type = static_cast<MessageType>(type);
  // Judged from the header alone, so a caller can refuse an oversized message before it makes room
  // for the payload.
  if (out.payloadBytes > limits.maxMessageBytes)
    return Status::failure(std::string("header: ") + messageTypeName(out.type) + " payload of " +
                           std::to_string(out.payloadBytes) + " bytes is over the limit of " +
                           std::to_string(limits.maxMessageBytes));
  return Status::success();
}

// ---- encoding

void encode(const Hello& m, Bytes& out) {
  // The order and widths of the writes are the wire layout; decode() for the same message must
  // read them in the same order.
  ByteWriter w = begin(out);
  w.u16(m.minVersion);
  w.u16(m.maxVersion);
  w.u8(m.dataKinds);
  w.str(m.clientName);
  finish(MessageType::Hello, out);
}

void encode(const Welcome& m, Bytes& out) {
  ByteWriter w = begin(out);
  w.u16(m.version);
  w.f64(m.frameRateHz);
  w.str(m.serverName);
  finish(MessageType::Welcome, out);
}

void encode(const ErrorMessage& m, Bytes& out) {
  ByteWriter w = begin(out);
  // Cut to the limit that decode() applies to the reason, since a longer one would be refused by
  // the receiver and the error lost.
  w.str(m.reason.size() > kMaxReasonBytes ? m.reason.substr(0, kMaxReasonBytes) : m.reason);
  finish(MessageType::Error, out);
}

void encode(const SetDataKinds& m, Bytes& out) {
  ByteWriter w = begin(out);
  // Same layout as DataKindsAck, 5 payload bytes; the header's type is what tells the two apart.
  w.u32(m.sequence);
  w.u8(m.kinds);
  finish(MessageType::SetDataKinds, out);
}

void encode(const DataKindsAck& m, Bytes& out) {
  ByteWriter w = begin(out);
  w.u32(m.sequence);
  w.u8(m.kinds);
  finish(MessageType::DataKindsAck, out);
}

void encode(const Structure& m, Bytes& out) {
  ByteWriter w = begin(out);
  w.u32(m.structureId);
  // Each count goes ahead of its elements, so the reader can check it against the remaining bytes.
  // One subject "A" without segments or markers makes a payload of 4 + 4 + (4 + 1) + 4 + 4 = 21
  // bytes.
  w.u32(static_cast<std::uint32_t>(m.subjects.size()));
  for (const SubjectInfo& subject : m.subjects) {
    w.str(subject.name);
    w.u32(static_cast<std::uint32_t>(subject.segments.size()));
    for (const SegmentInfo& segment : subject.segments) {
      w.str(segment.name);
      w.str(segment.parent);
    }
    w.u32(static_cast<std::uint32_t>(subject.markers.size()));
    for (const std::string& marker : subject.markers) w.str(marker);
  }
  finish(MessageType::Structure, out);
}

void encode(const Frame& f, std::uint8_t kinds, Bytes& out) {
  // Narrows the request to what the frame holds, and this result is the kinds byte written below.
  // If segments and markers are asked for but the frame has segments only, the message names and
  // carries segments only.
  kinds &= f.kinds;
  // PointerWriter does no bounds checks, so this sum must equal exactly what the puts below write.
  // A field added below has to be counted here or in the per-value constants.
  std::size_t size = kHeaderBytes + kFrameFixedBytes;
  if (kinds & DataKind::Segments) size += 4 + f.segments.size() * kSegmentValueBytes;
  if (kinds & DataKind::Markers) size += 4 + f.markers.size() * kMarkerValueBytes;
  if (kinds & DataKind::Unlabeled) size += 4 + f.unlabeled.size() * kUnlabeledValueBytes;
  // No clear() as in begin(): the buffer is reused from frame to frame without zeroing, and old
  // bytes do not survive because the puts and finish() overwrite the full size.
  out.resize(size);
  PointerWriter w(out.data() + kHeaderBytes);
  w.put(f.structureId);
  w.put(f.frameNumber);
  w.put(f.sendTimeNs);
  w.put(f.timecode.hours);
  w.put(f.timecode.minutes);
  w.put(f.timecode.seconds);
  w.put(f.timecode.frames);
  w.put(static_cast<std::uint8_t>(f.timecode.standard));
  w.put(kinds);
  if (kinds & DataKind::Segments) {
    // put() writes as many bytes as its argument's type has, so the casts matter: a bare size()
    // would take the width of size_t, and the flags expression below, an int, would take more than
    // its one byte.
    w.put(static_cast<std::uint32_t>(f.segments.size()));
    for (const SegmentValue& s : f.segments) {
      w.put(static_cast<std::uint8_t>((s.translationOccluded ? kTranslationOccludedBit : 0) |
                                      (s.rotationOccluded ? kRotationOccludedBit : 0)));
      w.put(s.translation.x);
      w.put(s.translation.y);
      w.put(s.translation.z);
      w.put(s.rotation.x);
      w.put(s.rotation.y);
      w.put(s.rotation.z);
      w.put(s.rotation.w);
    }
  }
  if (kinds & DataKind::Markers) {
    w.put(static_cast<std::uint32_t>(f.markers.size()));
    for (const MarkerValue& m : f.markers) {
      w.put(static_cast<std::uint8_t>(m.occluded ? 1 : 0));
      w.put(m.position.x);
      w.put(m.position.y);
      w.put(m.position.z);
    }
  }
  if (kinds & DataKind::Unlabeled) {
    w.put(static_cast<std::uint32_t>(f.unlabeled.size()));
    for (const Vec3& v : f.unlabeled) {
      w.put(v.x);
      w.put(v.y);
      w.put(v.z);
    }
  }
  finish(MessageType::Frame, out);
}

// A header with no payload; the writer that begin() returns is not needed.
void encodeHeartbeat(Bytes& out) {
  begin(out);
  finish(MessageType::Heartbeat, out);
}

// ---- decoding

Status decode(Payload payload, const Limits& limits, Hello& out) {
  Decoder d("Hello", payload, limits);
  RAVLO_TRY(d.read(out.minVersion, "minimum version"));
  RAVLO_TRY(d.read(out.maxVersion, "maximum version"));
  // Guarantees a non-empty version range to whoever uses the decoded Hello; equal bounds are fine.
  if (out.minVersion > out.maxVersion) return d.fail("minimum version is above the maximum version");
  RAVLO_TRY(d.kinds(out.dataKinds));
  RAVLO_TRY(d.name(out.clientName, "client name"));
  return d.end();
}

Status decode(Payload payload, const Limits& limits, Welcome& out) {
  Decoder d("Welcome", payload, limits);
  RAVLO_TRY(d.read(out.version, "version"));
  RAVLO_TRY(d.read(out.frameRateHz, "frame rate"));
  // Written as a negated range so that NaN fails too, since every comparison with NaN is false.
  // Infinity fails the upper bound.
  if (!(out.frameRateHz > 0.0 && out.frameRateHz < 1e6)) return d.fail("frame rate is not a positive number");
  RAVLO_TRY(d.name(out.serverName, "server name"));
  return d.end();
}

Status decode(Payload payload, const Limits& limits, ErrorMessage& out) {
  Decoder d("Error", payload, limits);
  // Bounded by the protocol's constant and not by Limits::maxNameBytes, matching the cut made when
  // encoding.
  RAVLO_TRY(d.string(out.reason, "reason", kMaxReasonBytes));
  return d.end();
}

Status decode(Payload payload, const Limits& limits, SetDataKinds& out) {
  Decoder d("SetDataKinds", payload, limits);
  RAVLO_TRY(d.read(out.sequence, "sequence"));
  RAVLO_TRY(d.kinds(out.kinds));
  return d.end();
}

Status decode(Payload payload, const Limits& limits, DataKindsAck& out) {
  Decoder d("DataKindsAck", payload, limits);
  RAVLO_TRY(d.read(out.sequence, "sequence"));
  RAVLO_TRY(d.kinds(out.kinds));
  return d.end();
}

// A Structure: the structure id, then subjects, each a name, its segments
// (name and parent name) and its marker names. The smallest encoding of each
// element bounds its count: a subject is at least three u32 (name length,
// segment count, marker count), a segment two name lengths, a marker one.
// Names are bounded by Limits::maxNameBytes; nothing may follow the last
// subject. The names are not checked against each other here: what a
// structure means is the client's to judge. decode() and measure() read it
// through this one walk.
Status walk(Payload payload, const Limits& limits, StructureVisitor& visitor) {
  Decoder d("Structure", payload, limits);
  std::uint32_t id = 0;
  RAVLO_TRY(d.read(id, "structure id"));
  std::uint32_t subjectCount = 0;
  RAVLO_TRY(d.count(subjectCount, "subject count", 12));
  // The visitor is called while the walk is still checking, so a later failure leaves it having
  // seen only a beginning. The counts it receives have already been checked against the remaining
  // bytes, which bounds what it may reserve.
  visitor.structure(id, subjectCount);
  // Views into the payload, overwritten by the next name read; a visitor that keeps a name must
  // copy it.
  std::string_view name, parent;
  for (std::uint32_t s = 0; s < subjectCount; ++s) {
    RAVLO_TRY(d.name(name, "subject name"));
    std::uint32_t segmentCount = 0;
    // Compared with everything left in the message, not with this subject's share, which is
    // unknown here. A count that eats into later subjects passes this check and fails at a later
    // read.
    RAVLO_TRY(d.count(segmentCount, "segment count", 8));
    visitor.subject(name, segmentCount);
    for (std::uint32_t i = 0; i < segmentCount; ++i) {
      RAVLO_TRY(d.name(name, "segment name"));
      RAVLO_TRY(d.name(parent, "parent name"));
      visitor.segment(name, parent);
    }
    std::uint32_t markerCount = 0;
    RAVLO_TRY(d.count(markerCount, "marker count", 4));
    visitor.markers(markerCount);
    for (std::uint32_t i = 0; i < markerCount; ++i) {
      RAVLO_TRY(d.name(name, "marker name"));
      visitor.marker(name);
    }
  }
  return d.end();
}

Status decode(Payload payload, const Limits& limits, Structure& out) {
  // Relies on the order of walk()'s calls: subject() comes before the segments and markers that
  // belong to it, so back() is the subject being filled.
  struct Decoded final : StructureVisitor {
    Structure& out;
    explicit Decoded(Structure& structure) : out(structure) {}
    void structure(std::uint32_t id, std::uint32_t subjectCount) override {
      out.structureId = id;
      // Drops the subjects of a reused Structure. This happens only once the id and subject count
      // were read, so an earlier failure leaves the old content in place.
      out.subjects.clear();
      out.subjects.reserve(subjectCount);
    }
    void subject(std::string_view name, std::uint32_t segmentCount) override {
      out.subjects.push_back({std::string(name), {}, {}});
      out.subjects.back().segments.reserve(segmentCount);
    }
    void segment(std::string_view name, std::string_view parent) override {
      out.subjects.back().segments.push_back({std::string(name), std::string(parent)});
    }
    void markers(std::uint32_t markerCount) override { out.subjects.back().markers.reserve(markerCount); }
    void marker(std::string_view name) override { out.subjects.back().markers.emplace_back(name); }
  } decoded(out);
  return walk(payload, limits, decoded);
}

Status measure(Payload payload, const Limits& limits, StructureShape& out) {
  // Gathers totals without copying names. Segments and markers are added from their counts, before
  // the elements themselves are read, so the totals hold only if the walk succeeds. nameBytes sums
  // characters alone, parent names included, without length prefixes or terminators.
  struct Measured final : StructureVisitor {
    StructureShape& out;
    explicit Measured(StructureShape& shape) : out(shape) {}
    void structure(std::uint32_t, std::uint32_t subjectCount) override { out = {subjectCount, 0, 0, 0}; }
    void subject(std::string_view name, std::uint32_t segmentCount) override {
      out.nameBytes += name.size();
      out.segments += segmentCount;
    }
    void segment(std::string_view name, std::string_view parent) override {
      out.nameBytes += name.size() + parent.size();
    }
    void markers(std::uint32_t markerCount) override { out.markers += markerCount; }
    void marker(std::string_view name) override { out.nameBytes += name.size(); }
  } measured(out);
  // Needed besides the reset in structure(), which is not reached when the walk fails on the id or
  // the subject count.
  out = {};
  return walk(payload, limits, measured);
}

// A Frame: a fixed part (structure id, frame number, send time, timecode,
// kinds), then one block per kind that the kinds byte names, in the order
// segments, markers, unlabelled markers, each a count and fixed-size values.
// The timecode must be a time of day and a known standard; flags with
// unknown bits are refused rather than guessed at, since they would mean a
// peer of another version. The values are read without per-value bounds
// checks (this runs for every frame): the count check has made sure that
// the whole block is there. Which values belong to which segment is the
// structure's business, not checked here.
Status decode(Payload payload, const Limits& limits, Frame& out) {
  Decoder d("Frame", payload, limits);
  RAVLO_TRY(d.read(out.structureId, "structure id"));
  RAVLO_TRY(d.read(out.frameNumber, "frame number"));
  RAVLO_TRY(d.read(out.sendTimeNs, "send time"));
  std::uint8_t standard = 0;
  Timecode& tc = out.timecode;
  RAVLO_TRY(d.read(tc.hours, "timecode hours"));
  RAVLO_TRY(d.read(tc.minutes, "timecode minutes"));
  RAVLO_TRY(d.read(tc.seconds, "timecode seconds"));
  RAVLO_TRY(d.read(tc.frames, "timecode frames"));
  RAVLO_TRY(d.read(standard, "timecode standard"));
  // Checked while still a plain byte, so that the enum never receives an unknown value.
  if (standard > kMaxTimecodeStandard) return d.fail("unknown timecode standard " + std::to_string(standard));
  // The frames bound is the same for every standard: 59 passes even where the standard has fewer
  // frames per second.
  if (tc.hours > 23 || tc.minutes > 59 || tc.seconds > 59 || tc.frames > 59) return d.fail("timecode out of range");
  tc.standard = static_cast<TimecodeStandard>(standard);
  RAVLO_TRY(d.kinds(out.kinds));
  ByteReader& in = d.in();
  std::uint32_t count = 0;
  // Cleared even when the kind is absent, so a reused Frame does not show the previous frame's
  // values. clear() keeps the capacity, which lets later frames of similar size do without a new
  // allocation.
  out.segments.clear();
  if (out.kinds & DataKind::Segments) {
    RAVLO_TRY(d.count(count, "segment count", kSegmentValueBytes));
    out.segments.resize(count);
    // Works on its own pointer, so the Decoder's offset stays at the start of the block until
    // skip() below. A flags error in any value is therefore reported at that block start.
    PointerReader r(in.data());  // the count check guarantees the bytes
    for (SegmentValue& s : out.segments) {
      const auto flags = r.get<std::uint8_t>();
      if ((flags & ~(kTranslationOccludedBit | kRotationOccludedBit)) != 0) return d.fail("unknown segment flags");
      s.translationOccluded = (flags & kTranslationOccludedBit) != 0;
      s.rotationOccluded = (flags & kRotationOccludedBit) != 0;
      // Braced initialisers are evaluated left to right, which keeps x, y, z in wire order; as
      // arguments of an ordinary function call the reads could happen in any order. One value
      // takes 1 + 7 * 8 = 57 bytes, and kSegmentValueBytes must agree.
      s.translation = {r.get<double>(), r.get<double>(), r.get<double>()};
      s.rotation = {r.get<double>(), r.get<double>(), r.get<double>(), r.get<double>()};
    }
    in.skip(count * kSegmentValueBytes);
  }
  out.markers.clear();
  if (out.kinds & DataKind::Markers) {
    RAVLO_TRY(d.count(count, "marker count", kMarkerValueBytes));
    out.markers.resize(count);
    PointerReader r(in.data());
    for (MarkerValue& m : out.markers) {
      const auto flags = r.get<std::uint8_t>();
      // Only bit 0 has a meaning here, so 0 and 1 are the accepted values.
      if (flags > 1) return d.fail("unknown marker flags");
      m.occluded = flags != 0;
      m.position = {r.get<double>(), r.get<double>(), r.get<double>()};
    }
    // Moves the shared offset past the block; without it the next count would be read from marker
    // data and end() would see leftover bytes.
    in.skip(count * kMarkerValueBytes);
  }
  out.unlabeled.clear();
  if (out.kinds & DataKind::Unlabeled) {
    RAVLO_TRY(d.count(count, "unlabelled marker count", kUnlabeledValueBytes));
    out.unlabeled.resize(count);
    PointerReader r(in.data());
    // Three doubles and no flags byte, 24 bytes a value.
    for (Vec3& v : out.unlabeled) v = {r.get<double>(), r.get<double>(), r.get<double>()};
    in.skip(count * kUnlabeledValueBytes);
  }
  return d.end();
}

// Takes no Limits, as there is no field to bound: anything but an empty payload is refused.
Status decodeHeartbeat(Payload payload) {
  if (!payload.empty())
    return Status::failure("Heartbeat: " + std::to_string(payload.size()) + " unexpected payload bytes");
  return Status::success();
}

}  // namespace ravlo::protocol
