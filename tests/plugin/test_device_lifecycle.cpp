// The device operations: Init, Start with each of its failures, Stop, Reset,
// Done, and the texts and progress they show.
#include <set>
#include <string>
#include <vector>

#include "device_test_support.h"

namespace device_test {
namespace {

using host::ProgressRecord;

// The captions and texts of the progress displays opened since `from`, as
// "caption|text|text..." per display.
std::vector<std::string> ProgressSince(host::Runtime& runtime, std::size_t from) {
  // Joins each display's caption and texts in log order, so a caption "Optical device" and one
  // text "Stopping data stream..." become "Optical device|Stopping data stream...". Each record
  // goes to the display opened last.
  std::vector<std::string> displays;
  const std::vector<ProgressRecord> log = runtime.GetProgressLog();
  for (std::size_t i = from; i < log.size(); ++i) {
    const ProgressRecord& record = log[i];
    if (record.kind == ProgressRecord::Kind::kOpened) displays.emplace_back();
    // Records before the first opening belong to a display from before the starting point.
    // Skipping them also keeps back() from being called on an empty vector.
    if (displays.empty()) continue;
    if (record.kind == ProgressRecord::Kind::kCaption || record.kind == ProgressRecord::Kind::kText) {
      if (!displays.back().empty()) displays.back() += "|";
      displays.back() += record.text;
    }
  }
  return displays;
}

// Every test begins with a device ready to start against a server with one subject. A test that
// looks at progress notes the log's length first, because Init has already written to it.
class DeviceLifecycle : public DeviceTest {
 protected:
  void SetUp() override { ASSERT_TRUE(ReadyToStart({Subject("Bob")})); }
  std::string Status() const { return device->Status.Get().AsStdString(); }
  std::string Information() const { return device->Information.Get().AsStdString(); }
};

TEST_F(DeviceLifecycle, InitShowsItsTextsAndMakesTheRootTemplate) {
  EXPECT_EQ(Status(), "Initialized");
  EXPECT_EQ(Information(), "Version: 1.0.0");
  EXPECT_EQ(device->HardwareVersionInfo.Get(), "Ravlo Stream Plugin");
  // One 120th of a second, set by Init before any server has been asked for its rate.
  EXPECT_EQ(device->SamplingPeriod.Get().Get(), FBTime::kTicksPerSecond / 120);
  EXPECT_EQ(ProgressSince(Runtime(), 0), std::vector<std::string>{"Ravlo Optical device|Initializing device..."});
  ASSERT_EQ(device->ModelTemplate.GetCount(), 1);
  FBModelTemplate* root = device->ModelTemplate[0];
  EXPECT_EQ(root, device->mRootTemplate);
  EXPECT_EQ(Access::RootTemplateIndex(*device), 0);
  EXPECT_EQ(root->Prefix.Get(), "Ravlo");
  EXPECT_EQ(root->Name.Get(), "Optical");
  EXPECT_EQ(root->GetTemplateStyle(), kFBModelTemplateRoot);
  EXPECT_EQ(root->Children.GetCount(), 0);
  EXPECT_FALSE(device->mModelBound);
  EXPECT_FALSE(device->Online);
}

TEST_F(DeviceLifecycle, StartConnectsAndAsksForABinding) {
  const std::size_t before = Runtime().GetProgressLog().size();
  ASSERT_TRUE(Start());
  EXPECT_EQ(Information(), "Started");
  EXPECT_EQ(Status(), "Please perform model binding");
  EXPECT_TRUE(device->Online);
  EXPECT_TRUE(device->mStreamStarted);
  EXPECT_TRUE(Reader().IsConnected());
  EXPECT_EQ(ProgressSince(Runtime(), before),
            std::vector<std::string>{
                "Ravlo Stream Device|Connecting to device|Connecting to 127.0.0.1:" + std::to_string(server.port()) +
                ", attempt 1 of 5|Requesting information from server...|Starting data stream..."});
  // The configuration is in force again after connecting, Z-Up included.
  const auto mapping = reader_test::AxisMappingInForce(Reader());
  EXPECT_EQ(mapping.Forward, RavloDataStreamSDK::CPP::Direction::PlusX);
  EXPECT_EQ(mapping.Up, RavloDataStreamSDK::CPP::Direction::PlusZ);
  // Timecode is off by default, so starting registers no reference time.
  EXPECT_TRUE(Runtime().GetReferenceTimes().empty());
}

// Stopping keeps the binding, so the second Start does not ask for one again and shows a single
// space as its status.
TEST_F(DeviceLifecycle, StartWithABoundModelClearsTheStatusAndNamesTheBindingRoot) {
  ASSERT_TRUE(Start());
  FBModel& model = BindNewModel();
  EXPECT_EQ(Status(), "Model bound, good to go.");
  ASSERT_TRUE(Operate(kOpStop));
  ASSERT_TRUE(Start());
  EXPECT_EQ(Status(), " ");
  EXPECT_EQ(device->ModelBindingRoot.Get(), &model);
}

// Every case runs the same steps up to Start and then breaks one thing. The information text tells
// the failures apart; the status stays at the text Init gave it.
TEST_F(DeviceLifecycle, EachFailedStartShowsWhyAndKeepsTheStatus) {
  // Whatever the step, the device stays offline and holds no connection.
  struct Case {
    const char* name;
    const char* information;
  };
  const Case cases[] = {
      {"no reader", "Cannot access data reader."},
      {"kinds the server will not send", "Cannot read from server."},
      {"no frame", "Could not put device in streaming mode"},
      {"no timecode", "Stream does not contain time code"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host.reset();
    // The server outlives the host from case to case, so data kinds forced by an earlier case have
    // to be released here.
    server.forceDataKinds(std::nullopt);
    MakeDevice();
    ASSERT_TRUE(Operate(kOpInit));
    PointAtServer();
    const std::string name = c.name;
    bool started = false;
    if (name == "no reader") {
      Access::DropReader(*device);
      started = static_cast<bool>(Start());
    } else if (name == "kinds the server will not send") {
      // Limits the server to segments, so it will not send all the kinds the device asks for.
      server.forceDataKinds(ravlo::protocol::DataKind::Segments);
      started = static_cast<bool>(Start());
    } else if (name == "no frame") {
      // The operation is run directly and this case sends no frame, so streaming cannot begin. The
      // short retry period keeps the waits between tries brief.
      RavloDataReaderTestAccess::SetConnectRetryPeriod(Reader(), 1ms);
      started = Operate(kOpStart);
    } else {
      device->EnableUseTimecode(true);
      // Unlike the data kinds, the timecode is not restored at the top of the loop. This case is
      // the last in the table, so no other one sees the change.
      server.scene().setTimecode(server::TimecodeStandard::None);
      started = static_cast<bool>(Start());
    }
    EXPECT_FALSE(started);
    EXPECT_EQ(Information(), c.information);
    EXPECT_EQ(Status(), "Initialized");
    EXPECT_FALSE(device->Online.Get());
    // The first case has dropped the reader, so there is none to ask.
    if (Access::Reader(*device)) {
      EXPECT_FALSE(Reader().IsConnected());
    }
    EXPECT_FALSE(device->mStreamStarted);
    EXPECT_TRUE(Runtime().GetReferenceTimes().empty());
  }
}

// Start registers the reference time, and the first frame pulled gives it a value; sending the
// frame is not enough. Stop removes the entry and sets the index back to -1.
TEST_F(DeviceLifecycle, TimecodeStampsTheReferenceTimeUntilStop) {
  device->EnableUseTimecode(true);
  server.scene().setTimecode(server::TimecodeStandard::Pal, {10, 0, 0, 0, server::TimecodeStandard::Pal}, false);
  ASSERT_TRUE(Start());
  ASSERT_TRUE(SendFrame());
  std::vector<host::ReferenceTimeEntry> entries = Runtime().GetReferenceTimes();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "RavloOpticalTimecode");
  EXPECT_EQ(entries[0].index, Access::ReferenceTimeIndex(*device));
  EXPECT_FALSE(entries[0].timeSet);

  ASSERT_EQ(PullFrames(), 1);
  entries = Runtime().GetReferenceTimes();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_TRUE(entries[0].timeSet);
  // A timecode of 10:00:00:00 is 10 * 3600 = 36,000 seconds, expressed in ticks.
  EXPECT_EQ(entries[0].referenceTime, FBTime(10 * 3600 * FBTime::kTicksPerSecond));
  // The system time comes from the test's own clock, so it can be compared exactly.
  EXPECT_EQ(entries[0].systemTime, clock->Now());

  ASSERT_TRUE(Operate(kOpStop));
  EXPECT_TRUE(Runtime().GetReferenceTimes().empty());
  EXPECT_EQ(Access::ReferenceTimeIndex(*device), -1);
}

// The reference time is registered by Start alone, so a frame pulled after the switch finds none
// to stamp.
TEST_F(DeviceLifecycle, TurningTimecodeOnWhileStreamingWaitsForTheNextStart) {
  ASSERT_TRUE(Start());
  device->EnableUseTimecode(true);
  ASSERT_TRUE(SendFrame());
  ASSERT_EQ(PullFrames(), 1);
  EXPECT_TRUE(Runtime().GetReferenceTimes().empty());
}

TEST_F(DeviceLifecycle, StopDisconnectsAndReportsADisconnectThatFails) {
  ASSERT_TRUE(Start());
  const std::size_t before = Runtime().GetProgressLog().size();
  ASSERT_TRUE(Operate(kOpStop));
  EXPECT_FALSE(device->Online);
  EXPECT_FALSE(Reader().IsConnected());
  EXPECT_EQ(ProgressSince(Runtime(), before), std::vector<std::string>{"Optical device|Stopping data stream..."});
  // Nothing left to disconnect: the client refuses.
  EXPECT_FALSE(Operate(kOpStop));
  EXPECT_EQ(Information(), "Could not stop streaming");
  EXPECT_TRUE(device->mStreamStarted);
}

// Init on an initialised device starts from nothing: one root, the old
// templates and nodes gone, and the new nodes numbered after the old ones.
TEST_F(DeviceLifecycle, ASecondInitTakesTheOldTreeDown) {
  ASSERT_TRUE(Start());
  ASSERT_TRUE(SendFrame());
  BindNewModel("Mocap");
  std::set<int> ids;
  // The ids are copied out now because the second Init deletes these nodes.
  for (const auto& [key, node] : Access::BoneTranslationNodes(*device)) ids.insert(node->UserId);
  // With no ids collected, the comparison at the end would pass without testing anything; the
  // check for new nodes further down is there for the same reason.
  ASSERT_FALSE(ids.empty());

  ASSERT_TRUE(Operate(kOpInit));
  EXPECT_EQ(device->ModelTemplate.GetCount(), 1);
  EXPECT_EQ(Access::RootTemplateIndex(*device), 0);
  EXPECT_TRUE(device->mSubjectTemplates.empty());
  EXPECT_TRUE(Access::BoneTemplates(*device).empty());
  EXPECT_EQ(OutputNodeCount(*device), 0);
  EXPECT_FALSE(device->Online);

  ASSERT_TRUE(Start());
  ASSERT_TRUE(SendFrame());
  BindNewModel("Mocap 2");
  ASSERT_FALSE(Access::BoneTranslationNodes(*device).empty());
  // The node numbering goes on across Init, so no id of the old tree may turn up among the new
  // nodes.
  for (const auto& [key, node] : Access::BoneTranslationNodes(*device)) {
    EXPECT_EQ(ids.count(node->UserId), 0u) << key << " has an old node's id";
  }
}

TEST_F(DeviceLifecycle, ResetIsStopThenStart) {
  ASSERT_TRUE(Start());
  // Reset ends by starting the stream, and a start without a frame fails, so frames have to keep
  // coming while the operation runs. The pump lives until the end of the test.
  FramePump pump(server);
  ASSERT_TRUE(Operate(kOpReset));
  EXPECT_EQ(Status(), "Please perform model binding");
  EXPECT_EQ(Information(), "Started");
  EXPECT_TRUE(device->Online);
}

TEST_F(DeviceLifecycle, OtherOperationsAreTheBase) {
  ASSERT_TRUE(Start());
  // Both operations report false and leave the status and the live flag exactly as Start set them.
  for (int operation : {2, 6}) {
    EXPECT_FALSE(Operate(static_cast<kDeviceOperations>(operation))) << operation;
    EXPECT_EQ(Status(), "Please perform model binding");
    EXPECT_TRUE(device->Online);
  }
}

// Done is called without a Stop before it, so it has to close the connection itself as well as
// take down templates, nodes and models.
TEST_F(DeviceLifecycle, DoneDisconnectsAndDeletesTheTreeAndTheModelsMadeUnderTheBindingRoot) {
  ASSERT_TRUE(Start());
  ASSERT_TRUE(SendFrame());
  FBModel& root = BindNewModel();
  // Makes sure the binding did put models below the root; otherwise the empty scene at the end
  // would show little.
  ASSERT_GT(root.Children.GetCount(), 0);
  const std::size_t before = Runtime().GetProgressLog().size();
  ASSERT_TRUE(Operate(kOpDone));
  EXPECT_EQ(Status(), "Shutting down");
  EXPECT_FALSE(device->Online);
  EXPECT_FALSE(Reader().IsConnected());
  EXPECT_EQ(ProgressSince(Runtime(), before), std::vector<std::string>{"Ravlo Optical device|Shutting down device..."});
  EXPECT_EQ(device->ModelTemplate.GetCount(), 0);
  EXPECT_EQ(device->mRootTemplate, nullptr);
  EXPECT_TRUE(device->mSubjectTemplates.empty());
  EXPECT_TRUE(Access::BoneTranslationNodes(*device).empty());
  EXPECT_EQ(OutputNodeCount(*device), 0);
  // The root model goes too, not just the models below it, because binding put it on the device's
  // clean-up list.
  EXPECT_TRUE(SceneModels(Runtime().GetScene()).empty());
}

}  // namespace
}  // namespace device_test
