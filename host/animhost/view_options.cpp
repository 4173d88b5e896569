/*
 * Takes the browser view from command line to running server in three calls, made in this order:
 * AddViewOptions before parsing, ReadViewSettings after it, StartViewServer last. The parser
 * writes through references into the settings and texts, so both must stay alive and in place
 * until parsing ends. The address goes straight into the settings, while port and axis wait as
 * text until they are checked. inRun picks the option names in the first two calls and must not
 * change between them.
 */
#include "view_options.h"

#include <cstdio>

#include "view_assets.h"

namespace animhost::cli {
namespace {

bool IsLoopback(const std::string& address) {
  return address == "::1" || address == "localhost" || address.starts_with("127.");
}

const char* PortOption(const ViewOptionTexts& texts) { return texts.inRun ? "--view" : "--port"; }

}  // namespace

void AddViewOptions(CLI::App& app, ViewSettings& settings, ViewOptionTexts& texts) {
  const std::string ports = "default " + std::to_string(kDefaultViewPort) + "; 0: a free one";
  auto* port = app.add_option(PortOption(texts), texts.port,
                              texts.inRun ? "serve the browser view of the scene while running, on PORT (" + ports + ")"
                                          : "the view's port (" + ports + ")");
  port->type_name("PORT");
  // Lets --view stand without a number; the port text then stays empty and the default port holds.
  if (texts.inRun) port->expected(0, 1);
  app.add_option(texts.inRun ? "--view-bind" : "--bind", settings.address,
                 "the address the view listens on (default 127.0.0.1; any other lets other machines watch)")
      ->type_name("ADDRESS");
  app.add_option(texts.inRun ? "--view-up" : "--up", texts.up,
                 "the scene's up axis: y (Y-Up) or z (Z-Up); default: the device's axis setting, else y")
      ->type_name("AXIS");
}

// A false answer can leave settings partly updated: the port is stored before the address and axis
// are checked.
bool ReadViewSettings(const CLI::App& app, const ViewOptionTexts& texts, ViewSettings& settings, std::string& error) {
  // Counts the option because an empty port text cannot tell a bare --view from none.
  settings.wanted = !texts.inRun || app.count("--view") > 0;
  if (!texts.port.empty()) {
    char* end = nullptr;
    const unsigned long port = std::strtoul(texts.port.c_str(), &end, 10);
    // "80x" stops at the x and fails the end test. strtoul accepts a minus sign and wraps the
    // value, hence the separate sign test.
    if (*end != '\0' || texts.port[0] == '-' || port > 65535) {
      error = std::string(PortOption(texts)) + " " + texts.port + ": expected a port from 0 to 65535";
      return false;
    }
    settings.port = static_cast<unsigned short>(port);
  }
  if (settings.address.empty()) {
    error = std::string(texts.inRun ? "--view-bind" : "--bind") + ": the address is empty";
    return false;
  }
  if (!texts.up.empty()) {
    if (texts.up != "y" && texts.up != "Y" && texts.up != "z" && texts.up != "Z") {
      error = std::string(texts.inRun ? "--view-up " : "--up ") + texts.up + ": expected y or z";
      return false;
    }
    // Setting bit 0x20 lowers an ASCII letter: Z (0x5A) becomes z (0x7A).
    settings.up = static_cast<char>(texts.up[0] | 0x20);
    settings.upGiven = true;
  }
  return true;
}

std::unique_ptr<view::ViewServer> StartViewServer(const ViewSettings& settings, view::ViewServerOptions options,
                                                  std::string& error) {
  // Fills options.resources, so it must precede the move into the server.
  if (const auto loaded = view::LoadAssets(view::DefaultAssetFolder(), options.resources); !loaded) {
    error = loaded.message();
    return nullptr;
  }
  options.address = settings.address == "localhost" ? "127.0.0.1" : settings.address;
  options.port = settings.port;
  auto server = std::make_unique<view::ViewServer>(std::move(options));
  if (const auto started = server->Start(); !started) {
    error = started.message() + (settings.port ? " (choose another port with --view PORT, or 0 for a free one)" : "");
    return nullptr;
  }
  if (!IsLoopback(settings.address)) {
    std::printf(
        "warning: the view listens on %s: any machine that reaches it can watch the scene (it answers only "
        "requests that name that address)\n",
        settings.address.c_str());
  }
  std::printf("view: %s\n", server->GetUrl().c_str());
  // Piped output is buffered; flushing shows the URL while the process keeps running.
  std::fflush(stdout);
  return server;
}

}  // namespace animhost::cli
