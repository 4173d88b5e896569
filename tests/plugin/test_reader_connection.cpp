// Key names, the reader's settings, connecting with the stored wishes, the
// axis mapping, disconnecting and the pause flag.
#include "reader_test_support.h"

namespace reader_test {
namespace {

// Drives a reader through connecting, disconnecting and connecting again, and checks that what it
// was asked for reaches the client. The reader holds its wishes itself, so they can be set with or
// without a connection, and ConnectToHost pushes them even when the connection already stands.
// IsReadyToRead compares the kinds the client streams with those wishes, so a kind that is off by
// request does not block reading. Key naming is tested on its own, without a server.
class ReaderConnection : public ReaderTest {};

TEST(ReaderKeyNames, PrefixTheSubjectOnceAndCarryItUnlessStripped) {
  struct Case {
    const char* object;
    const char* subject;
    const char* unstripped;
    const char* stripped;
  };
  // "Ann:LFHD" of Bob splits after its last colon into "Ann:" and "LFHD"; unstripped it becomes
  // "Bob:" + "Ann:" + "Bob_" + "LFHD". A leading "Bob:" is not added a second time, but it must
  // match with its colon, so "Bobby:" counts as a foreign prefix. Empty names still yield a key.
  const Case cases[] = {
      {"Hips", "Bob", "Bob:Bob_Hips", "Bob:Hips"},
      {"Bob:Hips", "Bob", "Bob:Bob_Hips", "Bob:Hips"},
      {"Ann:LFHD", "Bob", "Bob:Ann:Bob_LFHD", "Bob:Ann:LFHD"},
      {"", "Bob", "Bob:Bob_", "Bob:"},
      {"Bob:Arm:Hand", "Bob", "Bob:Arm:Bob_Hand", "Bob:Arm:Hand"},  // prefix up to the last ":"
      {"Bobby:Hips", "Bob", "Bob:Bobby:Bob_Hips", "Bob:Bobby:Hips"},
      {"Hips", "", ":_Hips", ":Hips"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ConstructObjetKeyName(c.object, c.subject, false), c.unstripped) << c.object << " of " << c.subject;
    EXPECT_EQ(ConstructObjetKeyName(c.object, c.subject, true), c.stripped) << c.object << " of " << c.subject;
  }
}

TEST_F(ReaderConnection, StartsWithTheDefaultsAndReadsNothingUnconnected) {
  EXPECT_EQ(RavloDataReader::DEFAULT_HOST_NAME, "localhost");
  EXPECT_EQ(RavloDataReader::DEFAULT_PORT_NUM, "801");
  EXPECT_EQ(reader.GetHostAddress(), "localhost");
  EXPECT_EQ(reader.GetHostPort(), "801");
  EXPECT_EQ(reader.GetSimulateFPS(), 60.0);
  EXPECT_FALSE(reader.IsUsingTimecode());
  EXPECT_FALSE(reader.IsDevicePaused());
  EXPECT_EQ(reader.mUnlabeledMarkerCount, 100);
  EXPECT_EQ(reader.CopyTimecode().GetFrameRate(), ORSDK2015::FBTimeCode::NTSC_DROP);
  EXPECT_FALSE(RavloDataReaderTestAccess::HasConnected(reader));

  // Without a connection each of these calls returns false instead of failing harder, and the
  // rebuild leaves the maps empty, without even the unlabelled slots.
  EXPECT_FALSE(reader.IsConnected());
  EXPECT_FALSE(reader.IsReadyToRead());
  EXPECT_FALSE(reader.GetFrame());
  EXPECT_FALSE(reader.UpdateOpticalData(FBTime()));
  EXPECT_FALSE(reader.RebuildOpticalModelHierachy(false));
  EXPECT_FALSE(reader.DisconnectFromHost());
  EXPECT_TRUE(reader.mSkeletonData.empty());
  EXPECT_TRUE(reader.mUnlabeledMarkerData.empty());

  reader.SetSimulateFPS(120.0);
  reader.EnableUsingTimecode(true);
  // A null address is stored as an empty string; it does not bring back the default.
  reader.SetHostAddress(nullptr);
  EXPECT_EQ(reader.GetSimulateFPS(), 120.0);
  EXPECT_TRUE(reader.IsUsingTimecode());
  EXPECT_EQ(reader.GetHostAddress(), "");
}

TEST_F(ReaderConnection, ConnectingPushesTheStoredWishesAndTheYUpMapping) {
  ASSERT_TRUE(server.start().ok());
  PointAtServer();
  // Wishes made before connecting are stored, whatever the client makes of them.
  EXPECT_TRUE(reader.EnableBoneStreaming(false));
  EXPECT_FALSE(reader.IsBoneStreaming());
  reader.SetAxisMapping(AXIS_MAPPING_Z_UP);

  ASSERT_TRUE(reader.ConnectToHost(2));
  EXPECT_TRUE(RavloDataReaderTestAccess::HasConnected(reader));
  EXPECT_TRUE(reader.IsConnected());
  EXPECT_FALSE(reader.IsBoneStreaming());
  EXPECT_TRUE(reader.IsMarkerStreaming());
  EXPECT_TRUE(reader.IsUnlabeledMarkerStreaming());
  EXPECT_TRUE(reader.IsRavloDeviceDataStreaming());
  // Ready although segments are off, because the client's kinds equal the wishes.
  EXPECT_TRUE(reader.IsReadyToRead());
  ASSERT_TRUE(server.waitForClientCount(1, 2000ms));
  // The server's own view: Segments is missing from the acknowledged kinds, so the wish went over
  // the wire and is not just echoed by the reader.
  const auto stats = server.clientStats();
  ASSERT_EQ(stats.size(), 1u);
  EXPECT_EQ(stats[0].acknowledgedKinds, ravlo::protocol::DataKind::Markers | ravlo::protocol::DataKind::Unlabeled |
                                            ravlo::protocol::DataKind::Device);

  // Connecting leaves Y-Up in force whatever was asked before.
  const auto axes = AxisMappingInForce(reader);
  EXPECT_EQ(axes.Forward, sdk::Direction::PlusX);
  EXPECT_EQ(axes.Left, sdk::Direction::MinusZ);
  EXPECT_EQ(axes.Up, sdk::Direction::PlusY);
}

TEST_F(ReaderConnection, AxisMappingIsYUpForZeroAndZUpForAnyOtherValue) {
  ASSERT_TRUE(Connect());
  struct Case {
    int mapping;
    sdk::Direction::Enum left;
    sdk::Direction::Enum up;
  };
  // Left follows from the other two axes as up cross forward: Y x X = -Z and Z x X = +Y. The zeros
  // in between put Y-Up back, so each non-zero value has to make the change itself.
  const Case cases[] = {
      {0, sdk::Direction::MinusZ, sdk::Direction::PlusY}, {1, sdk::Direction::PlusY, sdk::Direction::PlusZ},
      {0, sdk::Direction::MinusZ, sdk::Direction::PlusY}, {7, sdk::Direction::PlusY, sdk::Direction::PlusZ},
      {0, sdk::Direction::MinusZ, sdk::Direction::PlusY}, {-1, sdk::Direction::PlusY, sdk::Direction::PlusZ},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(reader.SetAxisMapping(static_cast<AxisMapping>(c.mapping)));
    const auto axes = AxisMappingInForce(reader);
    EXPECT_EQ(axes.Forward, sdk::Direction::PlusX) << c.mapping;
    EXPECT_EQ(axes.Left, c.left) << c.mapping;
    EXPECT_EQ(axes.Up, c.up) << c.mapping;
  }
}

TEST_F(ReaderConnection, ConnectingWhenConnectedMakesNoAttemptButPushesTheWishesAgain) {
  ASSERT_TRUE(Connect());
  // An attempt would now wait an hour before looking again.
  RavloDataReaderTestAccess::SetConnectRetryPeriod(reader, std::chrono::hours(1));
  // Switches segments off behind the reader's back: the wish still says on, so client and wishes
  // differ until the next ConnectToHost.
  RavloDataReaderTestAccess::WithClient(reader, [](sdk::Client& client) { return client.DisableSegmentData(); });
  EXPECT_FALSE(reader.IsReadyToRead());

  EXPECT_TRUE(reader.ConnectToHost(5));
  EXPECT_TRUE(reader.IsBoneStreaming());
  EXPECT_TRUE(reader.IsReadyToRead());
  EXPECT_EQ(server.clientCount(), 1u);
}

TEST_F(ReaderConnection, DisconnectsAndConnectsAgainWithTheWishesOfTheMeantime) {
  ASSERT_TRUE(Connect());
  EXPECT_TRUE(reader.EnableMarkerDataStreaming(false));
  EXPECT_FALSE(reader.IsMarkerStreaming());
  EXPECT_TRUE(reader.IsReadyToRead());

  EXPECT_TRUE(reader.DisconnectFromHost());
  EXPECT_FALSE(reader.IsConnected());
  EXPECT_FALSE(reader.IsReadyToRead());
  EXPECT_FALSE(reader.DisconnectFromHost());
  // HasConnected remembers that a connection was once made; IsConnected tells whether one stands
  // now.
  EXPECT_TRUE(RavloDataReaderTestAccess::HasConnected(reader));

  // With no connection these calls only store the wish, and still return true. The next connect
  // must use them and not the marker setting that was in force before the disconnect.
  EXPECT_TRUE(reader.EnableMarkerDataStreaming(true));
  EXPECT_TRUE(reader.EnableUnlabeledMarkerDataStreaming(false));
  ASSERT_TRUE(reader.ConnectToHost(2));
  EXPECT_TRUE(reader.IsMarkerStreaming());
  EXPECT_FALSE(reader.IsUnlabeledMarkerStreaming());
  EXPECT_TRUE(reader.IsReadyToRead());
}

TEST_F(ReaderConnection, AcceptsStreamModeZeroOnlyAndSwitchesDeviceData) {
  ASSERT_TRUE(Connect());
  EXPECT_TRUE(reader.SetStreamMode(DATA_STREAM_MODE_SERVER_PUSH));
  EXPECT_FALSE(reader.SetStreamMode(static_cast<DataStreamMode>(1)));
  EXPECT_TRUE(reader.EnableRavloDeviceDataStreaming(false));
  EXPECT_FALSE(reader.IsRavloDeviceDataStreaming());
  EXPECT_TRUE(reader.IsReadyToRead());  // device data is not one of the wishes
}

}  // namespace
}  // namespace reader_test
