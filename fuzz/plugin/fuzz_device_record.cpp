// A scene file's device record is outside input: whatever a record holds, the
// device reads it, builds its tree from it, binds a model to it, stores it
// and shuts down without harm, and what it stores reads back the same.
//
// Input: a scene document (every device record in it is tried), or else
// lines "Name=value,value,..." that make one record, a value being an int,
// a double (with "." or "e") or a string, so that mutations of a few bytes
// still reach the device instead of failing as JSON.
#include <stdlib.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "RavloMobuOpticalDevice.h"
#include "RavloMobuOpticalRegistration.h"
#include "animhost/scene_document.h"
#include "fbsdk/host/access.h"
#include "fbsdk/host/runtime.h"

namespace {

using namespace ORSDK2015;

// Every input writes the configuration file several times, each write synced:
// memory-backed storage keeps that cheap where there is some. Removed at exit.
class ConfigFolder {
 public:
  ConfigFolder() {
    std::error_code error;
    const std::filesystem::path base =
        std::filesystem::is_directory("/dev/shm", error) ? "/dev/shm" : std::filesystem::temp_directory_path();
    std::string pattern = (base / "ravlo-fuzz-device-XXXXXX").string();
    if (mkdtemp(pattern.data())) mPath = pattern;
  }
  ~ConfigFolder() {
    std::error_code error;
    if (!mPath.empty()) std::filesystem::remove_all(mPath, error);
  }
  const std::filesystem::path& path() const { return mPath; }

 private:
  std::filesystem::path mPath;
};

const std::filesystem::path& TheConfigFolder() {
  static const ConfigFolder folder;
  return folder.path();
}

// A device as the host makes one, through the plug-in's creator.
RavloSimpleDeviceOptical* MakeDevice() {
  return static_cast<RavloSimpleDeviceOptical*>(
      FBGetFBObject(RegisterDeviceFRAVLO_DEVICE_OPTICAL__CLASSCreate(nullptr, "Fuzzed", nullptr), false));
}

bool ParseNumber(const std::string& text, double& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size();
}

FBFbxObject RecordFromLines(std::string_view text) {
  FBFbxObject record;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t stop = text.find('\n', start);
    if (stop == std::string_view::npos) stop = text.size();
    const std::string line(text.substr(start, stop - start));
    start = stop + 1;
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    record.FieldWriteBegin(line.substr(0, equals).c_str());
    std::size_t at = equals + 1;
    while (at <= line.size()) {
      std::size_t comma = line.find(',', at);
      if (comma == std::string::npos) comma = line.size();
      const std::string value = line.substr(at, comma - at);
      at = comma + 1;
      double number = 0.0;
      if (!ParseNumber(value, number)) {
        record.FieldWriteC(value.c_str());
      } else if (value.find_first_of(".eEnN") != std::string::npos) {
        record.FieldWriteD(number);
      } else {
        record.FieldWriteI(static_cast<int>(std::max(-2e9, std::min(2e9, number))));
      }
    }
    record.FieldWriteEnd();
  }
  return record;
}

// The blocks of a stored record that come from the reader's containers.
std::string StoredContainers(RavloSimpleDeviceOptical& device) {
  FBFbxObject record;
  device.FbxStore(&record, kFbxObjectStoreData);
  std::string text;
  for (const host::FbxField& field : host::Access::Record(record).fields) {
    if (field.name != "SubjectNames" && field.name != "Bones" && field.name != "Markers") continue;
    text += field.name + ":";
    for (const host::FbxValue& value : field.values) {
      if (const auto* string = std::get_if<std::string>(&value)) {
        text += "s" + std::to_string(string->size()) + ":" + *string;
      } else if (const auto* integer = std::get_if<kLongLong>(&value)) {
        text += "i" + std::to_string(*integer);
      } else {
        const double number = std::get<double>(value);
        text += std::isnan(number) ? std::string("dnan") : "d" + std::to_string(std::bit_cast<std::uint64_t>(number));
      }
      text += ",";
    }
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  animhost::SceneDocument document;
  if (!animhost::SceneDocument::Parse(text, "fuzz.json", document)) {
    document.devices.emplace_back();
    document.devices.back().records.push_back(animhost::SceneRecordEntry{kFbxObjectStoreData, RecordFromLines(text)});
  }
  for (const animhost::SceneDeviceEntry& entry : document.devices) {
    host::RuntimeOptions options;
    options.configFolder = TheConfigFolder();
    options.clock = std::make_shared<host::ManualClock>();
    host::Runtime runtime(options);
    RavloSimpleDeviceOptical& device = *MakeDevice();
    for (const animhost::SceneRecordEntry& stored : entry.records) {
      FBFbxObject record = stored.record;
      device.FbxRetrieve(&record, stored.phase);
    }
    device.DeviceOperation(kOpInit);
    if (device.mRootTemplate) {
      auto* model = new FBModelNull("Actor");
      device.mRootTemplate->Model = model;
      device.ModelTemplateBindNotify(model, 0, device.mRootTemplate);
    }
    FBEvaluateInfo info;
    device.AnimationNodeNotify(nullptr, &info);

    // A second device reads what the first stores, and stores the same.
    FBFbxObject stored;
    device.FbxStore(&stored, kFbxObjectStoreData);
    RavloSimpleDeviceOptical& again = *MakeDevice();
    again.FbxRetrieve(&stored, kFbxObjectStoreData);
    if (StoredContainers(again) != StoredContainers(device)) std::abort();

    device.DeviceOperation(kOpDone);
    device.FBDelete();
    again.FBDelete();
  }
  return 0;
}
