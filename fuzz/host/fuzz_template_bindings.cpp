// The template bindings in a device's scene record are outside input: the
// device base reads whatever a record holds without harm, the host restores
// it into a device's tree without making a model, and what it restored
// stores, reads back and restores to the same bindings.
//
// Input: a scene document (the data record of each device is tried), or else
// lines "parent,style,prefix,name,model" that make the field, a value that
// is a whole number being an int, so that mutations of a few bytes still
// reach the reader.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "animhost/scene_document.h"
#include "fbsdk/fbsdk.h"
#include "fbsdk/host/access.h"
#include "fbsdk/host/runtime.h"
#include "fbsdk/host/template_bindings.h"

namespace {

using namespace ORSDK2015;

host::FbxValue ValueOf(const std::string& text) {
  if (!text.empty() && text.size() < 12) {
    char* end = nullptr;
    const long long number = std::strtoll(text.c_str(), &end, 10);
    if (end == text.c_str() + text.size()) return kLongLong{number};
  }
  return text;
}

FBFbxObject RecordFromLines(std::string_view text) {
  host::FbxField field{host::kTemplateBindingsField, {}};
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t stop = text.find_first_of(",\n", start);
    if (stop == std::string_view::npos) stop = text.size();
    field.values.push_back(ValueOf(std::string(text.substr(start, stop - start))));
    start = stop + 1;
  }
  FBFbxObject record;
  host::Access::Record(record).fields.push_back(std::move(field));
  return record;
}

FBModelTemplate* AddChild(FBModelTemplate& parent, const char* prefix, const char* name, FBModelTemplateStyle style) {
  auto* child = new FBModelTemplate(prefix, name, style);
  parent.Children.Add(child);
  return child;
}

// A device with the optical device's kind of tree: a subject with a bone
// chain and a marker, a second subject, and a second tree.
void BuildTree(FBDevice& device) {
  auto* root = new FBModelTemplate("Ravlo", "Optical", kFBModelTemplateRoot);
  device.ModelTemplate.Add(root);
  FBModelTemplate* bob = AddChild(*root, "Bob", "RootNode", kFBModelTemplateNull);
  FBModelTemplate* hips = AddChild(*bob, "Bob", "Bob:Hips", kFBModelTemplateSkeleton);
  AddChild(*hips, "Bob", "Bob:Spine", kFBModelTemplateSkeleton);
  AddChild(*bob, "Bob", "Bob:LFHD", kFBModelTemplateMarker);
  AddChild(*bob, "Bob", "Bob:Hips", kFBModelTemplateMarker);
  AddChild(*root, "Eve", "RootNode", kFBModelTemplateNull);
  device.ModelTemplate.Add(new FBModelTemplate("", "Other", kFBModelTemplateRoot));
}

host::StoredTemplateBindings RoundTrip(const host::StoredTemplateBindings& bindings) {
  FBFbxObject record;
  host::WriteTemplateBindings(bindings, record);
  host::StoredTemplateBindings read;
  if (!host::ReadTemplateBindings(record, read)) std::abort();
  return read;
}

bool Same(const host::StoredTemplateBindings& left, const host::StoredTemplateBindings& right) {
  if (left.size() != right.size()) return false;
  for (std::size_t i = 0; i < left.size(); ++i) {
    const host::StoredTemplate &a = left[i], &b = right[i];
    if (a.parent != b.parent || a.style != b.style || a.prefix != b.prefix || a.name != b.name || a.model != b.model)
      return false;
  }
  return true;
}

void Try(FBFbxObject record) {
  host::RuntimeOptions options;
  options.clock = std::make_shared<host::ManualClock>();
  host::Runtime runtime(options);
  for (const char* name : {"Actor", "Bob:RootNode", "Bob:Hips", "Bob:Spine", "Bob:LFHD", "Eve:RootNode"}) {
    new FBModelNull(name);
  }
  FBDevice device("Fuzzed");
  device.FbxRetrieve(&record, kFbxObjectStoreData);
  BuildTree(device);
  const host::PendingTemplateBindings pending = host::Access::TakeStoredTemplateBindings(device);
  const std::size_t models = host::Access::Models(runtime.GetScene()).size();
  const host::TemplateBindingRestore restore =
      host::RestoreTemplateBindings(device, pending.bindings, runtime.GetScene());
  std::size_t bound = 0;
  for (const host::StoredTemplate& stored : pending.bindings) bound += !stored.model.empty();
  if (static_cast<std::size_t>(restore.restored) + restore.skipped.size() != bound) std::abort();
  if (host::Access::Models(runtime.GetScene()).size() != models) std::abort();

  // What was restored stores, reads back and restores the same.
  const host::StoredTemplateBindings collected = host::CollectTemplateBindings(device);
  if (!Same(RoundTrip(collected), collected)) std::abort();
  FBDevice again("Again");
  BuildTree(again);
  const host::TemplateBindingRestore second = host::RestoreTemplateBindings(again, collected, runtime.GetScene());
  if (!second.skipped.empty() || !Same(host::CollectTemplateBindings(again), collected)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  animhost::SceneDocument document;
  if (!animhost::SceneDocument::Parse(text, "fuzz.json", document)) {
    Try(RecordFromLines(text));
    return 0;
  }
  for (const animhost::SceneDeviceEntry& entry : document.devices) {
    for (const animhost::SceneRecordEntry& stored : entry.records) {
      if (stored.phase == kFbxObjectStoreData) Try(stored.record);
    }
  }
  return 0;
}
