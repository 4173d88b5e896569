// Settings and the configuration file: defaults written at the first Init,
// values read back through the setters, the device without a reader, the
// simulated rate.
#include <climits>
#include <string>

#include "device_test_support.h"

namespace device_test {
namespace {

// One setting of the configuration file: its key and the text it must hold after a first Init.
// Values are compared as text, so a flag has to read "0" or "1".
struct Key {
  const char* name;
  const char* defaultValue;
};
// The first test checks each entry's value, the second only that the key is there. That test skips
// names beginning with "Host", so a new key with that prefix would go unchecked in it.
constexpr Key kKeys[] = {
    {"HostAddress", "localhost"},
    {"HostPort", "801"},
    {"AxisMapping", "0"},
    {"StreamMarkers", "0"},
    {"StreamUnlabeledMarkers", "0"},
    {"UnlabeledMarkerCount", "100"},
    {"StreamBones", "0"},
    {"UseTimecode", "0"},
    {"StripCharacterNameFromObjectName", "0"},
    {"AutoReconnect", "1"},
};

using DeviceSettings = DeviceTest;

TEST_F(DeviceSettings, FirstInitWritesEveryKeyWithItsDefault) {
  MakeDevice();
  ASSERT_TRUE(Operate(kOpInit));
  for (const Key& key : kKeys) {
    const auto value = Setting(key.name);
    ASSERT_NE(value, nullptr) << key.name;
    EXPECT_EQ(*value, key.defaultValue) << key.name;
  }
  // The device must agree with what was just written: the stored "0" of the three stream flags
  // reads as false.
  EXPECT_STREQ(device->GetNetworkAddress(), "localhost");
  EXPECT_STREQ(device->GetNetworkPort(), "801");
  EXPECT_FALSE(device->mStreamBones);
  EXPECT_FALSE(device->mStreamMarkers);
  EXPECT_FALSE(device->mStreamUnlabeledMarkers);
}

TEST_F(DeviceSettings, ARestoredDeviceKeepsItsAddressAndWritesTheOtherKeys) {
  MakeDevice();
  FBFbxObject record;
  record.FieldWriteC("NetworkAddress", "10.1.2.3");
  record.FieldWriteC("NetworkPort", "9000");
  // Restored before Init, so that Init finds an address already set and must not replace it with
  // localhost and 801.
  ASSERT_TRUE(device->FbxRetrieve(&record, kFbxObjectStoreData));
  ASSERT_TRUE(Operate(kOpInit));
  // A null Setting means the key is absent: an address that came from the scene record is not
  // copied into the file.
  EXPECT_EQ(Setting("HostAddress"), nullptr);
  EXPECT_EQ(Setting("HostPort"), nullptr);
  for (const Key& key : kKeys) {
    // rfind from position 0 can match only at the start of the name, so this is a prefix test; it
    // passes over HostAddress and HostPort.
    if (std::string(key.name).rfind("Host", 0) == 0) continue;
    EXPECT_NE(Setting(key.name), nullptr) << key.name;
  }
  EXPECT_STREQ(device->GetNetworkAddress(), "10.1.2.3");
  EXPECT_STREQ(device->GetNetworkPort(), "9000");
}

TEST_F(DeviceSettings, ConfigurationValuesAreReadAsNumbersAndWrittenBack) {
  struct Case {
    const char* key;
    const char* stored;
    const char* writtenBack;
  };
  // Numbers are read from the front of the text: "12abc" gives 12, "0x1" stops at the x and gives
  // 0, and text with no leading number, or none at all, gives 0. For a flag, anything but zero
  // becomes 1, so "2" and "-1" both come back as "1".
  const Case cases[] = {
      {"StreamBones", "2", "1"},
      {"StreamMarkers", "-1", "1"},
      {"StreamUnlabeledMarkers", "yes", "0"},
      {"UnlabeledMarkerCount", "12abc", "12"},
      {"UnlabeledMarkerCount", "  -3", "-3"},
      {"UnlabeledMarkerCount", "", "0"},
      // Neither wrapped to another number nor stored above what the reader
      // makes: the file holds the count in use.
      {"UnlabeledMarkerCount", "99999999999", "100000"},
      {"UnlabeledMarkerCount", "100001", "100000"},
      {"AxisMapping", "", "0"},
      // Neither Y-Up nor Z-Up: Y-Up, as the reader reads it.
      {"AxisMapping", "7", "0"},
      {"AxisMapping", "-1", "0"},
      {"AutoReconnect", "", "0"},
      {"AutoReconnect", "1", "1"},
      {"AxisMapping", "Z", "0"},
      {"AxisMapping", "1", "1"},
      {"UseTimecode", "7", "1"},
      {"StripCharacterNameFromObjectName", "0x1", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.stored);
    // The previous case's host goes before the file is replaced, so each case starts afresh from
    // the one key written below.
    host.reset();
    sdk_test::WriteText(folder.path() / "RavloOpticalDevice.txt",
                        std::string("[DataStream]\n") + c.key + "=" + c.stored + "\n");
    MakeDevice();
    ASSERT_TRUE(Operate(kOpInit));
    const auto value = Setting(c.key);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(*value, c.writtenBack);
  }
}

TEST_F(DeviceSettings, AnAxisMappingThatNamesNoneIsUsedAsYUpAndSaysSo) {
  sdk_test::WriteText(folder.path() / "RavloOpticalDevice.txt", "[DataStream]\nAxisMapping=7\n");
  MakeDevice();
  ASSERT_TRUE(Operate(kOpInit));
  EXPECT_EQ(device->mAxisMapping, AXIS_MAPPING_Y_UP);
  // The fallback has to reach the reader too, not just the device's own field.
  EXPECT_EQ(reader_test::AxisMappingInForce(Reader()).Up, RavloDataStreamSDK::CPP::Direction::PlusY);
  // The message quotes the 7 from the file, although the mapping in use is 0.
  EXPECT_EQ(device->Information.Get().AsStdString(), "AxisMapping 7 is neither 0 (Y-Up) nor 1 (Z-Up): Y-Up is used");
}

TEST_F(DeviceSettings, ConfigurationValuesReachTheDeviceAndTheReader) {
  // Every value but StreamMarkers differs from its default in kKeys, so a key that was ignored
  // would show up below as its default.
  sdk_test::WriteText(folder.path() / "RavloOpticalDevice.txt",
                      "[DataStream]\nHostAddress=mocap.local\nHostPort=8801\nAxisMapping=1\nStreamBones=1\n"
                      "StreamMarkers=0\nStreamUnlabeledMarkers=1\nUnlabeledMarkerCount=12\nUseTimecode=1\n"
                      "StripCharacterNameFromObjectName=1\n");
  MakeDevice();
  ASSERT_TRUE(Operate(kOpInit));
  EXPECT_STREQ(device->GetNetworkAddress(), "mocap.local");
  EXPECT_STREQ(device->GetNetworkPort(), "8801");
  EXPECT_EQ(device->mAxisMapping, AXIS_MAPPING_Z_UP);
  EXPECT_TRUE(device->mStreamBones);
  EXPECT_FALSE(device->mStreamMarkers);
  EXPECT_TRUE(device->mStreamUnlabeledMarkers);
  EXPECT_STREQ(device->GetUnlabelledMarkerCount(), "12");
  EXPECT_TRUE(device->mUseTimecode);
  EXPECT_TRUE(Reader().IsUsingTimecode());
  EXPECT_TRUE(device->mStripCharacterName);
}

TEST_F(DeviceSettings, EverySetterWritesAtOnce) {
  MakeDevice();
  // Init is not run in this test, so whatever the file holds afterwards was written by the setters
  // themselves.
  device->SetNetworkAddress("192.168.0.9");
  device->SetNetworkPort("802");
  device->SetAxisMapping(static_cast<AxisMapping>(7));  // no mapping: Y-Up
  // A negative count is kept as it is, just as when it is read from the file; only the upper end
  // is limited there.
  device->SetUnlabeledMarkerCount(-3);
  device->EnableUseTimecode(true);
  device->EnableStrippingCharFromObject(true);
  device->EnableBoneStreaming(true);
  device->EnableMarkerStreaming(false);
  device->EnableUnlabeledMarkerStreaming(true);
  device->EnableAutoReconnect(false);
  const std::pair<const char*, const char*> expected[] = {
      {"HostAddress", "192.168.0.9"}, {"HostPort", "802"},    {"AxisMapping", "0"},
      {"UnlabeledMarkerCount", "-3"}, {"UseTimecode", "1"},   {"StripCharacterNameFromObjectName", "1"},
      {"StreamBones", "1"},           {"StreamMarkers", "0"}, {"StreamUnlabeledMarkers", "1"},
      {"AutoReconnect", "0"},
  };
  for (const auto& [key, value] : expected) {
    const auto stored = Setting(key);
    ASSERT_NE(stored, nullptr) << key;
    EXPECT_EQ(*stored, value) << key;
  }
  EXPECT_STREQ(device->GetUnlabelledMarkerCount(), "-3");
  // The reader holds the count as a number, while the device's getter returns it as text.
  EXPECT_EQ(Reader().mUnlabeledMarkerCount, -3);
  // Pausing has no key among those expected above; it is checked on the device and the reader
  // instead.
  device->PauseDevice(true);
  EXPECT_TRUE(device->mStreamPaused);
  EXPECT_TRUE(Reader().IsDevicePaused());
}

TEST_F(DeviceSettings, WithoutAReaderOnlyTheStripSettingChanges) {
  MakeDevice();
  // From here on the setters have no reader to pass a value to. Apart from the strip setting, they
  // must leave both the file and the device's fields alone.
  Access::DropReader(*device);
  device->SetNetworkAddress("10.0.0.1");
  device->SetUnlabeledMarkerCount(5);
  device->EnableBoneStreaming(false);
  device->PauseDevice(true);
  device->EnableStrippingCharFromObject(true);
  EXPECT_EQ(Setting("HostAddress"), nullptr);
  EXPECT_EQ(Setting("UnlabeledMarkerCount"), nullptr);
  EXPECT_EQ(Setting("StreamBones"), nullptr);
  // Bone streaming is on before any Init, so the ignored call with false leaves it true.
  EXPECT_TRUE(device->mStreamBones);
  EXPECT_FALSE(device->mStreamPaused);
  ASSERT_NE(Setting("StripCharacterNameFromObjectName"), nullptr);
  EXPECT_EQ(*Setting("StripCharacterNameFromObjectName"), "1");
  EXPECT_TRUE(device->mStripCharacterName);
  // With no reader the getters return empty text, not null, and the rate option falls back to 60.
  EXPECT_STREQ(device->GetNetworkAddress(), "");
  EXPECT_STREQ(device->GetNetworkPort(), "");
  EXPECT_STREQ(device->GetUnlabelledMarkerCount(), "");
  EXPECT_EQ(device->GetDeviceFPSOption(), SIMULATE_FPS_60);
}

TEST_F(DeviceSettings, SimulatedRateOptions) {
  MakeDevice();
  struct Case {
    double rate;
    SimulateFPS option;
  };
  // A rate that matches no option, such as 90, is shown as 60. 30.9 still counts as 30, so a
  // fraction does not stop a match.
  for (const Case c : {Case{30.0, SIMULATE_FPS_30}, Case{60.0, SIMULATE_FPS_60}, Case{120.0, SIMULATE_FPS_120},
                       Case{90.0, SIMULATE_FPS_60}, Case{30.9, SIMULATE_FPS_30}}) {
    Reader().SetSimulateFPS(c.rate);
    EXPECT_EQ(device->GetDeviceFPSOption(), c.option) << c.rate;
  }
  device->SetDeviceFPSOption(SIMULATE_FPS_120);
  EXPECT_EQ(Reader().GetSimulateFPS(), 120.0);
  // Neither 3 nor -1 is an option: both calls are ignored and the rate stays at 120.
  device->SetDeviceFPSOption(static_cast<SimulateFPS>(3));
  device->SetDeviceFPSOption(static_cast<SimulateFPS>(-1));
  EXPECT_EQ(Reader().GetSimulateFPS(), 120.0);
  // Init sets the rate back to 60, so a rate chosen before it is lost; kKeys has no entry that
  // would keep it.
  ASSERT_TRUE(Operate(kOpInit));
  EXPECT_EQ(Reader().GetSimulateFPS(), 60.0);
}

}  // namespace
}  // namespace device_test
