/*
 * Runs a polling loop that either tries to connect or follows the stream, and prints a line when
 * the state changes or a window of reception ends. Figures gather in the current window, and
 * closing the window adds them to the run's totals, from which the summary and the exit code come.
 * A window must therefore be closed before its connection is given up or the run is summed up.
 * Waiting is done in short sleeps, so that the stop flag and the deadline are looked at often.
 */
#include "stream_monitor.h"

#include <thread>

#include "ravlo/cli/display_text.h"
#include "stream_listing.h"

namespace ravlo::probe {

namespace sdk = RavloDataStreamSDK::CPP;
using namespace std::chrono_literals;

namespace {

constexpr auto kWindow = 1s;             // one status line per window while receiving
constexpr auto kNoData = 1s;             // this long without a new frame is "no data"
constexpr auto kRetry = 1s;              // between attempts to connect
constexpr auto kRepeatSame = 10s;        // the same failure is said again after this long
constexpr auto kPoll = 500us;            // how often the current frame is looked at
constexpr double kForeverSeconds = 1e9;  // longer than any run: until stopped

double SecondsOf(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

// The stop flag is kept by reference and the output as a plain pointer, so both must outlive the
// monitor, which does not close the output.
StreamMonitor::StreamMonitor(MonitorOptions options, std::FILE* out, const std::atomic<bool>& stop)
    : mOptions(std::move(options)), mOut(out), mStop(stop) {
  // Wished for before connecting, so that the Hello asks for them and the
  // first frame already carries them.
  mClient.EnableSegmentData();
  mClient.EnableMarkerData();
  mClient.EnableUnlabeledMarkerData();
  // With X forward and Y up in a right-handed frame, left is minus Z; that is the middle
  // direction.
  if (mOptions.yUp) mClient.SetAxisMapping(sdk::Direction::PlusX, sdk::Direction::MinusZ, sdk::Direction::PlusY);
}

int StreamMonitor::Run() {
  mStart = Clock::now();
  // Infinity and huge values get no deadline, because casting them to the clock's integer ticks
  // could overflow.
  if (mOptions.seconds && *mOptions.seconds < kForeverSeconds)
    mDeadline = mStart + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(*mOptions.seconds));
  while (!mStop.load() && !TimeUp()) {
    if (mConnected)
      Follow();
    else
      Connect();
  }
  // A run that ends while connected has not passed through Lost(), so its open window and dropped
  // frames are added here. After a loss they are already in the totals, and the test keeps them
  // from being added twice.
  if (mConnected) {
    CloseWindow();
    mDropped += mConnectionDropped;
  }
  Summarise();
  mClient.Disconnect();
  // The latency count goes up once per new frame, so it also tells whether any frame arrived.
  return mTotalLatencyCount > 0 ? 0 : 1;
}

void StreamMonitor::Connect() {
  if (mClient.Connect(mOptions.address.c_str()).Result != sdk::Result::Success) {
    const std::string error =
        WithReason("cannot connect to " + mOptions.address, mClient.GetLastErrorText().Name.c_str());
    const Clock::time_point now = Clock::now();
    // A new reason is printed at once, a repeated one only after ten seconds, although attempts go
    // on about every second.
    if (error != mLastConnectError || now - mLastConnectErrorSaid >= kRepeatSame) {
      Print(error + "; trying again every second");
      mLastConnectError = error;
      mLastConnectErrorSaid = now;
    }
    // The result can be ignored, since Run() checks the same stop conditions next.
    WaitFor(kRetry);
    return;
  }
  mConnected = true;
  ++mConnects;
  mListed = false;
  mNoDataSaid = false;
  mFrameNumber = 0;
  mConnectionDropped = 0;
  // The silence is timed from the moment of connecting, so a server that sends nothing is reported
  // a second later.
  mConnectedAt = mLastNewFrame = Clock::now();
  // Forgetting the old error lets the same failure be printed at once after a later loss.
  mLastConnectError.clear();
  Print(
      Formatted("connected to %s, server rate %.1f Hz", mOptions.address.c_str(), mClient.GetFrameRate().FrameRateHz));
}

void StreamMonitor::Follow() {
  if (!mClient.IsConnected().Connected) return Lost();
  std::this_thread::sleep_for(kPoll);
  const Clock::time_point now = Clock::now();
  if (mClient.GetFrame().Result == sdk::Result::Success) {
    const std::uint64_t number = mClient.GetFrameNumber().FrameNumber;
    // The same frame can be seen on many polls; only a changed number counts as a new one.
    if (number != mFrameNumber) {
      // The first frame, or the first after a reported silence, starts a fresh window, so that the
      // silence enters neither the rate nor the longest gap.
      if (mFrameNumber == 0 || mNoDataSaid) {
        mWindowStart = now;
        mWindowFirstFrame = number;
      } else {
        // Steps in the number are counted, not polls: seeing 100, 101 and 103 adds 1 and then 2. A
        // number that goes back adds nothing, as the unsigned difference would wrap.
        if (number > mFrameNumber) mFramesStreamed += number - mFrameNumber;
        mLongestGap = std::max(mLongestGap, now - mLastNewFrame);
      }
      mFrameNumber = number;
      mLastNewFrame = now;
      mNoDataSaid = false;
      const double latency = mClient.GetLatency().Seconds;
      mLatencySum += latency;
      mLatencyMax = std::max(mLatencyMax, latency);
      ++mLatencyCount;
      mConnectionDropped = mClient.GetDroppedFrameCount().DroppedFrames;
      if (!mListed) FirstFrame();
    }
  }
  if (now - mLastNewFrame >= kNoData) {
    if (!mNoDataSaid) {
      // The window is closed at the last new frame, so the silence does not count as receiving
      // time. The flag then keeps later polls from repeating the message.
      CloseWindow();
      Print(mFrameNumber == 0 ? "connected, no data" : "connected, no data for a second");
      mNoDataSaid = true;
    }
    return;
  }
  // The window start belongs to this connection only once a first frame has set it, hence the test
  // of the frame number.
  if (mFrameNumber != 0 && !mNoDataSaid && now - mWindowStart >= kWindow) Report();
}

void StreamMonitor::FirstFrame() {
  // A frame made before the server took this client's kinds may lack them; wait for one that has them.
  const bool unlabelledMissing = mClient.IsUnlabeledMarkerDataEnabled().Enabled &&
                                 mClient.GetUnlabeledMarkerCount().Result == sdk::Result::DataKindNotEnabled;
  // Returning leaves mListed false, so the next new frame tries again. One second after
  // connecting, the list is printed with whatever is there.
  if (unlabelledMissing && Clock::now() - mConnectedAt < kNoData) return;
  mListed = true;
  // The unlabelled count is printed but not stored, so a change in it alone is not reported as
  // changed subjects.
  mSubjects = DescribeSubjects(mClient);
  Print(mSubjects + Formatted("  unlabelled markers: %u", mClient.GetUnlabeledMarkerCount().Count));
}

void StreamMonitor::Report() {
  // Time runs to the last new frame, not to now, so it matches the frame numbers: from 1000 to
  // 1100 in 1.0 s is 100 Hz.
  const double window = SecondsOf(mLastNewFrame - mWindowStart);
  const double rate = window > 0.0 ? static_cast<double>(mFrameNumber - mWindowFirstFrame) / window : 0.0;
  const sdk::TimecodeResult tc = mClient.GetTimecode();
  // The dropped count covers the whole connection, while the rate, gap and latencies cover only
  // this window.
  Print(Formatted(
      "receiving %.1f Hz  frame %llu  timecode %02u:%02u:%02u:%02u (%s)  dropped %llu  longest gap %.1f ms  "
      "latency avg %.3f ms max %.3f ms",
      rate, static_cast<unsigned long long>(mFrameNumber), tc.Hours, tc.Minutes, tc.Seconds, tc.Frames,
      TimecodeStandardName(tc.Standard), static_cast<unsigned long long>(mClient.GetDroppedFrameCount().DroppedFrames),
      SecondsOf(mLongestGap) * 1e3, mLatencyCount ? mLatencySum / static_cast<double>(mLatencyCount) * 1e3 : 0.0,
      mLatencyMax * 1e3));
  if (mListed) {
    const std::string subjects = DescribeSubjects(mClient);
    if (subjects != mSubjects) {
      // The listing's last newline is cut off because Print() adds one.
      Print("subjects changed:\n" + subjects.substr(0, subjects.size() - 1));
      mSubjects = subjects;
    }
  }
  if (mOptions.valuesOf) {
    const std::string values = ListValues(mClient, *mOptions.valuesOf, mOptions.yUp);
    Print(values.substr(0, values.size() - 1));
  }
  // This comes last because it clears the figures printed above.
  CloseWindow();
}

// Adds the window to the run's totals and starts the next one at the last new frame, so
// consecutive windows leave no time or frames out between them. Closing again with no new frame
// adds nothing.
void StreamMonitor::CloseWindow() {
  // Without a new frame the window start may date from an earlier connection, and the difference
  // would count the time between as receiving.
  if (mLatencyCount > 0) mReceivingSeconds += SecondsOf(mLastNewFrame - mWindowStart);
  mTotalLatencySum += mLatencySum;
  mTotalLatencyMax = std::max(mTotalLatencyMax, mLatencyMax);
  mTotalLatencyCount += mLatencyCount;
  mTotalLongestGap = std::max(mTotalLongestGap, mLongestGap);
  mLongestGap = {};
  mLatencySum = mLatencyMax = 0.0;
  mLatencyCount = 0;
  mWindowStart = mLastNewFrame;
  mWindowFirstFrame = mFrameNumber;
}

void StreamMonitor::Lost() {
  // Closing comes first, so that the figures gathered since the last report reach the totals.
  CloseWindow();
  mConnected = false;
  ++mLosses;
  // The client forgets the count with the connection: the last one seen stands.
  mDropped += mConnectionDropped;
  Print(WithReason("connection lost", mClient.GetLastErrorText().Name.c_str()) + "; reconnecting");
}

void StreamMonitor::Summarise() {
  const double elapsed = SecondsOf(Clock::now() - mStart);
  if (mConnects == 0) {
    Print(Formatted("summary: %.1f s; never connected to %s", elapsed, mOptions.address.c_str()));
  } else if (mTotalLatencyCount == 0) {
    Print(
        Formatted("summary: %.1f s; connected %d time(s), lost %d, but no frame arrived", elapsed, mConnects, mLosses));
  } else {
    // The rate divides by receiving time, not by the length of the run: 500 frames in 5 s of
    // reception during a 20 s run give 100 Hz, not 25.
    Print(
        Formatted("summary: %.1f s; connected %d time(s), lost %d; %llu frames streamed (%.1f Hz while receiving), "
                  "%llu dropped, longest gap %.1f ms; latency avg %.3f ms, max %.3f ms",
                  elapsed, mConnects, mLosses, static_cast<unsigned long long>(mFramesStreamed),
                  mReceivingSeconds > 0.0 ? static_cast<double>(mFramesStreamed) / mReceivingSeconds : 0.0,
                  static_cast<unsigned long long>(mDropped), SecondsOf(mTotalLongestGap) * 1e3,
                  mTotalLatencySum / static_cast<double>(mTotalLatencyCount) * 1e3, mTotalLatencyMax * 1e3));
  }
}

// Sleeps in slices of 20 ms, so a stop or the deadline ends the wait early; it then returns false.
bool StreamMonitor::WaitFor(std::chrono::milliseconds duration) {
  const Clock::time_point until = Clock::now() + duration;
  while (Clock::now() < until) {
    if (mStop.load() || TimeUp()) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

bool StreamMonitor::TimeUp() const { return mDeadline && Clock::now() >= *mDeadline; }

void StreamMonitor::Print(const std::string& text) {
  // What the server sent (names, reasons) reaches the terminal only as text.
  std::fprintf(mOut, "%s\n", cli::displayLines(text).c_str());
  // Flushing after each message shows it at once even when the output is a pipe or a file.
  std::fflush(mOut);
}

}  // namespace ravlo::probe
