#pragma once
// The host's scene document: the JSON text of a scene file. It holds the
// scene's models, its devices with their records (FBFbxObject, one per store
// phase) and its takes with their keys. The host builds it from a scene and
// applies it to a new one; this type only reads, checks and writes the text.
//
// Shape (members may come in any order; unknown top-level members are kept):
//   { "format": "animhost-scene", "version": 1,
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
//                                    "layer": index,
//                                    "curves": [ [ [time, value, interpolation, tangentMode], ... ] ] } ] } ],
//     "currentTake": index }
// Models come parents first: a model's parent is an earlier model. Times are
// FBTime ticks (integers, 9 000 000 000 a second); a curve's keys are in
// increasing time. A field value is a JSON string, an integer (FieldWriteI)
// or a number with a fraction or exponent (FieldWriteD). Every double that is
// not finite is written as {"double": "nan"}, {"double": "inf"} or
// {"double": "-inf"}.
#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "fbsdk/fbanimation.h"
#include "fbsdk/fbfbxobject.h"
#include "fbsdk/fbmath.h"
#include "fbsdk/fbsdk_export.h"
#include "fbsdk/fbtime.h"
#include "fbsdk/host/status.h"

namespace ORSDK2015::host {

enum class SceneModelKind { kModel, kNull, kMarker, kSkeleton };

struct SceneModelEntry {
  SceneModelKind kind = SceneModelKind::kNull;
  std::string name;  // the long name, "namespace:name"
  int parent = -1;   // index of an earlier model, or -1 for the scene root
  bool show = false;
  FBVector3d translation;        // "Lcl Translation"
  FBVector3d rotation;           // "Lcl Rotation", degrees
  FBColor color{1.0, 1.0, 1.0};  // markers only
  int look = 0;                  // markers only
};

struct SceneRecordEntry {
  kFbxObjectStore phase = kFbxObjectStoreData;
  FBFbxObject record;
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
  std::vector<std::vector<FBFCurveKey>> curves;  // one per component of the property's data type
};

struct SceneTakeEntry {
  std::string name;
  int layerCount = 1;
  int currentLayer = 0;
  FBTimeSpan localTimeSpan;
  FBTimeSpan referenceTimeSpan;
  std::vector<SceneAnimationEntry> animations;  // each model, property and layer at most once
};

class FBSDK_API SceneDocument {
 public:
  static constexpr const char* kFormat = "animhost-scene";
  static constexpr int kVersion = 1;
  // Limits on what Parse accepts; the host reads no larger file.
  static constexpr std::size_t kMaxFileBytes = std::size_t{256} << 20;
  static constexpr int kMaxDepth = 64;    // nesting of JSON arrays and objects
  static constexpr int kMaxLayers = 256;  // layers of one take

  // Reads a whole document. On failure the message names the source, and the
  // line and column (text that is not JSON) or the JSON pointer (a document
  // of the wrong shape) where it broke, and document is left as it was.
  static Status Parse(std::string_view text, std::string_view sourceName, SceneDocument& document);
  // The text of the document. Refuses (with the JSON pointer of the fault) a
  // document that Parse would refuse, so that whatever is written reads back.
  Status ToText(std::string& text) const;

  std::vector<SceneModelEntry> models;
  std::vector<SceneDeviceEntry> devices;
  std::vector<SceneTakeEntry> takes;
  int currentTake = 0;                              // index into takes; 0 when there are none
  nlohmann::json other = nlohmann::json::object();  // the other top-level members
};

FBSDK_API const char* SceneModelKindName(SceneModelKind kind);

FBSDK_API nlohmann::json RecordToJson(const FBFbxObject& record);
// Reads a record; where names its place in messages (a JSON pointer). On
// failure record is left as it was.
FBSDK_API Status RecordFromJson(const nlohmann::json& json, const std::string& where, FBFbxObject& record);

}  // namespace ORSDK2015::host
