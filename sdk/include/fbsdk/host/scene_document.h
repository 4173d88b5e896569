#pragma once
// The host's scene document: the JSON text of a scene file. The SDK reads and
// writes its device records; the other top-level members (models, takes) are
// kept as they were read for the host to interpret.
//
// Shape:
//   { "format": "animhost-scene", "version": 1,
//     "devices": [ { "name": "...", "class": "...",
//                    "record": [ { "name": "...", "values": [ ... ] }, ... ] } ],
//     ... }
// A value is a JSON string, an integer (FieldWriteI) or a number with a
// fraction or exponent (FieldWriteD); a double that is not finite is written
// as {"double": "nan"}, {"double": "inf"} or {"double": "-inf"}.
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "fbsdk/fbfbxobject.h"
#include "fbsdk/fbsdk_export.h"
#include "fbsdk/host/status.h"

namespace ORSDK2015::host {

struct SceneDeviceEntry {
  std::string name;
  std::string className;  // the registered class name ("FbxStorable/Device" entry)
  FBFbxObject record;
};

class FBSDK_API SceneDocument {
 public:
  static constexpr const char* kFormat = "animhost-scene";
  static constexpr int kVersion = 1;
  // Deepest nesting of JSON arrays and objects that Parse accepts.
  static constexpr int kMaxDepth = 64;

  // Reads a whole document. On failure the message names the source, and the
  // line and column (text that is not JSON) or the JSON pointer (a document
  // of the wrong shape) where it broke, and document is left as it was.
  static Status Parse(std::string_view text, std::string_view sourceName, SceneDocument& document);
  std::string ToText() const;

  std::vector<SceneDeviceEntry> devices;
  nlohmann::json other = nlohmann::json::object();  // the other top-level members
};

FBSDK_API nlohmann::json RecordToJson(const FBFbxObject& record);
// Reads a record; where names its place in messages (a JSON pointer). On
// failure record is left as it was.
FBSDK_API Status RecordFromJson(const nlohmann::json& json, const std::string& where, FBFbxObject& record);

}  // namespace ORSDK2015::host
