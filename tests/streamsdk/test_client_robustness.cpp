// The client against servers that misbehave, and its steady path: queries
// by name that allocate nothing.

#include <malloc.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "frame_buffer.h"
#include "frame_structure.h"
#include "scripted_server.h"
#include "stream_fixture.h"

// Counts allocations, and the bytes they hold, made on threads that ask for it.
namespace {
thread_local bool tCounting = false;
thread_local std::size_t tAllocations = 0;
thread_local bool tWeighing = false;
thread_local long long tHeldBytes = 0;  // what the allocator handed out, less what came back
}  // namespace

// Replacements of the global allocation functions: malloc and free are the
// matching pair here, whatever GCC infers.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  if (tCounting) ++tAllocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) {
    if (tWeighing) tHeldBytes += static_cast<long long>(malloc_usable_size(p));
    return p;
  }
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  if (tWeighing && p) tHeldBytes -= static_cast<long long>(malloc_usable_size(p));
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
#pragma GCC diagnostic pop

namespace ravlo::test {
namespace {

// One subject with one segment and no markers. Frames that carry id 7 are measured against these
// counts.
protocol::Structure annWithHips() {
  protocol::Structure structure;
  structure.structureId = 7;
  structure.subjects.push_back({"Ann", {{"Hips", ""}}, {}});
  return structure;
}

TEST(ClientRobustness, GivesUpOnASilentServerWithinASecondOrSo) {
  ScriptedServer scripted(annWithHips());
  // Connect still succeeds, so the silence is noticed only afterwards, by the client itself and
  // without a call to GetFrame.
  scripted.beSilent(true);
  sdk::Client client;
  ASSERT_EQ(client.Connect(scripted.address().c_str()).Result, sdk::Result::Success);
  const auto before = std::chrono::steady_clock::now();
  ASSERT_TRUE(eventually([&] { return !client.IsConnected().Connected; }, 2000ms));
  EXPECT_LT(std::chrono::steady_clock::now() - before, 1500ms);
  EXPECT_NE(client.GetLastErrorText().Name.view().find("no message"), std::string_view::npos);
}

TEST(ClientRobustness, DropsAServerThatSendsBadMessages) {
  protocol::Frame lying;  // two segment values for a structure of one segment
  // The id matches the structure, so it is the count of values and not an unknown structure that
  // gets the frame refused.
  lying.structureId = 7;
  lying.kinds = protocol::DataKind::Segments;
  lying.segments.resize(2);
  protocol::Bytes lyingFrame;
  protocol::encode(lying, protocol::DataKind::All, lyingFrame);
  protocol::Bytes oversized(protocol::kHeaderBytes);
  // Only a header is sent, claiming 4294967295 bytes. The client has to refuse on that claim and
  // not wait for the rest.
  protocol::encodeHeader({protocol::kVersion, protocol::MessageType::Frame, 0xffffffffu}, oversized.data());
  const protocol::Bytes garbage{'G', 'E', 'T', ' ', '/', ' ', 'H', 'T', 'T', 'P', '/', '1'};
  struct Case {
    const char* name;
    protocol::Bytes bytes;
    const char* reason;
  };
  for (const Case& c : {Case{"lying count", lyingFrame, "segment values"},
                        Case{"oversized", oversized, "over the limit"}, Case{"garbage", garbage, "wrong magic"}}) {
    // Each case needs a new pair, because the client drops the connection every time.
    ScriptedServer scripted(annWithHips());
    sdk::Client client;
    ASSERT_EQ(client.Connect(scripted.address().c_str()).Result, sdk::Result::Success) << c.name;
    ASSERT_TRUE(scripted.send(c.bytes)) << c.name;
    ASSERT_TRUE(eventually([&] { return !client.IsConnected().Connected; })) << c.name;
    // The text shows which check refused the message; a disconnect alone could have another cause.
    EXPECT_NE(client.GetLastErrorText().Name.view().find(c.reason), std::string_view::npos)
        << c.name << ": " << client.GetLastErrorText().Name.c_str();
  }
}

// Names cost more in memory than on the wire; a structure of many empty
// names would cost tens of times what it took to send, and is refused. What
// a structure that is taken really holds is weighed against the estimate
// that the refusal rests on.
TEST(ClientRobustness, HoldsAStructureInProportionToItsSizeOnTheWireOrRefusesIt) {
  protocol::Structure large;  // twenty subjects of a thousand joints, each with a marker
  for (int s = 0; s < 20; ++s) {
    protocol::SubjectInfo subject{"Actor" + std::to_string(s), {}, {}};
    for (int j = 0; j < 1000; ++j) {
      subject.segments.push_back({"Joint" + std::to_string(j), j == 0 ? "" : "Joint" + std::to_string(j - 1)});
      subject.markers.push_back("M" + std::to_string(j));
    }
    large.subjects.push_back(std::move(subject));
  }
  const auto emptyNames = [](std::size_t subjects, std::size_t segments, std::size_t markers) {
    protocol::Structure structure;
    structure.subjects.resize(subjects);
    structure.subjects[0].segments.resize(segments);
    structure.subjects[0].markers.resize(markers);
    return structure;
  };
  protocol::Structure longNames;  // names past what a string holds in place
  longNames.subjects.push_back({"Big", {}, {}});
  for (int m = 0; m < 20'000; ++m) longNames.subjects[0].markers.push_back(std::string(52, 'm') + std::to_string(m));
  struct Case {
    const char* name;
    protocol::Structure structure;
    const char* refusal;  // null: held
  };
  const Case cases[] = {
      {"20 x 1000 joints", large, nullptr},
      {"long marker names", longNames, nullptr},
      {"empty marker names", emptyNames(1, 0, 500'000),
       "refused a structure of 1 subjects, 0 segments and 500000 markers: holding it would take about "},
      {"empty segment names", emptyNames(1, 300'000, 0), "0 segments"},
      {"empty subjects", emptyNames(200'000, 0, 0), "refused a structure of 200000 subjects"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    protocol::Bytes bytes;
    protocol::encode(c.structure, bytes);
    const protocol::Payload payload = protocol::Payload(bytes).subspan(protocol::kHeaderBytes);
    protocol::StructureShape shape;
    ASSERT_TRUE(protocol::measure(payload, {}, shape));
    const std::uint64_t estimate = sdk::detail::FrameStructure::MemoryBytes(shape);
    std::printf("[ figures  ] %s: %zu bytes on the wire, about %.1f bytes held per byte\n", c.name, bytes.size(),
                static_cast<double>(estimate) / static_cast<double>(bytes.size()));
    if (!c.refusal) {
      std::shared_ptr<const sdk::detail::FrameStructure> built;
      tHeldBytes = 0;
      tWeighing = true;
      const protocol::Status status = sdk::detail::FrameStructure::Build(payload, {}, built);
      tWeighing = false;
      ASSERT_TRUE(status) << status.message();
      std::printf("[ figures  ] %s: %.1f bytes really held per byte\n", c.name,
                  static_cast<double>(tHeldBytes) / static_cast<double>(bytes.size()));
      EXPECT_LE(tHeldBytes, static_cast<long long>(estimate)) << "the estimate that refusals rest on is too low";
      EXPECT_LE(estimate, sdk::detail::FrameStructure::kFreeMemoryBytes +
                              sdk::detail::FrameStructure::kMaxMemoryPerWireByte * payload.size());
    }
    ScriptedServer scripted(c.structure);
    sdk::Client client;
    const sdk::Result::Enum connected = client.Connect(scripted.address().c_str()).Result;
    const std::string error = client.GetLastErrorText().Name.c_str();
    if (!c.refusal) {
      ASSERT_EQ(connected, sdk::Result::Success) << error;
      ASSERT_EQ(client.GetFrame().Result, sdk::Result::NoFrame);
      continue;
    }
    EXPECT_NE(connected, sdk::Result::Success);
    EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
    EXPECT_NE(error.find("MiB allowed"), std::string::npos) << error;
  }
}

// Has no SetUp, so the test can fill the scene before it calls startAndConnect itself.
class SteadyPath : public StreamFixture {};

TEST_F(SteadyPath, QueriesByNameAllocateNothing) {
  std::vector<streamserver::SubjectDefinition> subjects;
  for (int s = 0; s < 8; ++s) {
    streamserver::SubjectDefinition subject{"Subject" + std::to_string(s), {}, {}};
    for (int g = 0; g < 60; ++g) {
      // Each segment hangs from the one before it, a chain of 60 with Segment0 as the root.
      subject.segments.push_back({"Segment" + std::to_string(g), g == 0 ? "" : "Segment" + std::to_string(g - 1)});
      subject.markers.push_back("Marker" + std::to_string(g));
    }
    subjects.push_back(std::move(subject));
  }
  server.scene().setSubjects(subjects);
  server.scene().setUnlabeledCount(100);
  startAndConnect();
  // Not the identity 4, 0, 3, so the marker queries counted below include the axis turn.
  client.SetAxisMapping(4, 2, 0);
  // Let every frame buffer grow to size before counting.
  for (int i = 0; i < 4; ++i) nextFrame();
  const std::vector<std::string> names{"Subject3", "Segment59", "Marker17"};

  const auto sent = server.sendFrame();
  ASSERT_TRUE(sent);
  // Until counting stops, this thread must do nothing but client calls. The names and the sent
  // frame are prepared above for that reason, and nextFrame would count the server's work too.
  tCounting = true;
  bool reached = false;
  for (int spins = 0; spins < 2'000'000 && !reached; ++spins)
    reached = client.GetFrame().Result == sdk::Result::Success && client.GetFrameNumber().FrameNumber >= *sent;
  // The sum is used at the end so that the compiler cannot drop the queries.
  double sum = 0.0;
  for (int i = 0; i < 1000; ++i) {
    sum += client.GetSegmentLocalTranslation(names[0], names[1]).Translation[0];
    sum += client.GetSegmentLocalRotationQuaternion(names[0], names[1]).Rotation[3];
    sum += client.GetMarkerGlobalTranslation(names[0], names[2]).Translation[1];
    sum += client.GetUnlabeledMarkerGlobalTranslation(99).Translation[2];
  }
  // Counting stops before the checks, which may allocate.
  tCounting = false;
  // Without a new frame, a count of zero would not cover taking one.
  ASSERT_TRUE(reached);
  EXPECT_EQ(tAllocations, 0u);
  EXPECT_TRUE(std::isfinite(sum));
}

// The benchmark scene's frame (8 x 60 segments and markers) through a buffer
// of two seconds at 240 Hz: after each slot has held a frame once, neither
// side allocates.
TEST(SteadyBuffer, PushAndPopAllocateNothingOnceTheSlotsHaveGrown) {
  using sdk::detail::FrameBuffer;
  using sdk::detail::ReceivedFrame;
  FrameBuffer buffer;
  buffer.SetLimit(480);
  ReceivedFrame incoming;
  incoming.values.kinds = protocol::DataKind::Segments | protocol::DataKind::Markers;
  incoming.values.segments.resize(480);
  incoming.values.markers.resize(480);
  ReceivedFrame current = incoming;
  const auto cycle = [&](std::uint64_t frame) {
    incoming.values.frameNumber = frame;
    incoming.sequence = buffer.NextSequence();
    buffer.Push(incoming);
  };
  std::uint64_t frame = 0;
  for (; frame < 480; ++frame) cycle(frame);  // every slot grows once
  while (buffer.Pop(current)) {
  }
  tCounting = true;
  bool inOrder = true;
  for (int round = 0; round < 4; ++round) {
    for (int i = 0; i < 240; ++i) cycle(++frame);
    for (std::uint64_t expected = frame - 239; buffer.Pop(current); ++expected)
      inOrder = inOrder && current.values.frameNumber == expected;
  }
  tCounting = false;
  EXPECT_EQ(tAllocations, 0u);
  EXPECT_TRUE(inOrder);
  EXPECT_EQ(buffer.Overflowed(), 0u);

  // Full: the oldest goes, counted; a smaller limit drops the oldest too.
  for (int i = 0; i < 482; ++i) cycle(++frame);
  EXPECT_EQ(buffer.Overflowed(), 2u);
  buffer.SetLimit(100);
  EXPECT_EQ(buffer.Size(), 100u);
  EXPECT_EQ(buffer.Overflowed(), 382u);
  ASSERT_TRUE(buffer.Pop(current));
  EXPECT_EQ(current.values.frameNumber, frame - 99);
}

}  // namespace
}  // namespace ravlo::test
