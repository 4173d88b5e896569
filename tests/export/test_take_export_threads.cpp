// Exports on the user-interface thread while the loops run on theirs and a
// device streams (meant for ThreadSanitizer as much as for the checks).
#include <chrono>
#include <thread>

#include "animhost/take_export.h"
#include "export_test_support.h"
#include "host_test_support.h"

namespace host_test {
namespace {

using TakeExportThreads = HostFixture;

TEST_F(TakeExportThreads, ExportsWholeSamplesWhileTheDeviceStreamsAndRefusesWhileItRecords) {
  animhost::HostOptions options = Options();
  options.runtime.clock = nullptr;  // real time
  options.sceneRateHz = 500.0;
  animhost::Host& host = MakeHost(options);
  FBDevice& device = MakeDevice("recorded", 1);
  ASSERT_TRUE(host.DeviceOperation(device, kOpStart));
  device.RecordMode = true;
  BindRoot(device, "Studio:Actor");
  host.StartLoops();

  animhost::TakeExportRequest request;
  request.take = host.GetRuntime().GetCurrentTake()->Name.Get().AsStdString();
  request.rootModel = "Studio:Actor";
  request.frameRate = 100.0;
  std::string text;
  host.Record();
  host.Play();
  ASSERT_TRUE(WaitFor([&] { return Read<int>(device, "KeyCount") > 200; }));
  const host::Status recording = animhost::WriteTakeBvh(host.GetRuntime(), request, text);
  EXPECT_FALSE(recording);
  EXPECT_NE(recording.message().find("the host is recording into take \"Take 001\""), std::string::npos)
      << recording.message();
  host.Stop();

  host.Play();  // the device goes on sampling, evaluation on moving the model
  std::string first;
  for (int round = 0; round < 20; ++round) {
    animhost::TakeExportReport report;
    const host::Status written = animhost::WriteTakeBvh(host.GetRuntime(), request, text, &report);
    ASSERT_TRUE(written) << written.message();
    if (round == 0) first = text;
    ASSERT_EQ(text, first);
    const std::vector<std::string> lines = export_test::Lines(text);
    ASSERT_GE(lines.size(), static_cast<std::size_t>(report.frames));
    // Sample k of the test device: translation (k, 0, k / 2), rotation (0, 0, k).
    for (std::size_t row = lines.size() - report.frames; row < lines.size(); ++row) {
      const std::vector<double> values = export_test::Numbers(lines[row]);
      ASSERT_EQ(values.size(), 6u) << lines[row];
      ASSERT_EQ(values[3], values[0]) << lines[row];
      ASSERT_EQ(values[2], values[0] * 0.5) << lines[row];
    }
  }
  host.Stop();
  host.StopLoops();
}

}  // namespace
}  // namespace host_test
