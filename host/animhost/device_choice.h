#pragma once
// The device that a command works on: a new one from its palette entry, or
// one of the scene that the command opened.
#include <string>

#include "animhost/host.h"
#include "fbsdk/fbdevice.h"

namespace animhost::cli {

// With an entry, a new device of that name from it; otherwise the scene's
// (sceneText names it in messages) device of that name, or its first one
// when name is empty. Null, with error saying why and what there is instead.
ORSDK2015::FBDevice* ChooseDevice(Host& host, const std::string& entry, const std::string& name,
                                  const std::string& sceneText, std::string& error);

}  // namespace animhost::cli
