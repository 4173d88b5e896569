// Start and Reset without a server to reach: the reader spends its whole
// connect budget, about five seconds of real time each.
#include <string>
#include <vector>

#include "device_test_support.h"

namespace device_test {
namespace {

class DeviceConnectBudget : public DeviceTest {
 protected:
  // The server is up during the set-up, and each test stops it afterwards, so the device has a
  // real address at which nothing answers.
  void SetUp() override { ASSERT_TRUE(ReadyToStart({Subject("Bob")})); }
  std::vector<std::string> ProgressTexts() {
    std::vector<std::string> texts;
    for (const host::ProgressRecord& record : Runtime().GetProgressLog())
      if (record.kind == host::ProgressRecord::Kind::kText) texts.push_back(record.text);
    return texts;
  }
};

TEST_F(DeviceConnectBudget, StartWithoutAServerSaysSoAndStillAppliesTheSettings) {
  device->SetUnlabeledMarkerCount(12);
  device->EnableUseTimecode(true);
  server.stop();
  // The reader is set to differ from the device on purpose: the checks at the end can pass only if
  // the failed Start applied the device's settings.
  Reader().SetAxisMapping(AXIS_MAPPING_Y_UP);
  Reader().mUnlabeledMarkerCount = 0;
  EXPECT_FALSE(Operate(kOpStart));
  EXPECT_EQ(device->Information.Get(), "Cannot connect to server.");
  EXPECT_EQ(device->Status.Get(), "Initialized");
  EXPECT_FALSE(device->Online);
  std::vector<std::string> expected = {"Connecting to device"};
  for (int attempt = 1; attempt <= 5; ++attempt)
    expected.push_back("Connecting to 127.0.0.1:" + std::to_string(server.port()) + ", attempt " +
                       std::to_string(attempt) + " of 5");
  expected.push_back("Requesting information from server...");
  // The log also holds texts from Init, so only its tail is compared: 1 + 5 + 1 = 7 texts. The
  // size check comes first because the iterator arithmetic needs that many.
  const std::vector<std::string> texts = ProgressTexts();
  ASSERT_GE(texts.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(texts.end() - static_cast<std::ptrdiff_t>(expected.size()), texts.end()),
            expected);
  EXPECT_EQ(Reader().mUnlabeledMarkerCount, 12);
  EXPECT_TRUE(Reader().IsUsingTimecode());
  EXPECT_EQ(reader_test::AxisMappingInForce(Reader()).Up, RavloDataStreamSDK::CPP::Direction::PlusZ);
}

// The stop half succeeds and the start half fails, which leaves the status at the text Reset
// itself set.
TEST_F(DeviceConnectBudget, ResetAfterTheServerHasGone) {
  ASSERT_TRUE(Start());
  server.stop();
  EXPECT_FALSE(Operate(kOpReset));
  EXPECT_EQ(device->Status.Get(), "Resetting");
  EXPECT_EQ(device->Information.Get(), "Cannot connect to server.");
  EXPECT_FALSE(device->Online);
}

}  // namespace
}  // namespace device_test
