// The wire format: round trips, and every way a message can be damaged.

#include <gtest/gtest.h>

#include <cstring>

#include "ravlo/protocol/codec.h"

namespace ravlo::protocol {
namespace {

// Returns a view into the message, not a copy, so the message must outlive it and hold at least a
// full header.
Payload payloadOf(const Bytes& message) { return Payload(message).subspan(kHeaderBytes); }

// A failed check is recorded but does not stop the test, so the caller still gets a header, in
// whatever state decoding left it.
Header headerOf(const Bytes& message) {
  Header header;
  EXPECT_TRUE(decodeHeader(message, {}, header).ok());
  return header;
}

// Covers the awkward shapes: a root with an empty parent, a subject with no name and no contents,
// and a segment that names itself as parent. "Ann" must stay first, because the damage tests patch
// her name by byte offset.
Structure sampleStructure() {
  Structure s;
  s.structureId = 42;
  s.subjects.push_back({"Ann", {{"Hips", ""}, {"Spine", "Hips"}}, {"LFHD", "RFHD"}});
  s.subjects.push_back({"", {}, {}});
  s.subjects.push_back({"Eve", {{"Root", "Root"}}, {"C7"}});
  return s;
}

// The values are picked to expose narrowing and mix-ups: a frame number of 2^40 needs more than 32
// bits, the send time is negative, and the first two segments have opposite occlusion flags. Three
// segments and three markers match the totals of sampleStructure.
Frame sampleFrame() {
  Frame f;
  f.structureId = 42;
  f.frameNumber = 1ull << 40;
  f.sendTimeNs = -5;
  f.timecode = {23, 59, 58, 29, TimecodeStandard::NtscDrop};
  f.kinds = DataKind::All;
  f.segments = {{{1, 2, 3}, {0, 0, 0, 1}, true, false}, {{-1e300, 0.5, 4}, {0.5, 0.5, 0.5, 0.5}, false, true}, {}};
  f.markers = {{{7, 8, 9}, true}, {{1, 1, 1}, false}, {}};
  f.unlabeled = {{1, 2, 3}, {4, 5, 6}};
  return f;
}

// Returns "ok" or the error text, so a failed comparison prints the reason. The type of out
// selects the decode overload; the header is skipped, not checked.
std::string decodeError(const Bytes& message, auto& out, const Limits& limits = {}) {
  const Status s = decode(payloadOf(message), limits, out);
  return s.ok() ? std::string("ok") : s.message();
}

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// One buffer serves every message, so each encode must replace the old contents: leftovers would
// make the next decode fail as trailing bytes.
TEST(Protocol, SmallMessagesRoundTrip) {
  Bytes bytes;
  encode(Hello{1, 3, DataKind::Segments | DataKind::Markers, "probe"}, bytes);
  EXPECT_EQ(headerOf(bytes).type, MessageType::Hello);
  Hello hello;
  ASSERT_EQ(decodeError(bytes, hello), "ok");
  EXPECT_EQ(hello.maxVersion, 3);
  EXPECT_EQ(hello.dataKinds, DataKind::Segments | DataKind::Markers);
  EXPECT_EQ(hello.clientName, "probe");

  encode(Welcome{1, 119.88, "server"}, bytes);
  Welcome welcome;
  ASSERT_EQ(decodeError(bytes, welcome), "ok");
  EXPECT_DOUBLE_EQ(welcome.frameRateHz, 119.88);

  encode(DataKindsAck{77, DataKind::Device}, bytes);
  DataKindsAck ack;
  ASSERT_EQ(decodeError(bytes, ack), "ok");
  EXPECT_EQ(ack.sequence, 77u);
  EXPECT_EQ(ack.kinds, DataKind::Device);

  encode(ErrorMessage{"bad magic"}, bytes);
  ErrorMessage error;
  ASSERT_EQ(decodeError(bytes, error), "ok");
  EXPECT_EQ(error.reason, "bad magic");

  encodeHeartbeat(bytes);
  // A heartbeat is a bare header, so its decoder is handed an empty payload and must accept it.
  EXPECT_EQ(bytes.size(), kHeaderBytes);
  EXPECT_TRUE(decodeHeartbeat(payloadOf(bytes)).ok());
}

TEST(Protocol, StructureRoundTripsWithEmptyNames) {
  Bytes bytes;
  encode(sampleStructure(), bytes);
  Structure out;
  ASSERT_EQ(decodeError(bytes, out), "ok");
  ASSERT_EQ(out.subjects.size(), 3u);
  EXPECT_EQ(out.structureId, 42u);
  EXPECT_EQ(out.subjects[0].segments[1].parent, "Hips");
  EXPECT_EQ(out.subjects[1].name, "");
  EXPECT_EQ(out.subjects[2].segments[0].parent, "Root");
  EXPECT_EQ(out.subjects[2].markers[0], "C7");
}

TEST(Protocol, FrameRoundTripsExactlyAndCarriesOnlyTheKindsAsked) {
  const Frame in = sampleFrame();
  Bytes bytes;
  encode(in, DataKind::All, bytes);
  Frame out;
  ASSERT_EQ(decodeError(bytes, out), "ok");
  EXPECT_EQ(out.frameNumber, in.frameNumber);
  EXPECT_EQ(out.sendTimeNs, -5);
  EXPECT_EQ(out.timecode.frames, 29);
  EXPECT_EQ(out.timecode.standard, TimecodeStandard::NtscDrop);
  ASSERT_EQ(out.segments.size(), 3u);
  // Compared exactly, since doubles should cross the wire bit for bit; -1e300 would not survive a
  // trip through a float.
  EXPECT_EQ(out.segments[1].translation.x, -1e300);
  EXPECT_TRUE(out.segments[0].translationOccluded);
  EXPECT_FALSE(out.segments[0].rotationOccluded);
  EXPECT_TRUE(out.segments[1].rotationOccluded);
  EXPECT_EQ(out.segments[1].rotation.w, 0.5);
  EXPECT_TRUE(out.markers[0].occluded);
  EXPECT_EQ(out.unlabeled[1].z, 6.0);

  // The same out is decoded into again while it still holds three segments and two unlabeled
  // markers. They must be gone afterwards, not merely left unwritten.
  encode(in, DataKind::Markers | DataKind::Device, bytes);
  ASSERT_EQ(decodeError(bytes, out), "ok");
  EXPECT_EQ(out.kinds, DataKind::Markers | DataKind::Device);
  EXPECT_TRUE(out.segments.empty());
  EXPECT_EQ(out.markers.size(), 3u);
  EXPECT_TRUE(out.unlabeled.empty());
}

TEST(Protocol, HeaderIsCheckedBeforeAnythingElse) {
  Bytes good;
  encodeHeartbeat(good);
  Header header;
  // Eleven bytes are one short of a header.
  EXPECT_FALSE(decodeHeader(Payload(good).first(11), {}, header).ok());

  Bytes bad = good;
  bad[0] = 'X';
  EXPECT_TRUE(contains(decodeHeader(bad, {}, header).message(), "wrong magic"));
  bad = good;
  bad[4] = 2;
  // The status is kept because the next check needs the header as well: the version field is
  // filled in even when that version is refused.
  const Status version = decodeHeader(bad, {}, header);
  EXPECT_TRUE(contains(version.message(), "version 2 is not supported"));
  EXPECT_EQ(header.version, 2);
  bad = good;
  bad[6] = 99;
  EXPECT_TRUE(contains(decodeHeader(bad, {}, header).message(), "unknown message type 99"));

  // This overwrites good in place, so the damaged copies above have to be made first.
  encodeHeader({kVersion, MessageType::Frame, kDefaultMaxMessageBytes + 1}, good.data());
  EXPECT_TRUE(contains(decodeHeader(good, {}, header).message(), "over the limit"));
  Limits small;
  // 101 bytes would pass under the default limit, so only the tightened limit can refuse them.
  small.maxMessageBytes = 100;
  encodeHeader({kVersion, MessageType::Frame, 101}, good.data());
  EXPECT_FALSE(decodeHeader(good, small, header).ok());
}

TEST(Protocol, EveryTruncationFailsWithAMessage) {
  Bytes structure, frame;
  encode(sampleStructure(), structure);
  encode(sampleFrame(), DataKind::All, frame);
  Structure s;
  Frame f;
  // Here cut is the number of payload bytes kept, starting with an empty payload. The same object
  // is decoded into each time, whatever the failed attempt before left in it.
  for (std::size_t cut = 0; cut + 1 < structure.size() - kHeaderBytes; ++cut)
    EXPECT_FALSE(decode(payloadOf(structure).first(cut), {}, s).ok()) << cut;
  for (std::size_t cut = 0; cut + 1 < frame.size() - kHeaderBytes; ++cut)
    EXPECT_FALSE(decode(payloadOf(frame).first(cut), {}, f).ok()) << cut;
  // And so does one byte too many.
  structure.push_back(0);
  // The header still announces the old length; decode sees only the payload span, so the extra
  // byte is found by what remains after the last field.
  EXPECT_TRUE(contains(decodeError(structure, s), "trailing"));
}

TEST(Protocol, LyingCountsAndBadFieldsAreRefused) {
  // Takes the message by value, so every case starts from an undamaged original. The offset counts
  // from the payload, and memcpy is used because it may be unaligned, as with 26. The value is
  // written in host byte order.
  auto patch32 = [](Bytes bytes, std::size_t payloadOffset, std::uint32_t value) {
    std::memcpy(bytes.data() + kHeaderBytes + payloadOffset, &value, 4);
    return bytes;
  };
  Bytes structure, frame;
  encode(sampleStructure(), structure);
  encode(sampleFrame(), DataKind::All, frame);
  Structure s;
  Frame f;
  // Structure: subject count at byte 4, first name length at byte 8.
  EXPECT_TRUE(contains(decodeError(patch32(structure, 4, 0xffffffffu), s), "subject count 4294967295 needs at least"));
  EXPECT_TRUE(contains(decodeError(patch32(structure, 8, 0x7fffffffu), s), "over the limit"));
  Limits tight;
  tight.maxNameBytes = 2;
  // "Ann" has three bytes, one over the tightened limit, so an otherwise valid structure is
  // refused.
  EXPECT_TRUE(contains(decodeError(structure, s, tight), "subject name length 3 is over the limit of 2"));
  Bytes withNul = structure;
  withNul[kHeaderBytes + 12 + 1] = 0;  // inside "Ann"
  EXPECT_TRUE(contains(decodeError(withNul, s), "NUL"));

  // Frame: timecode standard at byte 24, kinds at 25, segment count at 26.
  EXPECT_TRUE(contains(decodeError(patch32(frame, 26, 1000), f), "segment count 1000 needs at least"));
  // Each case damages one byte of a fresh copy, so the expected text can only come from the check
  // for that field.
  Bytes bad = frame;
  bad[kHeaderBytes + 24] = 5;
  EXPECT_TRUE(contains(decodeError(bad, f), "timecode standard 5"));
  bad = frame;
  bad[kHeaderBytes + 25] = 0x10;
  EXPECT_TRUE(contains(decodeError(bad, f), "data kind bits"));
  bad = frame;
  // The four-byte count at 26 ends at 29, so the first segment starts at 30.
  bad[kHeaderBytes + 30] = 4;  // first segment's flags
  EXPECT_TRUE(contains(decodeError(bad, f), "segment flags"));
  bad = frame;
  // Structure id, frame number and send time take 4 + 8 + 8 bytes, which puts the hours at 20. The
  // sample's 23 is accepted, so 24 is the first value out of range.
  bad[kHeaderBytes + 20] = 24;  // hours
  EXPECT_TRUE(contains(decodeError(bad, f), "timecode out of range"));

  Bytes hello;
  // The encoder writes the reversed version range as given; refusing it is left to the decoder.
  // The negative frame rate below works the same way.
  encode(Hello{3, 1, 0, "x"}, hello);
  Hello h;
  EXPECT_TRUE(contains(decodeError(hello, h), "minimum version is above"));
  Bytes welcome;
  encode(Welcome{1, -1.0, "x"}, welcome);
  Welcome w;
  EXPECT_TRUE(contains(decodeError(welcome, w), "frame rate"));
}

}  // namespace
}  // namespace ravlo::protocol
