// The device I/O and evaluation loops, paced on the manual clock.
#include <thread>

#include "host_test_support.h"

namespace host_test {
namespace {

using Loops = HostFixture;

// Advances the clock in steps, polling the loops after each.
void Poll(animhost::Host& host, host::ManualClock& clock, FBTime step, int steps) {
  for (int i = 0; i < steps; ++i) {
    clock.Advance(step);
    host.PollLoops();
  }
}

TEST(LoopSchedule, RunsOnAGridAndDropsWhatWasMissed) {
  animhost::LoopSchedule schedule(FBTime(10));
  struct Step {
    kLongLong now;
    bool due;
  } steps[] = {{100, true},  {105, false}, {109, false},
               {110, true},  {110, false}, {135, true} /* 120 and 130 dropped */,
               {139, false}, {140, true}};
  for (const Step& step : steps) EXPECT_EQ(schedule.TakeDue(FBTime(step.now)), step.due) << step.now;
  EXPECT_EQ(schedule.GetNextDue(), FBTime(150));
  schedule.Restart();
  EXPECT_TRUE(schedule.TakeDue(FBTime(141)));
}

TEST_F(Loops, DeviceIOCallsOnlyLiveDevicesAtTheSetRate) {
  animhost::HostOptions options = Options();
  options.ioPeriod = kMillisecond * 2;
  animhost::Host& host = MakeHost(options);
  FBDevice& live = MakeDevice("live");
  FBDevice& idle = MakeDevice("idle");
  ASSERT_TRUE(host.DeviceOperation(live, kOpStart));

  host.PollLoops();                          // t = 0
  Poll(host, *clock, kMillisecond / 2, 40);  // to t = 20 ms
  EXPECT_EQ(host.GetIOTickCount(), 11);
  EXPECT_EQ(Read<int>(live, "IONotifyCount"), 11);
  EXPECT_EQ(Read<int>(idle, "IONotifyCount"), 0) << "an offline device is not called";
  EXPECT_EQ(Read<int>(live, "LastIOAction"), kIOStopModeRead);

  // A late loop runs once, not in a burst, and keeps its grid.
  Poll(host, *clock, kMillisecond * 9, 1);  // t = 29 ms
  EXPECT_EQ(Read<int>(live, "IONotifyCount"), 12);
  Poll(host, *clock, kMillisecond, 1);  // t = 30 ms
  EXPECT_EQ(Read<int>(live, "IONotifyCount"), 13);

  host.Play();
  Poll(host, *clock, kMillisecond * 2, 1);
  EXPECT_EQ(Read<int>(live, "LastIOAction"), kIOPlayModeRead);
  ASSERT_TRUE(host.DeviceOperation(live, kOpStop));
  Poll(host, *clock, kMillisecond * 2, 3);
  EXPECT_EQ(Read<int>(live, "IONotifyCount"), 14) << "a device that went offline is called no more";
  EXPECT_EQ(host.GetIOTickCount(), 17);
}

TEST_F(Loops, EvaluationRunsAtTheSceneRateForEveryDevice) {
  animhost::Host& host = TheHost();
  FBDevice& live = MakeDevice("live");
  FBDevice& idle = MakeDevice("idle");
  ASSERT_TRUE(host.DeviceOperation(live, kOpStart));
  host.PollLoops();
  Poll(host, *clock, kMillisecond, 1000);  // one second: 60 periods of 1/60 s
  EXPECT_EQ(host.GetEvaluationCount(), 61);
  EXPECT_EQ(Read<int>(live, "EvaluationCount"), 61);
  EXPECT_EQ(Read<int>(idle, "EvaluationCount"), 61) << "every device is evaluated, live or not";
  EXPECT_EQ(host.GetIOTickCount(), 1001);
}

TEST_F(Loops, SampleRateCountsAcknowledgedSamplesPerSecond) {
  animhost::Host& host = TheHost();
  FBDevice& every = MakeDevice("every tick");
  FBDevice& slower = MakeDevice("every 10 ms", 1, kMillisecond * 10);
  FBDevice& idle = MakeDevice("idle");
  ASSERT_TRUE(host.DeviceOperation(every, kOpStart));
  ASSERT_TRUE(host.DeviceOperation(slower, kOpStart));
  host.PollLoops();
  Poll(host, *clock, kMillisecond, 999);
  EXPECT_EQ(host.GetSampleRate(every), 0.0) << "no whole second yet";
  Poll(host, *clock, kMillisecond, 1);
  EXPECT_DOUBLE_EQ(host.GetSampleRate(every), 1000.0);
  EXPECT_DOUBLE_EQ(host.GetSampleRate(slower), 100.0);
  EXPECT_EQ(host.GetSampleRate(idle), 0.0);
  ASSERT_TRUE(host.DeviceOperation(every, kOpStop));
  Poll(host, *clock, kMillisecond, 1000);
  EXPECT_EQ(host.GetSampleRate(every), 0.0) << "a second without samples";
}

// Start may block for seconds while a device connects; it takes neither the
// scene lock nor the I/O lock, so evaluation and the other devices' I/O go on
// meanwhile, while the starting device itself gets no I/O notification.
TEST_F(Loops, DevicesKeepRunningWhileAnotherStarts) {
  animhost::Host& host = TheHost();
  FBDevice& running = MakeDevice("running");
  FBDevice& starting = MakeDevice("starting");
  ASSERT_TRUE(host.DeviceOperation(running, kOpStart));
  starting.Online = true;  // live already: started again
  Write(starting, "StartGate", true);
  std::thread userInterface([&] { EXPECT_TRUE(host.DeviceOperation(starting, kOpStart)); });
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!Read<bool>(starting, "StartWaiting") && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
  ASSERT_TRUE(Read<bool>(starting, "StartWaiting"));

  host.RunEvaluation();
  host.RunIOTick();
  EXPECT_EQ(Read<int>(running, "EvaluationCount"), 1);
  EXPECT_EQ(Read<int>(running, "SampleCount"), 1);
  EXPECT_EQ(Read<int>(starting, "IONotifyCount"), 0) << "no I/O while its own Start runs";
  EXPECT_TRUE(Read<bool>(starting, "StartWaiting")) << "still starting";

  Write(starting, "StartGate", false);
  userInterface.join();
  EXPECT_TRUE(starting.Online);
  host.RunIOTick();
  EXPECT_EQ(Read<int>(starting, "IONotifyCount"), 1);
  EXPECT_EQ(Read<int>(starting, "IOOverlapCount"), 0);
}

}  // namespace
}  // namespace host_test
