#pragma once
// The view's server: HTTP for the page, its scripts and data, and a WebSocket
// (/view/stream) on which a live view gets the structure, the status and one
// binary frame per evaluation pass. Boost.Beast on one thread of its own.
//
// Read-only: what a page sends on the WebSocket is read and dropped; only GET
// and HEAD are answered. Requests whose Host or Origin is not the address
// served get 403 (request_check.h). A page that reads slowly gets the newest
// frame when its last write is done, never a queue: each page has at most one
// write in flight and one frame waiting, which a newer one replaces.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "fbsdk/host/status.h"
#include "live_tap.h"

namespace animhost::view {

struct ViewResource {
  std::string contentType;
  std::string body;
};

struct ViewServerOptions {
  std::string address = "127.0.0.1";
  unsigned short port = 0;  // 0: a free one
  // What GET answers, by path ("/", "/view.js"...).
  std::map<std::string, ViewResource> resources;
  // Answers paths not in resources (false: 404). On the server's thread.
  std::function<bool(const std::string& path, ViewResource& resource)> dynamicResource;
  // The live passes, for /view/stream; null: no stream (a saved scene's view).
  LiveTap* tap = nullptr;
};

class ViewServer {
 public:
  explicit ViewServer(ViewServerOptions options);
  ViewServer(const ViewServer&) = delete;
  ViewServer& operator=(const ViewServer&) = delete;
  // Stops.
  ~ViewServer();

  // Listens and starts the thread; fails, saying why, when the address cannot
  // be listened on.
  ORSDK2015::host::Status Start();
  void Stop();
  unsigned short GetPort() const;
  // "http://ADDRESS:PORT/"; after Start.
  std::string GetUrl() const;
  // The status sent to every page, now and to pages that come later; any
  // thread. Pages get it only when it changed.
  void SetStatus(std::string json);
  // Pages watching the stream now; any thread.
  int GetWatcherCount() const;

  class Impl;

 private:
  std::unique_ptr<Impl> mImpl;
};

}  // namespace animhost::view
