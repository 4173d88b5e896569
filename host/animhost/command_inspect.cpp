// animhost inspect: what a scene file holds, without loading any plug-in.
#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "command_line.h"
#include "commands.h"
#include "fbsdk/host/access.h"
#include "fbsdk/host/fbx_record.h"
#include "fbsdk/host/files.h"
#include "fbsdk/host/scene_document.h"

using namespace ORSDK2015;

namespace animhost::cli {
namespace {

constexpr const char* kCommand = "inspect";
constexpr const char* kDescription =
    "Prints what a scene file holds: its model tree, its devices with the records they stored for each phase, "
    "and its takes with their key counts. Loads no plug-in.\n";

// Values of a record field shown before the rest is only counted.
constexpr std::size_t kShownValues = 8;

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof(text), "%g", value);
  return text;
}

std::string Vector(const FBVector3d& vector) {
  return "(" + Number(vector[0]) + ", " + Number(vector[1]) + ", " + Number(vector[2]) + ")";
}

std::string Seconds(FBTime time) { return Number(time.GetSecondDouble()) + " s"; }

std::string ValueText(const host::FbxValue& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return "\"" + *text + "\"";
  if (const auto* integer = std::get_if<kLongLong>(&value)) return std::to_string(*integer);
  return Number(std::get<double>(value));
}

const char* PhaseName(kFbxObjectStore phase) {
  switch (phase) {
    case kFbxObjectStoreBegin:
      return "begin";
    case kFbxObjectStoreData:
      return "data";
    case kFbxObjectStoreEnd:
      return "end";
  }
  return "?";
}

void PrintModels(const host::SceneDocument& document) {
  std::printf("Models (%zu)\n", document.models.size());
  std::vector<int> depth(document.models.size(), 0);
  for (std::size_t i = 0; i < document.models.size(); ++i) {
    const host::SceneModelEntry& model = document.models[i];
    if (model.parent >= 0) depth[i] = depth[static_cast<std::size_t>(model.parent)] + 1;
    std::string line(static_cast<std::size_t>(2 + 2 * depth[i]), ' ');
    line += model.name + "  " + host::SceneModelKindName(model.kind) + (model.show ? "" : ", hidden");
    line += "  t " + Vector(model.translation) + "  r " + Vector(model.rotation);
    if (model.kind == host::SceneModelKind::kMarker)
      line += "  colour " + Vector(model.color) + "  look " + std::to_string(model.look);
    std::printf("%s\n", line.c_str());
  }
}

void PrintDevices(const host::SceneDocument& document) {
  std::printf("\nDevices (%zu)\n", document.devices.size());
  for (const host::SceneDeviceEntry& device : document.devices) {
    std::printf("  \"%s\"  class %s%s\n", device.name.c_str(), device.className.c_str(),
                device.recordMode ? ", record mode" : "");
    for (const host::SceneRecordEntry& record : device.records) {
      const auto& fields = host::Access::Record(record.record).fields;
      std::printf("    phase %d (%s): %zu field%s\n", static_cast<int>(record.phase), PhaseName(record.phase),
                  fields.size(), fields.size() == 1 ? "" : "s");
      for (const host::FbxField& field : fields) {
        std::string values;
        for (std::size_t i = 0; i < field.values.size() && i < kShownValues; ++i) {
          values += (i ? ", " : "") + ValueText(field.values[i]);
        }
        if (field.values.size() > kShownValues) values += ", ... (" + std::to_string(field.values.size()) + " values)";
        std::printf("      %s: %s\n", field.name.c_str(), values.c_str());
      }
    }
  }
}

void PrintTakes(const host::SceneDocument& document) {
  std::printf("\nTakes (%zu)\n", document.takes.size());
  for (std::size_t t = 0; t < document.takes.size(); ++t) {
    const host::SceneTakeEntry& take = document.takes[t];
    kLongLong keys = 0;
    for (const auto& animation : take.animations) {
      std::size_t most = 0;
      for (const auto& curve : animation.curves) most = std::max(most, curve.size());
      keys += static_cast<kLongLong>(most);
    }
    std::printf("  \"%s\"%s: %d layer%s (current %d), %zu animated properties, %lld keys, local span %s to %s\n",
                take.name.c_str(), static_cast<int>(t) == document.currentTake ? " (current)" : "", take.layerCount,
                take.layerCount == 1 ? "" : "s", take.currentLayer, take.animations.size(), keys,
                Seconds(take.localTimeSpan.GetStart()).c_str(), Seconds(take.localTimeSpan.GetStop()).c_str());
    for (const auto& animation : take.animations) {
      std::size_t most = 0;
      FBTime first = FBTime::Infinity, last = FBTime::MinusInfinity;
      for (const auto& curve : animation.curves) {
        most = std::max(most, curve.size());
        if (!curve.empty()) {
          first = std::min(first, curve.front().time);
          last = std::max(last, curve.back().time);
        }
      }
      const std::string span = most ? ", " + Seconds(first) + " to " + Seconds(last) : "";
      std::printf("    %s  %s  layer %d: %zu keys%s\n",
                  document.models[static_cast<std::size_t>(animation.model)].name.c_str(), animation.property.c_str(),
                  animation.layer, most, span.c_str());
    }
  }
}

}  // namespace

int InspectCommand(const std::vector<std::string>& args) {
  std::string sceneText;
  CLI::App app{kDescription, "animhost inspect"};
  app.add_option("SCENE", sceneText, "the scene file")->required();
  app.footer("\n" + HelpFooter("the file cannot be read or is not a scene file (the message says where)",
                               {"animhost inspect take.json"}, false));
  if (const int code = ParseCommandLine(app, kCommand, args); code >= 0) return code;
  const std::filesystem::path path = sceneText;
  std::string text;
  if (const auto read = host::ReadFile(path, host::SceneDocument::kMaxFileBytes, text); !read) {
    return Failure(kCommand, read.message());
  }
  host::SceneDocument document;
  if (const auto parsed = host::SceneDocument::Parse(text, path.string(), document); !parsed) {
    return Failure(kCommand, parsed.message());
  }
  std::printf("Scene %s\n\n", path.c_str());
  PrintModels(document);
  PrintDevices(document);
  PrintTakes(document);
  return kExitOk;
}

}  // namespace animhost::cli
