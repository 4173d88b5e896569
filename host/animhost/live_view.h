#pragma once
// animhost run --view: the browser view of the scene as the host evaluates
// it, with the device's state in the status bar. User-interface thread.
#include <memory>
#include <string>

#include "animhost/host.h"
#include "fbsdk/fbdevice.h"
#include "live_tap.h"
#include "view_options.h"
#include "view_server.h"

namespace animhost::cli {

class LiveView {
 public:
  LiveView() = default;
  LiveView(const LiveView&) = delete;
  LiveView& operator=(const LiveView&) = delete;
  ~LiveView() { Stop(); }

  // Starts serving and hands the evaluation the view's tap; false, with
  // error saying why, when it cannot serve. The host outlives the view.
  // The scene's up axis is the device's axis setting unless settings name one.
  bool Start(Host& host, ORSDK2015::FBDevice& device, const ViewSettings& settings, std::string& error);
  // Sends the device's state to the pages when it changed, and follows its
  // axis setting (at most ten times a second); call often.
  void Update(Host& host, ORSDK2015::FBDevice& device);
  // Takes the tap back from the evaluation and stops serving.
  void Stop();
  bool IsRunning() const { return mServer != nullptr; }

 private:
  Host* mHost = nullptr;
  std::unique_ptr<view::LiveTap> mTap;
  std::unique_ptr<view::ViewServer> mServer;
  bool mUpGiven = false;
  ORSDK2015::FBTime mNextStatus;
  std::string mLastStatus;
};

}  // namespace animhost::cli
