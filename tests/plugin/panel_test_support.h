#pragma once
// The optical device with its settings panel shown, in a fresh host against
// the real server (device_test_support.h), and what a user does on the panel
// through the toolkit's input helpers, under the host's panel locks.
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <mutex>
#include <string>

#include "RavloMobuOpticalUI.h"
#include "animhost/panel_drawing.h"
#include "device_test_support.h"
#include "fbsdk/host/panel_input.h"
#include "fbsdk/host/panel_view.h"

namespace device_test {

// Registers the panel as the plug-in's module does when it loads.
inline void RegisterLayoutClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    RavloDeviceOpticalLayout::TypeInfo = FBPlug::mGlobalTypeInfo++;
    FBModuleRavloDeviceOpticalLayout();
  });
}

// Counts the writes of one file in a folder: each setting that the device
// writes replaces the file once (written aside, then renamed into place).
class FileWrites {
 public:
  FileWrites(const std::filesystem::path& folder, std::string fileName)
      : mFileName(std::move(fileName)), mFd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    EXPECT_GE(mFd, 0) << "inotify: " << errno;
    if (mFd >= 0) {
      EXPECT_GE(inotify_add_watch(mFd, folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE), 0);
    }
  }
  FileWrites(const FileWrites&) = delete;
  FileWrites& operator=(const FileWrites&) = delete;
  ~FileWrites() {
    if (mFd >= 0) close(mFd);
  }
  // The writes since the last call.
  int Take() {
    int writes = 0;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      const ssize_t got = read(mFd, buffer, sizeof buffer);
      if (got <= 0) return writes;
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->len > 0 && mFileName == event->name) ++writes;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }

 private:
  std::string mFileName;
  int mFd;
};

class PanelTest : public DeviceTest {
 protected:
  PanelTest() { RegisterLayoutClass(); }

  // A fresh device after Init (its configuration loaded), not yet shown.
  RavloSimpleDeviceOptical& MakeInitialisedDevice() {
    MakeDevice();
    EXPECT_TRUE(Operate(kOpInit));
    return *device;
  }
  void ShowPanel() {
    FBDeviceLayout* panel = nullptr;
    const host::Status shown = TheHost().ShowPanel(*device, panel);
    ASSERT_TRUE(shown) << shown.message();
    ASSERT_TRUE(panel->Is(RavloDeviceOpticalLayout::TypeInfo));
  }
  host::PanelView View() {
    host::PanelView view;
    const host::Status read = animhost::ViewDevicePanel(TheHost(), *device, view);
    EXPECT_TRUE(read) << read.message();
    return view;
  }
  // The region by its name alone (every region name of this panel is unique).
  host::PanelRegionView Region(const std::string& name) {
    const host::PanelView view = View();
    for (const auto& region : view.regions) {
      if (region.name == name) return region;
    }
    ADD_FAILURE() << "no region " << name;
    return {};
  }

  template <class Control>
  host::Status Use(const std::string& name, const std::function<host::Status(Control&)>& input) {
    return TheHost().UsePanel(*device, [&](FBDeviceLayout& panel) {
      FBVisualComponent* control = nullptr;
      if (host::Status found = host::FindPanelControl(panel, name, control); !found) return found;
      return input(static_cast<Control&>(*control));
    });
  }
  host::Status Click(const std::string& name) {
    return Use<FBButton>(name, [](FBButton& button) { return host::ClickButton(button); });
  }
  host::Status Type(const std::string& name, const std::string& text) {
    return Use<FBEdit>(name, [&](FBEdit& edit) { return host::CommitEditText(edit, text); });
  }
  host::Status Select(const std::string& name, int index) {
    return Use<FBList>(name, [&](FBList& list) { return host::SelectListItem(list, index); });
  }
  host::Status Tab(const std::string& name, int index) {
    return Use<FBTabPanel>(name, [&](FBTabPanel& tabs) { return host::SelectTab(tabs, index); });
  }

  std::string SettingText(const char* key) {
    const auto value = Setting(key);
    return value ? *value : "(absent)";
  }
};

}  // namespace device_test
