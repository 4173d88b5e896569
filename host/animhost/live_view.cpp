/*
 * Connects the host's evaluation to a browser page. Start creates the tap, starts a server that
 * uses it and only then hands the tap to the host. Update, called over and over, gathers the
 * device's state into one JSON text and sends it when it differs from the last. Stop goes the
 * other way, so that the host lets go of the tap before it is destroyed.
 */
#include "live_view.h"

#include <cstdio>

#include "device_readouts.h"
#include "view_messages.h"

using namespace ORSDK2015;

namespace animhost::cli {
namespace {

constexpr FBTime kStatusPeriod = FBTime(FBTime::kTicksPerSecond / 10);

// What the connection looks like from the host: the device's own word when
// its status is about the connection ("Connection lost, reconnecting"), else
// its live flag and whether samples arrive.
std::string ConnectionText(const std::string& status, bool online, double sampleRate) {
  if (status.starts_with("Connection")) return status;
  if (!online) return "offline";
  return sampleRate > 0.0 ? "receiving" : "no data: connection lost?";
}

// Hours are not wrapped at 24. For example, 3723004 ms gives 1 hour, 62 % 60 = 2 minutes, 3723 %
// 60 = 3 seconds and 4 ms: "01:02:03.004".
std::string LocalTimeText(FBTime time) {
  const long long milliseconds = time.GetMilliSeconds();
  char text[48];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%03lld", milliseconds / 3600000, milliseconds / 60000 % 60,
                milliseconds / 1000 % 60, milliseconds % 1000);
  return text;
}

}  // namespace

bool LiveView::Start(Host& host, FBDevice& device, const ViewSettings& settings, std::string& error) {
  mUpGiven = settings.upGiven;
  // An axis named by the user wins; otherwise the device's own setting counts, and settings.up is
  // the fallback when the device gives none.
  mTap = std::make_unique<view::LiveTap>(mUpGiven ? settings.up : view::ReadUpAxis(device).value_or(settings.up));
  view::ViewServerOptions options;
  options.tap = mTap.get();
  options.resources["/view/info.json"] = view::ViewResource{"application/json", "{\"mode\":\"live\"}"};
  mServer = StartViewServer(settings, std::move(options), error);
  // The host has not seen the tap yet, so dropping it is all the undoing a failed start needs.
  if (!mServer) {
    mTap.reset();
    return false;
  }
  mHost = &host;
  host.SetEvaluationTap(mTap.get());
  return true;
}

void LiveView::Update(Host& host, FBDevice& device) {
  if (!mServer) return;
  const FBTime now = host.GetClock().Now();
  if (now < mNextStatus) return;
  // The next time counts from now and not from the time missed, so a late call is not followed by
  // a burst of updates.
  mNextStatus = now + kStatusPeriod;
  if (!mUpGiven) {
    if (const std::optional<char> up = view::ReadUpAxis(device)) mTap->SetUp(*up);
  }
  view::ViewStatus status;
  status.device = device.Name.Get().AsStdString();
  status.status = device.Status.Get().AsStdString();
  status.information = device.Information.Get().AsStdString();
  status.online = device.Online.Get();
  status.sampleRate = host.GetSampleRate(device);
  status.connection = ConnectionText(status.status, status.online, status.sampleRate);
  status.recording = host.IsRecording();
  if (FBTake* take = host.GetRuntime().GetCurrentTake()) status.take = take->Name.Get().AsStdString();
  status.framesMissing = view::ReadFramesMissing(device);
  const std::optional<std::string> timecode = view::ReadStreamTimecode(device);
  status.streamTimecode = timecode.has_value();
  status.timecode = timecode ? *timecode : LocalTimeText(host.GetLocalTime());
  std::string json = view::StatusJson(status);
  if (json == mLastStatus) return;
  // The copy is kept first because the next line moves the text away.
  mLastStatus = json;
  mServer->SetStatus(std::move(json));
}

void LiveView::Stop() {
  if (!mServer) return;
  mHost->SetEvaluationTap(nullptr);
  mServer->Stop();
  mServer.reset();
  mTap.reset();
}

}  // namespace animhost::cli
