#pragma once
// The browser view's options, the same for animhost run --view and animhost
// view: the port, the address listened on (loopback unless the user says
// otherwise, with a warning) and the scene's up axis when the device's own
// setting is not to be used; and the server made
// from them with the page's files.
#include <CLI/CLI.hpp>
#include <memory>
#include <string>

#include "console.h"
#include "view_server.h"

namespace animhost::cli {

inline constexpr unsigned short kDefaultViewPort = 8780;

struct ViewSettings {
  bool wanted = false;
  unsigned short port = kDefaultViewPort;  // 0: a free one
  std::string address = "127.0.0.1";
  char up = 'y';
  bool upGiven = false;  // the user chose up; else the device's axis setting, when it has one
};

// The options' texts until ReadViewSettings reads them.
struct ViewOptionTexts {
  bool inRun = false;  // animhost run: --view [PORT], --view-bind, --view-up; else --port, --bind, --up
  std::string port;
  std::string up;
};

void AddViewOptions(CLI::App& app, ViewSettings& settings, ViewOptionTexts& texts);
// After parsing. False, with error saying which option is wrong, for a port
// or axis that cannot be used.
bool ReadViewSettings(const CLI::App& app, const ViewOptionTexts& texts, ViewSettings& settings, std::string& error);

// Loads the page's files and starts the server; on failure, error says why.
// Prints the warning for an address other than loopback, then the URL.
std::unique_ptr<view::ViewServer> StartViewServer(const ViewSettings& settings, view::ViewServerOptions options,
                                                  std::string& error);

}  // namespace animhost::cli
