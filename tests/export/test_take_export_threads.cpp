// An export on the user-interface thread while the loops run on theirs and a
// device records into the take (meant for ThreadSanitizer as much as for the
// checks).
#include <chrono>

#include "animhost/take_export.h"
#include "export_test_support.h"
#include "host_test_support.h"

namespace host_test {
namespace {

using TakeExportThreads = HostFixture;

TEST_F(TakeExportThreads, ExportsWholeSamplesWhileTheDeviceRecords) {
  animhost::HostOptions options = Options();
  options.runtime.clock = nullptr;  // real time
  options.sceneRateHz = 500.0;
  animhost::Host& host = MakeHost(options);
  FBDevice& device = MakeDevice("recorded", 1);
  ASSERT_TRUE(host.DeviceOperation(device, kOpStart));
  device.RecordMode = true;
  BindRoot(device, "Studio:Actor");
  host.StartLoops();
  host.Record();
  host.Play();

  animhost::TakeExportRequest request;
  request.take = host.GetRuntime().GetCurrentTake()->Name.Get().AsStdString();
  request.rootModel = "Studio:Actor";
  request.frameRate = 100.0;
  long long frames = 0;
  int exports = 0;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (Read<int>(device, "KeyCount") < 400 && std::chrono::steady_clock::now() < limit) {
    std::string text;
    animhost::TakeExportReport report;
    const host::Status status = animhost::WriteTakeBvh(host.GetRuntime(), request, text, &report);
    if (!status) {
      ASSERT_EQ(frames, 0) << status.message();
      ASSERT_NE(status.message().find("has no keys"), std::string::npos) << status.message();
      continue;
    }
    ++exports;
    ASSERT_GE(report.frames, frames);
    frames = report.frames;
    const std::vector<std::string> lines = export_test::Lines(text);
    ASSERT_GE(lines.size(), static_cast<std::size_t>(frames));
    // Sample k of the test device: translation (k, 0, k / 2), rotation (0, 0, k).
    for (std::size_t row = lines.size() - frames; row < lines.size(); ++row) {
      const std::vector<double> values = export_test::Numbers(lines[row]);
      ASSERT_EQ(values.size(), 6u) << lines[row];
      EXPECT_EQ(values[3], values[0]) << lines[row];
      EXPECT_EQ(values[2], values[0] * 0.5) << lines[row];
    }
  }
  host.Stop();
  host.StopLoops();
  EXPECT_GE(Read<int>(device, "KeyCount"), 400);
  EXPECT_GT(exports, 0);
}

}  // namespace
}  // namespace host_test
