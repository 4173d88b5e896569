#pragma once
// The scene document: the JSON text of a scene file. It holds the scene's
// models, its devices with their records (FBFbxObject, one per store phase)
// and its takes with their keys. The host builds it from a scene and makes a
// scene from it (scene_file); this type only reads, checks and writes the
// text, in time and memory in proportion to its size.
//
// Shape (members may come in any order; unknown top-level members are kept,
// unknown members elsewhere are skipped):
//   { "format": "animhost-scene", "version": 2,
//     "models": [ { "kind": "null" | "marker" | "skeleton" | "model",
//                   "name": long name, "parent": index or -1, "show": bool,
//                   "translation": [x, y, z], "rotation": [x, y, z],
//                   "color": [r, g, b], "look": int } ],        (markers only)
//     "devices": [ { "name": text, "class": registered class name,
//                    "recordMode": bool,
//                    "records": [ { "phase": 1 | 2 | 4,
//                                   "fields": [ { "name": text, "values": [ ... ] } ] } ] } ],
//     "takes": [ { "name": text, "layers": count, "currentLayer": index,
//                  "localTimeSpan": [start, stop], "referenceTimeSpan": [start, stop],
//                  "animations": [ { "model": index, "property": "Lcl Translation",
//                                    "layer": index, "curves": [ curve, ... ] } ] } ],
//     "currentTake": index }
// A curve (version 2):
//   { "times": [first, step, [step, count], ...] or the index of an earlier
//              curve of the animation with the same times,
//     "values": [value, ...],
//     "interpolation": one for every key or [one per key],    (default 2)
//     "tangentMode": one for every key or [one per key] }     (default 0)
// A step is the time from one key to the next (positive); [step, count] is
// count such steps. Version 1, which is still read, wrote a curve as an array
// of keys [time, value, interpolation, tangentMode].
//
// Models come parents first: a model's parent is an earlier model, and no
// model lies deeper than kMaxModelDepth. Times are FBTime ticks (integers,
// 9 000 000 000 a second); a curve's keys are in increasing time. A field
// value is a JSON string, an integer (FieldWriteI) or a number with a
// fraction or exponent (FieldWriteD). Every double that is not finite is
// written as {"double": "nan"}, {"double": "inf"} or {"double": "-inf"}.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fbsdk/fbfbxobject.h"
#include "fbsdk/fbmath.h"
#include "fbsdk/fbtime.h"
#include "fbsdk/host/curve_keys.h"
#include "fbsdk/host/status.h"

namespace animhost {

enum class SceneModelKind { kModel, kNull, kMarker, kSkeleton };

struct SceneModelEntry {
  SceneModelKind kind = SceneModelKind::kNull;
  std::string name;  // the long name, "namespace:name"
  int parent = -1;   // index of an earlier model, or -1 for the scene root
  bool show = false;
  ORSDK2015::FBVector3d translation;        // "Lcl Translation"
  ORSDK2015::FBVector3d rotation;           // "Lcl Rotation", degrees
  ORSDK2015::FBColor color{1.0, 1.0, 1.0};  // markers only
  int look = 0;                             // markers only
};

struct SceneRecordEntry {
  ORSDK2015::kFbxObjectStore phase = ORSDK2015::kFbxObjectStoreData;
  ORSDK2015::FBFbxObject record;
};

struct SceneDeviceEntry {
  std::string name;
  std::string className;  // the registered class name ("FbxStorable/Device" entry)
  bool recordMode = false;
  std::vector<SceneRecordEntry> records;  // in the order stored, each phase at most once
};

struct SceneAnimationEntry {
  int model = -1;        // index into the document's models
  std::string property;  // the model property, which is also the animation's data type
  int layer = 0;
  std::vector<ORSDK2015::host::CurveKeys> curves;  // one per component of the property's data type
};

struct SceneTakeEntry {
  std::string name;
  int layerCount = 1;
  int currentLayer = 0;
  ORSDK2015::FBTimeSpan localTimeSpan;
  ORSDK2015::FBTimeSpan referenceTimeSpan;
  std::vector<SceneAnimationEntry> animations;  // each model, property and layer at most once
};

// A top-level member that this host does not read: its name and its value as
// compact JSON text.
struct SceneOtherMember {
  std::string name;
  std::string json;
};

class SceneDocument {
 public:
  static constexpr const char* kFormat = "animhost-scene";
  static constexpr int kVersion = 2;        // the version written
  static constexpr int kOldestVersion = 1;  // the oldest version read
  // Limits on what Parse accepts; the host reads no larger file. A minute of
  // eight subjects captured at 120 Hz takes about 450 MB.
  static constexpr std::size_t kMaxFileBytes = std::size_t{1} << 30;
  static constexpr int kMaxDepth = 64;         // nesting of JSON arrays and objects
  static constexpr int kMaxLayers = 256;       // layers of one take
  static constexpr int kMaxModelDepth = 1000;  // parents above a model

  // Reads a whole document. On failure the message names the source, and the
  // line and column (text that is not JSON) or the JSON pointer (a document
  // of the wrong shape) where it broke, and document is left as it was.
  static ORSDK2015::host::Status Parse(std::string_view text, std::string_view sourceName, SceneDocument& document);
  // The text of the document. Refuses (with the JSON pointer of the fault) a
  // document that Parse would refuse, so that whatever is written reads back.
  ORSDK2015::host::Status ToText(std::string& text) const;

  std::vector<SceneModelEntry> models;
  std::vector<SceneDeviceEntry> devices;
  std::vector<SceneTakeEntry> takes;
  int currentTake = 0;  // index into takes; 0 when there are none
  std::vector<SceneOtherMember> other;
};

const char* SceneModelKindName(SceneModelKind kind);

// The keys of an animation as a user counts them: the most keys of one of its curves.
std::size_t AnimationKeyCount(const SceneAnimationEntry& animation);

}  // namespace animhost
