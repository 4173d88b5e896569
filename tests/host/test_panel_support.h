#pragma once
// The test device's panel (test_device/host_test_layout.cpp) in a host on a
// manual clock, and short ways to act on it and read it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "animhost/panel_drawing.h"
#include "animhost/ui_action.h"
#include "fbsdk/host/panel_view.h"
#include "host_test_support.h"

namespace host_test {

class PanelFixture : public HostFixture {
 protected:
  // A test device with its panel shown.
  FBDevice& MakeDeviceWithPanel(const char* name) {
    FBDevice& device = MakeDevice(name);
    FBDeviceLayout* panel = nullptr;
    const host::Status shown = TheHost().ShowPanel(device, panel);
    EXPECT_TRUE(shown) << shown.message();
    return device;
  }
  host::PanelView View(FBDevice& device) {
    host::PanelView view;
    const host::Status read = animhost::ViewDevicePanel(TheHost(), device, view);
    EXPECT_TRUE(read) << read.message();
    return view;
  }
  // Parses and applies a UI action such as "0s:click:ButtonOnline".
  host::Status Act(FBDevice& device, const char* text) {
    animhost::UIAction action;
    if (host::Status parsed = animhost::ParseUIAction(text, action); !parsed) return parsed;
    return animhost::ApplyUIAction(TheHost(), device, action);
  }
  static const host::PanelRegionView& Region(const host::PanelView& view, const std::string& path) {
    for (const auto& region : view.regions) {
      if (region.path == path) return region;
    }
    ADD_FAILURE() << "no region " << path;
    static const host::PanelRegionView none;
    return none;
  }
  // What the test device's panels logged so far in this process.
  static std::string PanelLog() {
    void* library = dlopen(HOST_TEST_DEVICE_PATH, RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(library, nullptr);
    auto* log =
        library ? reinterpret_cast<std::size_t (*)(char*, std::size_t)>(dlsym(library, "HostTestPanelLog")) : nullptr;
    EXPECT_NE(log, nullptr);
    std::string text;
    // Until it fits: the log may grow between the calls.
    for (std::size_t length = log ? log(nullptr, 0) : 0; log;) {
      text.resize(length);
      const std::size_t now = log(text.data(), length + 1);
      if (now == length) break;
      length = now;
    }
    if (library) dlclose(library);
    return text;
  }
};

}  // namespace host_test
