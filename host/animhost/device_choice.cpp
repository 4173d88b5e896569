/*
 * Finds the device a command works on, either by having the host make a new one from a palette
 * entry or by searching the devices the scene already holds; both paths report failure as null
 * with error filled in.
 */
#include "device_choice.h"

#include <vector>

#include "fbsdk/host/registry.h"

using namespace ORSDK2015;

namespace animhost::cli {
namespace {

std::string QuotedEntry(const std::string& text) { return "\"" + text + "\""; }

std::string DeviceEntries() {
  std::string listed;
  for (const auto& entry : host::GetRegistryEntries()) {
    if (entry.group != host::kGroupDevices) continue;
    listed += (listed.empty() ? "" : ", ") + QuotedEntry(entry.entry);
  }
  return listed.empty() ? "none" : listed;
}

}  // namespace

FBDevice* ChooseDevice(Host& host, const std::string& entry, const std::string& name, const std::string& sceneText,
                       std::string& error) {
  if (!entry.empty()) {
    FBDevice* device = nullptr;
    if (const auto made = host.CreateDevice(entry, name.c_str(), device); !made) {
      error = "cannot create a device from palette entry " + QuotedEntry(entry) + ": " + made.message() +
              "; the plug-ins offer: " + DeviceEntries();
      return nullptr;
    }
    return device;
  }
  const std::vector<FBDevice*> devices = host.GetDevices();
  for (FBDevice* device : devices) {
    // An empty name accepts the first device, and of several devices with the same name the first
    // in the host's order wins.
    if (name.empty() || device->Name.Get() == name.c_str()) return device;
  }
  // With an empty name and at least one device the loop has already returned, so the second
  // message always has a name to quote.
  error = devices.empty() ? "the scene " + sceneText + " holds no device (--device ENTRY makes one)"
                          : "the scene " + sceneText + " holds no device named " + QuotedEntry(name);
  return nullptr;
}

}  // namespace animhost::cli
