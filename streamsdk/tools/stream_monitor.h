#pragma once
// The probe's status monitor: it keeps trying to reach the server and says
// where it stands ("cannot connect", "connected, no data", "receiving N Hz"),
// reconnects after a loss, notices when the subjects change, and sums up
// when it stops. The rate comes from the server's frame numbers, not from how
// often the probe looks; the longest gap between two new frames shows a
// stall that frame numbers alone would hide.

#include <RavloDataStreamSDK/Client.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace ravlo::probe {

struct MonitorOptions {
  std::string address;                  // host:port
  std::optional<double> seconds;        // nothing: until stopped
  std::optional<std::string> valuesOf;  // a subject whose values are shown once a second
  bool yUp = false;                     // report in the Y-up frame
};

class StreamMonitor {
 public:
  using Clock = std::chrono::steady_clock;

  // Lines go to `out`; `stop` ends the run early (a signal sets it).
  StreamMonitor(MonitorOptions options, std::FILE* out, const std::atomic<bool>& stop);
  // Runs until stopped or the time is up; returns 0 when frames arrived, 1 when none did.
  int Run();

 private:
  void Connect();
  void Follow();
  void FirstFrame();
  void Report();
  void Lost();
  void CloseWindow();
  void Summarise();
  bool WaitFor(std::chrono::milliseconds duration);
  bool TimeUp() const;
  void Print(const std::string& text);

  RavloDataStreamSDK::CPP::Client mClient;
  MonitorOptions mOptions;
  std::FILE* mOut;
  const std::atomic<bool>& mStop;
  Clock::time_point mStart;
  std::optional<Clock::time_point> mDeadline;

  // This connection.
  bool mConnected = false;
  bool mListed = false;
  Clock::time_point mConnectedAt;
  Clock::time_point mLastNewFrame;
  std::uint64_t mFrameNumber = 0;        // of the current frame; 0 before the first
  std::uint64_t mConnectionDropped = 0;  // as the client last counted them
  std::string mSubjects;                 // as last listed
  bool mNoDataSaid = false;

  // The current one-second window.
  Clock::time_point mWindowStart;
  std::uint64_t mWindowFirstFrame = 0;
  double mLatencySum = 0.0, mLatencyMax = 0.0;
  std::uint64_t mLatencyCount = 0;
  Clock::duration mLongestGap{};  // between two new frames

  // The whole run.
  std::string mLastConnectError;
  Clock::time_point mLastConnectErrorSaid;
  int mConnects = 0, mLosses = 0;
  std::uint64_t mFramesStreamed = 0;  // frame numbers that went by while connected
  std::uint64_t mDropped = 0;         // of connections that ended
  double mReceivingSeconds = 0.0;
  double mTotalLatencySum = 0.0, mTotalLatencyMax = 0.0;
  Clock::duration mTotalLongestGap{};
  std::uint64_t mTotalLatencyCount = 0;
};

}  // namespace ravlo::probe
