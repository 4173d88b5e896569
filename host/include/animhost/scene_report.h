#pragma once
// What a scene save or open did, and what a take holds, for the user.
#include <string>
#include <vector>

#include "fbsdk/fbtake.h"
#include "fbsdk/fbtime.h"

namespace animhost {

struct SceneFileReport {
  int models = 0;
  int devices = 0;
  int takes = 0;
  // Keys in all takes: one per recorded time of a model property.
  ORSDK2015::kLongLong keys = 0;
  // What went wrong without stopping the save or open (a device left out, a
  // device that refused its record).
  std::vector<std::string> warnings;
};

// The keys a take holds, counted as SceneFileReport::keys counts them.
ORSDK2015::kLongLong CountTakeKeys(const ORSDK2015::FBTake& take);

}  // namespace animhost
