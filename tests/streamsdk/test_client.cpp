// The client against the real server over loopback: connection, structure,
// values, axis mapping, timecode, data kinds and structure changes.

#include <cmath>

#include "stream_fixture.h"

namespace ravlo::test {
namespace {

using streamserver::SubjectDefinition;
using streamserver::Timecode;
using streamserver::TimecodeStandard;

// Three subjects whose order and oddities the tests below count on: Ann is index 0, the empty name
// index 1, Eve index 2. Hips is a root because its parent is empty, Head because it names itself
// as parent, and Spine is the one child segment. The empty subject has a segment but no markers.
std::vector<SubjectDefinition> annEmptyEve() {
  return {
      {"Ann", {{"Hips", ""}, {"Spine", "Hips"}, {"Head", "Head"}}, {"LFHD", "RFHD"}},
      {"", {{"Root", ""}}, {}},
      {"Eve", {{"Pelvis", ""}}, {"C7"}},
  };
}

class ClientTest : public StreamFixture {
 protected:
  // The scene is filled before the server starts, so the first structure the client meets is
  // already this one. No frame is sent here; a test that queries values must call nextFrame first.
  // If an assertion in startAndConnect fails, GoogleTest skips the test body.
  void SetUp() override {
    server.scene().setSubjects(annEmptyEve());
    startAndConnect();
  }
};

// Compares within the few units in the last place that EXPECT_DOUBLE_EQ allows. As occluded
// defaults to false, a plain call also checks that the value is marked visible.
void expectTranslation(const sdk::TranslationResult& r, double x, double y, double z, bool occluded = false) {
  EXPECT_EQ(r.Result, sdk::Result::Success);
  EXPECT_DOUBLE_EQ(r.Translation[0], x);
  EXPECT_DOUBLE_EQ(r.Translation[1], y);
  EXPECT_DOUBLE_EQ(r.Translation[2], z);
  EXPECT_EQ(r.Occluded, occluded);
}

TEST(ClientConnection, FailsFastAndClearlyWithoutServer) {
  sdk::Client client;
  // In turn: nothing at all, no port, no host, an empty port, port zero, one past the largest port
  // 65535, trailing text after the number, an IPv6 address without brackets, and brackets around
  // nothing. Each must be refused as a bad name rather than tried as a connection.
  for (const char* text : {"", "localhost", ":801", "host:", "host:0", "host:65536", "host:80x", "::1:801", "[]:801"})
    EXPECT_EQ(client.Connect(text).Result, sdk::Result::InvalidHostName) << text;

  // A port that nothing listens on: one attempt, bounded, then an answer.
  streamserver::StreamServer server(unpacedOptions());
  // Starting a server and stopping it again yields a port number that was free a moment ago. The
  // address has to be read while the server runs, since port 0 in the options leaves the choice to
  // the system.
  ASSERT_TRUE(server.start().ok());
  const std::string closed = address(server);
  server.stop();
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(client.Connect(closed.c_str()).Result, sdk::Result::ConnectionFailed);
  EXPECT_LT(std::chrono::steady_clock::now() - before, 1500ms);
  EXPECT_FALSE(client.IsConnected().Connected);
  EXPECT_NE(client.GetLastErrorText().Name.view().find("cannot connect"), std::string_view::npos);
  // With no connection the answer is NotConnected rather than NoFrame, and a refused
  // EnableSegmentData must not leave the kind reported as enabled.
  EXPECT_EQ(client.GetFrame().Result, sdk::Result::NotConnected);
  EXPECT_EQ(client.Disconnect().Result, sdk::Result::NotConnected);
  EXPECT_EQ(client.EnableSegmentData().Result, sdk::Result::NotConnected);
  EXPECT_FALSE(client.IsSegmentDataEnabled().Enabled);
}

TEST_F(ClientTest, ConnectsOnceAndDisconnects) {
  EXPECT_TRUE(client.IsConnected().Connected);
  EXPECT_EQ(client.Connect(address(server).c_str()).Result, sdk::Result::AlreadyConnected);
  EXPECT_EQ(client.SetStreamMode(0).Result, sdk::Result::Success);
  EXPECT_EQ(client.SetStreamMode(1).Result, sdk::Result::InvalidArgument);
  // The rate comes from unpacedOptions and is known before any frame has arrived.
  EXPECT_DOUBLE_EQ(client.GetFrameRate().FrameRateHz, 100.0);
  // Connected, but the unpaced server has sent nothing yet: this state is NoFrame, for fetching a
  // frame and for querying one alike.
  EXPECT_EQ(client.GetFrame().Result, sdk::Result::NoFrame);
  EXPECT_EQ(client.GetSubjectCount().Result, sdk::Result::NoFrame);
  nextFrame();
  EXPECT_EQ(client.Disconnect().Result, sdk::Result::Success);
  EXPECT_FALSE(client.IsConnected().Connected);
  EXPECT_EQ(client.GetFrame().Result, sdk::Result::NotConnected);
  // A frame was current before Disconnect, yet queries no longer answer from it. The buffering
  // test below shows the exception: a frame taken from the buffer after Disconnect can be queried.
  EXPECT_EQ(client.GetSubjectCount().Result, sdk::Result::NotConnected);
  EXPECT_EQ(client.Disconnect().Result, sdk::Result::NotConnected);
  // "localhost" is the loopback address.
  EXPECT_EQ(client.Connect(("localhost:" + std::to_string(server.port())).c_str()).Result, sdk::Result::Success);
}

TEST_F(ClientTest, ReportsTheStructureAsDefined) {
  // Structure queries answer from the current frame, so without one they would all return NoFrame.
  nextFrame();
  ASSERT_EQ(client.GetSubjectCount().Count, 3u);
  EXPECT_EQ(std::string(client.GetSubjectName(0).Name), "Ann");
  // An empty name is a valid answer, so the result is checked separately from the text; the text
  // alone could not tell it from a failure.
  EXPECT_EQ(client.GetSubjectName(1).Result, sdk::Result::Success);
  EXPECT_TRUE(client.GetSubjectName(1).Name.empty());
  EXPECT_EQ(std::string(client.GetSubjectName(2).Name), "Eve");
  EXPECT_EQ(client.GetSubjectName(3).Result, sdk::Result::InvalidIndex);

  EXPECT_EQ(client.GetSegmentCount("Ann").Count, 3u);
  EXPECT_EQ(std::string(client.GetSegmentName("Ann", 1).Name), "Spine");
  EXPECT_EQ(client.GetSegmentName("Ann", 3).Result, sdk::Result::InvalidIndex);
  // A root reports an empty parent name, while Head below reports itself. Code that walks up the
  // parents must stop at both forms, or it would loop forever on Head.
  EXPECT_TRUE(client.GetSegmentParentName("Ann", "Hips").Name.empty());
  EXPECT_EQ(std::string(client.GetSegmentParentName("Ann", "Spine").Name), "Hips");
  EXPECT_EQ(std::string(client.GetSegmentParentName("Ann", "Head").Name), "Head");
  // The empty string is looked up like any other subject name and finds the second subject; it
  // does not mean a missing argument.
  EXPECT_EQ(client.GetSegmentCount("").Count, 1u);
  EXPECT_EQ(client.GetMarkerCount("Ann").Count, 2u);
  EXPECT_EQ(std::string(client.GetMarkerName("Eve", 0).Name), "C7");
  EXPECT_EQ(client.GetMarkerName("Eve", 1).Result, sdk::Result::InvalidIndex);

  EXPECT_EQ(client.GetSegmentCount("Bob").Result, sdk::Result::InvalidSubjectName);
  EXPECT_EQ(client.GetSegmentParentName("Ann", "Tail").Result, sdk::Result::InvalidSegmentName);
  // A failed lookup also sets Occluded, so a caller that reads the flag without checking Result
  // does not take the value for a visible one.
  const auto missing = client.GetSegmentLocalTranslation("Ann", "Tail");
  EXPECT_EQ(missing.Result, sdk::Result::InvalidSegmentName);
  EXPECT_TRUE(missing.Occluded);
  // C7 exists, but on Eve: marker names are looked up within the given subject. In the next line
  // neither Ann nor Eve is named, and the unknown subject is what gets reported.
  EXPECT_EQ(client.GetMarkerGlobalTranslation("Ann", "C7").Result, sdk::Result::InvalidMarkerName);
  EXPECT_EQ(client.GetMarkerGlobalTranslation("Nobody", "C7").Result, sdk::Result::InvalidSubjectName);
}

TEST_F(ClientTest, ValuesAndOcclusionArriveExactlyPerValue) {
  auto& scene = server.scene();
  // Rotations are x, y, z, w with the scalar last, so this is 90 degrees about the third axis. The
  // small 1e-7 would show up if values were narrowed or rounded on the way.
  ASSERT_TRUE(scene.setSegmentPose("Ann", "Spine", {1.25, -2.5, 1e-7}, {0.0, 0.0, std::sqrt(0.5), std::sqrt(0.5)}));
  // The first flag is for the translation, the second for the rotation. Spine hides its rotation
  // and Head its translation, so swapped or merged flags fail the checks below.
  ASSERT_TRUE(scene.setSegmentOccluded("Ann", "Spine", false, true));
  ASSERT_TRUE(scene.setSegmentOccluded("Ann", "Head", true, false));
  ASSERT_TRUE(scene.setMarkerPosition("Ann", "RFHD", {10.0, 20.0, 30.0}));
  ASSERT_TRUE(scene.setMarkerOccluded("Ann", "LFHD", true));
  ASSERT_TRUE(scene.setSegmentPose("", "Root", {7.0, 8.0, 9.0}, {}));
  scene.setUnlabeledMarkers({{1, 2, 3}, {4, 5, 6}});
  // An unknown segment is refused with false; the frame sent next carries just the changes that
  // were accepted.
  EXPECT_FALSE(scene.setSegmentPose("Ann", "Tail", {}, {}));
  nextFrame();

  expectTranslation(client.GetSegmentLocalTranslation("Ann", "Spine"), 1.25, -2.5, 1e-7);
  const auto rotation = client.GetSegmentLocalRotationQuaternion("Ann", "Spine");
  EXPECT_EQ(rotation.Result, sdk::Result::Success);
  EXPECT_TRUE(rotation.Occluded);
  // Occlusion is a flag beside the value: the rotation that was set still arrives although it is
  // marked occluded.
  EXPECT_DOUBLE_EQ(rotation.Rotation[2], std::sqrt(0.5));
  EXPECT_DOUBLE_EQ(rotation.Rotation[3], std::sqrt(0.5));
  EXPECT_TRUE(client.GetSegmentLocalTranslation("Ann", "Head").Occluded);
  EXPECT_FALSE(client.GetSegmentLocalRotationQuaternion("Ann", "Head").Occluded);
  expectTranslation(client.GetMarkerGlobalTranslation("Ann", "RFHD"), 10, 20, 30);
  EXPECT_TRUE(client.GetMarkerGlobalTranslation("Ann", "LFHD").Occluded);
  expectTranslation(client.GetSegmentLocalTranslation("", "Root"), 7, 8, 9);
  ASSERT_EQ(client.GetUnlabeledMarkerCount().Count, 2u);
  expectTranslation(client.GetUnlabeledMarkerGlobalTranslation(1), 4, 5, 6);
  EXPECT_EQ(client.GetUnlabeledMarkerGlobalTranslation(2).Result, sdk::Result::InvalidIndex);

  // The current frame stays until the next GetFrame, whatever arrives.
  scene.setMarkerPosition("Ann", "RFHD", {0, 0, 0});
  // sendFrame instead of nextFrame, because nextFrame calls GetFrame and would make the new frame
  // current before the old value is checked.
  const auto sent = server.sendFrame();
  ASSERT_TRUE(sent);
  expectTranslation(client.GetMarkerGlobalTranslation("Ann", "RFHD"), 10, 20, 30);
  ASSERT_TRUE(currentFrameReaches(client, *sent));
  expectTranslation(client.GetMarkerGlobalTranslation("Ann", "RFHD"), 0, 0, 0);
}

TEST_F(ClientTest, BuffersEveryFrameInOrderAndCountsWhatDidNotFit) {
  EXPECT_EQ(client.GetBufferedFrame().Result, sdk::Result::NoFrame) << "off until a limit is set";
  // A limit that is too large is refused with an error rather than cut down to the largest one
  // allowed.
  EXPECT_EQ(client.SetBufferedFrameLimit(70000).Result, sdk::Result::InvalidArgument);
  ASSERT_EQ(client.SetBufferedFrameLimit(3).Result, sdk::Result::Success);
  // Each frame that reached the buffer is counted once here, whether it is still held or was
  // pushed out, so the sum grows by one per frame even after the buffer is full.
  const auto arrived = [&] {
    return client.GetBufferedFrameCount().Count + client.GetBufferOverflowCount().DroppedFrames;
  };
  std::vector<std::uint64_t> numbers;
  for (int i = 1; i <= 5; ++i) {
    // The marker's x is the number of the frame in this loop, so a value read later tells which
    // frame it belongs to. Frame i is stored at numbers[i - 1].
    server.scene().setMarkerPosition("Ann", "RFHD", {static_cast<double>(i), 0, 0});
    const auto sent = server.sendFrame();
    ASSERT_TRUE(sent);
    numbers.push_back(*sent);
    // Waiting for each frame before sending the next keeps the counts exact: with a limit of 3,
    // frames 1 and 2 are dropped when 4 and 5 arrive, and 3, 4 and 5 remain.
    ASSERT_TRUE(eventually([&] { return arrived() == static_cast<std::uint64_t>(i); })) << "frame " << i;
  }
  EXPECT_EQ(client.GetBufferedFrameCount().Count, 3u);
  EXPECT_EQ(client.GetBufferOverflowCount().DroppedFrames, 2u) << "the two oldest made room";

  // The newest is current for GetFrame; the buffer hands out the three kept,
  // oldest first, each whole, even after the connection is gone.
  ASSERT_TRUE(currentFrameReaches(client, numbers[4]));
  client.Disconnect();
  for (int i = 3; i <= 5; ++i) {
    // GetBufferedFrame makes the frame it takes the current one, so the ordinary queries below
    // read from it. GetFrame above moved on to frame 5 without taking anything out of the buffer.
    ASSERT_EQ(client.GetBufferedFrame().Result, sdk::Result::Success) << i;
    EXPECT_EQ(client.GetFrameNumber().FrameNumber, numbers[static_cast<std::size_t>(i - 1)]);
    expectTranslation(client.GetMarkerGlobalTranslation("Ann", "RFHD"), i, 0, 0);
  }
  EXPECT_EQ(client.GetBufferedFrame().Result, sdk::Result::NoFrame);
  expectTranslation(client.GetMarkerGlobalTranslation("Ann", "RFHD"), 5, 0, 0);  // the current frame stays

  // Frames of the next connection are newer than any before.
  ASSERT_EQ(client.Connect(address(server).c_str()).Result, sdk::Result::Success);
  // No Enable call follows the reconnect: the kinds asked for in SetUp still apply, and reading
  // the marker below depends on that. The buffer limit of 3 also carries over.
  server.scene().setMarkerPosition("Ann", "RFHD", {6, 0, 0});
  ASSERT_TRUE(server.sendFrame());
  ASSERT_TRUE(eventually([&] { return client.GetBufferedFrameCount().Count == 1; }));
  // Waits for the marker value rather than a frame number. Frame 5 from the old connection has x =
  // 5, so 6 can only come from the new one.
  ASSERT_TRUE(eventually([&] {
    return client.GetFrame().Result == sdk::Result::Success &&
           client.GetMarkerGlobalTranslation("Ann", "RFHD").Translation[0] == 6.0;
  }));
  // The same frame is still in the buffer after GetFrame has shown it, so the two ways of reading
  // do not use up each other's frames.
  ASSERT_EQ(client.GetBufferedFrame().Result, sdk::Result::Success);
  expectTranslation(client.GetMarkerGlobalTranslation("Ann", "RFHD"), 6, 0, 0);
  ASSERT_EQ(client.ClearBufferedFrames().Result, sdk::Result::Success);
  // Zero is a valid limit and returns the buffer to its initial state, off.
  ASSERT_EQ(client.SetBufferedFrameLimit(0).Result, sdk::Result::Success);
  EXPECT_EQ(client.GetBufferedFrameCount().Count, 0u);
}

TEST_F(ClientTest, AxisMappingTurnsGlobalValuesOnly) {
  auto& scene = server.scene();
  const double h = std::sqrt(0.5);
  scene.setSegmentPose("Ann", "Hips", {1, 2, 3}, {0, 0, h, h});  // 90 degrees about up
  scene.setSegmentPose("Ann", "Spine", {1, 2, 3}, {0, 0, h, h});
  scene.setMarkerPosition("Ann", "LFHD", {1, 2, 3});
  scene.setUnlabeledMarkers({{1, 2, 3}});
  nextFrame();
  expectTranslation(client.GetSegmentLocalTranslation("Ann", "Hips"), 1, 2, 3);

  // Y-up: forward +X, left -Z, up +Y.
  ASSERT_EQ(client.SetAxisMapping(sdk::Direction::PlusX, sdk::Direction::MinusZ, sdk::Direction::PlusY).Result,
            sdk::Result::Success);
  // Forward 1 goes to +X, left 2 to -Z and up 3 to +Y, which gives (1, 3, -2). No new frame was
  // sent since the check above, so the mapping applies to the frame already current.
  expectTranslation(client.GetSegmentLocalTranslation("Ann", "Hips"), 1, 3, -2);
  // Spine's translation is relative to Hips, which has itself been turned. Mapping the child as
  // well would turn it twice.
  expectTranslation(client.GetSegmentLocalTranslation("Ann", "Spine"), 1, 2, 3);
  expectTranslation(client.GetMarkerGlobalTranslation("Ann", "LFHD"), 1, 3, -2);
  expectTranslation(client.GetUnlabeledMarkerGlobalTranslation(0), 1, 3, -2);
  // The root turns with the world: -90 degrees about X, after its own 90
  // degrees about up.
  const auto root = client.GetSegmentLocalRotationQuaternion("Ann", "Hips");
  // With h = sqrt(0.5), the turn of the world (-h, 0, 0, h) times the root's own (0, 0, h, h)
  // gives (-0.5, 0.5, 0.5, 0.5). The product is rounded, hence the tolerance. The negated
  // quaternion would mean the same rotation but fail here, so the sign is part of the check.
  EXPECT_NEAR(root.Rotation[0], -0.5, 1e-12);
  EXPECT_NEAR(root.Rotation[1], 0.5, 1e-12);
  EXPECT_NEAR(root.Rotation[2], 0.5, 1e-12);
  EXPECT_NEAR(root.Rotation[3], 0.5, 1e-12);
  EXPECT_DOUBLE_EQ(client.GetSegmentLocalRotationQuaternion("Ann", "Spine").Rotation[2], h);
  // A segment that is its own parent is a root.
  scene.setSegmentPose("Ann", "Head", {1, 2, 3}, {});
  nextFrame();
  expectTranslation(client.GetSegmentLocalTranslation("Ann", "Head"), 1, 3, -2);

  // Not a right-handed rotation, or not a code: refused, mapping unchanged.
  const std::uint32_t refused[][3] = {{4, 4, 3}, {4, 0, 2}, {5, 0, 3}, {6, 0, 3}, {4, 1, 3}, {0, 4, 3}};
  for (const auto& t : refused) {
    EXPECT_NE(client.SetAxisMapping(t[0], t[1], t[2]).Result, sdk::Result::Success) << t[0] << t[1] << t[2];
    EXPECT_EQ(client.GetAxisMapping().Up, sdk::Direction::PlusY);
  }
  // Forward +X, left +Y, up +Z is the server's own frame, so values come back as they were set.
  ASSERT_EQ(client.SetAxisMapping(4, 0, 3).Result, sdk::Result::Success);
  expectTranslation(client.GetSegmentLocalTranslation("Ann", "Hips"), 1, 2, 3);
  // Any right-handed triple works: X left, Y up, Z forward.
  ASSERT_EQ(client.SetAxisMapping(3, 4, 0).Result, sdk::Result::Success);
  // Forward 1 lands on Z, left 2 on X and up 3 on Y, so (1, 2, 3) reads as (2, 3, 1).
  expectTranslation(client.GetMarkerGlobalTranslation("Ann", "LFHD"), 2, 3, 1);
}

TEST_F(ClientTest, ValuesByIndexAreTheValuesByNameUntilTheStructureChanges) {
  auto& scene = server.scene();
  const double h = std::sqrt(0.5);
  scene.setSegmentPose("Ann", "Hips", {1, 2, 3}, {0, 0, h, h});
  scene.setSegmentPose("Ann", "Spine", {4, 5, 6}, {h, 0, 0, h});
  scene.setSegmentOccluded("Ann", "Spine", false, true);
  scene.setMarkerPosition("Ann", "LFHD", {7, 8, 9});
  scene.setUnlabeledMarkers({{1, 2, 3}, {4, 5, 6}});
  nextFrame();
  ASSERT_EQ(client.SetAxisMapping(sdk::Direction::PlusX, sdk::Direction::MinusZ, sdk::Direction::PlusY).Result,
            sdk::Result::Success);
  // Value indices belong to one structure. A caller may keep them while this serial stays the same
  // and must look them up again once it changes.
  const std::uint64_t serial = client.GetStructureSerial().Serial;
  EXPECT_NE(serial, 0u);
  // NoValueIndex stands in for a segment that was not found, so that a caller can keep a fixed
  // list with gaps in it.
  const std::uint32_t segments[] = {client.GetSegmentValueIndex("Ann", "Hips").Index,
                                    client.GetSegmentValueIndex("Ann", "Spine").Index, sdk::Client::NoValueIndex};
  EXPECT_EQ(client.GetSegmentValueIndex("Ann", "Nope").Result, sdk::Result::InvalidSegmentName);
  sdk::SegmentPose poses[3];
  ASSERT_EQ(client.GetSegmentLocalPoses(segments, 3, poses).Result, sdk::Result::Success);
  for (int i = 0; i < 2; ++i) {
    const char* name = i == 0 ? "Hips" : "Spine";
    const auto translation = client.GetSegmentLocalTranslation("Ann", name);
    const auto rotation = client.GetSegmentLocalRotationQuaternion("Ann", name);
    // Exact equality without tolerance, and with a mapping set: Hips as a root is turned and Spine
    // is not, so reading by index has to treat both just as reading by name does.
    for (int c = 0; c < 3; ++c) EXPECT_EQ(poses[i].Translation[c], translation.Translation[c]) << name;
    for (int c = 0; c < 4; ++c) EXPECT_EQ(poses[i].Rotation[c], rotation.Rotation[c]) << name;
    EXPECT_EQ(poses[i].RotationOccluded, rotation.Occluded) << name;
  }
  // An index without a value does not fail the whole call; its entry comes back occluded and its
  // translation reads zero.
  EXPECT_TRUE(poses[2].TranslationOccluded && poses[2].RotationOccluded);
  EXPECT_EQ(poses[2].Translation[0], 0.0);

  // The scene has three labeled markers, so 1000 is far out of range. Like NoValueIndex above, it
  // gives an occluded entry and the call still succeeds.
  const std::uint32_t markers[] = {client.GetMarkerValueIndex("Ann", "LFHD").Index, 1000};
  sdk::MarkerPosition positions[2];
  ASSERT_EQ(client.GetMarkerGlobalTranslations(markers, 2, positions).Result, sdk::Result::Success);
  EXPECT_EQ(positions[0].Translation[1], 9.0);  // mapped like the query by name
  EXPECT_TRUE(positions[1].Occluded);
  ASSERT_EQ(client.GetUnlabeledMarkerGlobalTranslations(2, positions).Result, sdk::Result::Success);
  // The second marker (4, 5, 6) maps to (4, 6, -5).
  EXPECT_EQ(positions[1].Translation[2], -5.0);
  // Asking for more unlabeled markers than the frame's two fails the call, unlike a bad index in a
  // list.
  EXPECT_EQ(client.GetUnlabeledMarkerGlobalTranslations(3, positions).Result, sdk::Result::InvalidIndex);

  nextFrame();
  EXPECT_EQ(client.GetStructureSerial().Serial, serial) << "same names, same serial";
  scene.addSubject({"Bob", {{"Hips", ""}}, {}});
  nextFrame();
  EXPECT_GT(client.GetStructureSerial().Serial, serial);
  ASSERT_EQ(client.DisableSegmentData().Result, sdk::Result::Success);
  nextFrame();
  // The indices are from the old structure by now, but the missing data kind is what gets
  // reported.
  EXPECT_EQ(client.GetSegmentLocalPoses(segments, 1, poses).Result, sdk::Result::DataKindNotEnabled);
}

TEST_F(ClientTest, TimecodeCarriesEveryStandard) {
  struct Case {
    TimecodeStandard standard;
    sdk::TimecodeStandard::Enum code;
  };
  const Case cases[] = {{TimecodeStandard::None, sdk::TimecodeStandard::None},
                        {TimecodeStandard::Pal, sdk::TimecodeStandard::PAL},
                        {TimecodeStandard::Ntsc, sdk::TimecodeStandard::NTSC},
                        {TimecodeStandard::NtscDrop, sdk::TimecodeStandard::NTSCDrop},
                        {TimecodeStandard::Film, sdk::TimecodeStandard::Film}};
  for (const Case& c : cases) {
    // The last argument is false, so the timecode stands still and each frame carries exactly the
    // fields set here.
    server.scene().setTimecode(c.standard, Timecode{10, 20, 30, 12, c.standard}, false);
    nextFrame();
    const auto tc = client.GetTimecode();
    EXPECT_EQ(tc.Result, sdk::Result::Success);
    EXPECT_EQ(tc.Standard, c.code);
    // Without a standard the fields read zero, although 10:20:30:12 was passed in; the query
    // itself still succeeds.
    const bool none = c.standard == TimecodeStandard::None;
    EXPECT_EQ(tc.Hours, none ? 0u : 10u);
    EXPECT_EQ(tc.Minutes, none ? 0u : 20u);
    EXPECT_EQ(tc.Seconds, none ? 0u : 30u);
    EXPECT_EQ(tc.Frames, none ? 0u : 12u);
  }
  // Running PAL at a 100 Hz server: one timecode frame every four frames.
  server.scene().setTimecode(TimecodeStandard::Pal, Timecode{1, 0, 0, 0, TimecodeStandard::Pal}, true);
  nextFrame();
  for (int i = 0; i < 4; ++i) nextFrame();
  // PAL has 25 frames a second, and 100 / 25 = 4. Five frames were sent since the start; whether
  // the first counts as 0 or 1, the last is number 4 or 5, and both fall in timecode frame 1.
  EXPECT_EQ(client.GetTimecode().Frames, 1u);
}

TEST_F(ClientTest, DataKindsFollowTheServersAcknowledgement) {
  EXPECT_TRUE(client.IsSegmentDataEnabled().Enabled);
  EXPECT_FALSE(client.IsDeviceDataEnabled().Enabled);
  ASSERT_EQ(client.DisableMarkerData().Result, sdk::Result::Success);
  // Read at once without polling: the new state must be in place by the time DisableMarkerData
  // returns.
  EXPECT_FALSE(client.IsMarkerDataEnabled().Enabled);
  nextFrame();
  EXPECT_EQ(client.GetMarkerGlobalTranslation("Ann", "LFHD").Result, sdk::Result::DataKindNotEnabled);
  EXPECT_EQ(client.GetSegmentLocalTranslation("Ann", "Hips").Result, sdk::Result::Success);
  EXPECT_EQ(client.GetMarkerCount("Ann").Count, 2u);  // names whatever the kinds

  // The server decides: segments only, whatever the client asks for.
  server.forceDataKinds(protocol::DataKind::Segments);
  // Here the client made no request, so the change arrives at some later moment and has to be
  // waited for.
  ASSERT_TRUE(eventually([&] { return !client.IsUnlabeledMarkerDataEnabled().Enabled; }));
  // Success does not mean that the kind is granted. The request is remembered, but
  // IsMarkerDataEnabled reports what the server allows.
  ASSERT_EQ(client.EnableMarkerData().Result, sdk::Result::Success);
  EXPECT_FALSE(client.IsMarkerDataEnabled().Enabled);
  EXPECT_TRUE(client.IsSegmentDataEnabled().Enabled);
  nextFrame();
  EXPECT_EQ(client.GetUnlabeledMarkerCount().Result, sdk::Result::DataKindNotEnabled);

  server.forceDataKinds(std::nullopt);
  // Lifting the restriction is enough: the request made while it was in force now takes effect
  // without being repeated.
  ASSERT_TRUE(eventually([&] { return client.IsMarkerDataEnabled().Enabled; }));

  // Wishes outlive a connection.
  ASSERT_EQ(client.DisableSegmentData().Result, sdk::Result::Success);
  client.Disconnect();
  ASSERT_EQ(client.Connect(address(server).c_str()).Result, sdk::Result::Success);
  EXPECT_FALSE(client.IsSegmentDataEnabled().Enabled);
  EXPECT_TRUE(client.IsMarkerDataEnabled().Enabled);
}

TEST_F(ClientTest, FollowsStructureChangesWhileConnected) {
  auto& scene = server.scene();
  scene.addSubject({"Bob", {{"Hips", ""}}, {"M1"}});
  ASSERT_TRUE(scene.removeSubject("Ann"));
  // This leaves two subjects with the same empty name, which is allowed. They can be told apart by
  // index, not by name.
  ASSERT_TRUE(scene.renameSubject("Eve", ""));
  scene.setSegmentPose("Bob", "Hips", {5, 5, 5}, {});
  nextFrame();
  ASSERT_EQ(client.GetSubjectCount().Count, 3u);
  // Removing Ann moves the others up by one and Bob stands at the end, so a subject's index can
  // change while connected.
  EXPECT_TRUE(client.GetSubjectName(0).Name.empty());
  EXPECT_TRUE(client.GetSubjectName(1).Name.empty());
  EXPECT_EQ(std::string(client.GetSubjectName(2).Name), "Bob");
  EXPECT_EQ(client.GetSegmentCount("Ann").Result, sdk::Result::InvalidSubjectName);
  expectTranslation(client.GetSegmentLocalTranslation("Bob", "Hips"), 5, 5, 5);

  // A scene without subjects is still a valid structure, and its frame becomes current like any
  // other.
  scene.setSubjects({});
  nextFrame();
  EXPECT_EQ(client.GetSubjectCount().Count, 0u);
}

TEST_F(ClientTest, LosesTheServerAndConnectsAgain) {
  nextFrame();
  const auto before = std::chrono::steady_clock::now();
  server.stop();
  // The wait is longer than the limit checked next, so a somewhat late loss is reported as a
  // missed limit instead of ending the test here.
  ASSERT_TRUE(eventually([&] { return !client.IsConnected().Connected; }, 1500ms));
  EXPECT_LT(std::chrono::steady_clock::now() - before, 1200ms);
  EXPECT_EQ(client.GetFrame().Result, sdk::Result::NotConnected);
  EXPECT_EQ(client.GetSegmentLocalTranslation("Ann", "Hips").Result, sdk::Result::NotConnected);
  EXPECT_FALSE(client.GetLastErrorText().Name.empty());

  ASSERT_TRUE(server.start().ok());
  // The address is built anew because a restart on port 0 may give a different port.
  ASSERT_EQ(client.Connect(address(server).c_str()).Result, sdk::Result::Success);
  EXPECT_TRUE(client.IsSegmentDataEnabled().Enabled);
  nextFrame();
  // The scene outlives a stop and start of the server, so the subjects need not be set again.
  EXPECT_EQ(client.GetSubjectCount().Count, 3u);
}

TEST_F(ClientTest, CanBeDestroyedWhileStreaming) {
  server.setFrameRate(1000.0);
  for (int i = 0; i < 5; ++i) {
    auto other = std::make_unique<sdk::Client>();
    ASSERT_EQ(other->Connect(address(server).c_str()).Result, sdk::Result::Success);
    other->EnableSegmentData();
    // Nothing waits for these frames to arrive, so the client may be destroyed while it is still
    // receiving them.
    for (int f = 0; f < 3; ++f) server.sendFrame();
    // No Disconnect first: the destructor alone has to end the connection.
    other.reset();
  }
  // The fixture's own client is the one that remains. A destroyed client whose connection stayed
  // open would keep the count higher until the wait times out.
  EXPECT_TRUE(server.waitForClientCount(1, 2000ms));
}

}  // namespace
}  // namespace ravlo::test
