#pragma once
// What an export reads from the scene: the take, the models below the root
// and copies of their keys, so that the file is written without the scene
// lock (see animhost/take_export.h for what is chosen and how it is named).
#include <string>
#include <vector>

#include "animhost/take_export.h"
#include "fbsdk/fbanimation.h"
#include "fbsdk/host/runtime.h"
#include "fbsdk/host/status.h"

namespace animhost {

// One component of a model property over the take.
struct ExportCurve {
  std::vector<ORSDK2015::FBFCurveKey> keys;  // finite values, sorted by time
  double held = 0.0;                         // the model's current value, for a curve without keys
};

struct ExportObject {
  std::string longName;
  std::string name;  // as the file names it
  int parent = -1;   // index of the parent joint; -1 for the root joint and for markers
  std::vector<int> children;
  ExportCurve translation[3];
  ExportCurve rotation[3];  // joints only
};

struct ExportSelection {
  std::string takeName;
  // Joints depth first, each before its children (the order of a BVH file),
  // or markers in tree order.
  std::vector<ExportObject> objects;
  std::vector<std::string> warnings;
};

// Take the scene lock themselves. A failure names the scene, the take or the
// model, and what is wrong.
ORSDK2015::host::Status SelectBones(ORSDK2015::host::Runtime& runtime, const TakeExportRequest& request,
                                    ExportSelection& selection);
ORSDK2015::host::Status SelectMarkers(ORSDK2015::host::Runtime& runtime, const TakeExportRequest& request,
                                      ExportSelection& selection);

// "source: text", or the text alone when the source is empty.
std::string InScene(const TakeExportRequest& request, const std::string& text);

}  // namespace animhost
