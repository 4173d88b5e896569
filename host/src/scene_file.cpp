/*
 * Copies a scene from a live runtime into a SceneDocument and makes a scene from such a document
 * again. Saving walks the models first and gives each a position in the document; child models and
 * animations then refer to a model by that position instead of by pointer. Restoring makes the
 * models in document order, so a stored position leads straight to the new model, then fills the
 * takes and last makes the devices, which get their stored records back phase by phase. A record
 * that a device fails to store or retrieve becomes a warning in the report and does not stop the
 * work.
 */
#include "scene_file.h"

#include <algorithm>
#include <string>
#include <unordered_map>

#include "fbsdk/fbmodel.h"
#include "fbsdk/host/access.h"
#include "fbsdk/host/curve_keys.h"
#include "fbsdk/host/plugin_call.h"
#include "fbsdk/host/registry.h"
#include "fbsdk/host/take_animation.h"

using namespace ORSDK2015;
using host::Status;

namespace animhost {
namespace {

// AddDevices asks for records in this order and RestoreScene replays them as stored, so this is
// also the order in which a device gets them back.
constexpr kFbxObjectStore kStorePhases[] = {kFbxObjectStoreBegin, kFbxObjectStoreData, kFbxObjectStoreEnd};

// Parents before children, roots and children in their scene order.
std::vector<FBModel*> ModelsInTreeOrder(FBScene& scene) {
  std::vector<FBModel*> ordered;
  // Used as a stack, so roots and children are pushed last to first and come off in scene order.
  // With roots A and B, and A holding a1 and a2: B and A are pushed, A comes off and pushes a2 and
  // a1, and the result is A, a1, a2, B.
  std::vector<FBModel*> pending;
  const std::vector<FBModel*> models = host::Access::Models(scene);
  for (auto root = models.rbegin(); root != models.rend(); ++root) {
    if (!(*root)->Parent.Get()) pending.push_back(*root);
  }
  while (!pending.empty()) {
    FBModel* model = pending.back();
    pending.pop_back();
    ordered.push_back(model);
    for (int i = model->Children.GetCount() - 1; i >= 0; --i) {
      if (FBModel* child = model->Children[i]) pending.push_back(child);
    }
  }
  return ordered;
}

// Whatever is not a marker, skeleton or null is stored as kModel, and MakeModel brings it back as
// a plain FBModel.
SceneModelKind KindOf(const FBModel& model) {
  if (model.Is(FBModelMarker::TypeInfo)) return SceneModelKind::kMarker;
  if (model.Is(FBModelSkeleton::TypeInfo)) return SceneModelKind::kSkeleton;
  if (model.Is(FBModelNull::TypeInfo)) return SceneModelKind::kNull;
  return SceneModelKind::kModel;
}

FBModel* MakeModel(SceneModelKind kind, const char* name) {
  switch (kind) {
    case SceneModelKind::kNull:
      return new FBModelNull(name);
    case SceneModelKind::kMarker:
      return new FBModelMarker(name);
    case SceneModelKind::kSkeleton:
      return new FBModelSkeleton(name);
    case SceneModelKind::kModel:
      break;
  }
  return new FBModel(name);
}

std::string PhaseName(kFbxObjectStore phase) { return std::to_string(static_cast<int>(phase)); }

// Fills indices with each model's position in document.models, which AddTakes needs later. It
// relies on parents coming before children, because a parent is looked up among the models added
// so far.
void AddModels(FBScene& scene, SceneDocument& document, std::unordered_map<const FBModel*, int>& indices) {
  for (FBModel* model : ModelsInTreeOrder(scene)) {
    SceneModelEntry entry;
    entry.kind = KindOf(*model);
    entry.name = model->LongName.Get().AsStdString();
    // A root has a null Parent, which is never a key in indices, so it gets -1.
    const auto parent = indices.find(model->Parent.Get());
    entry.parent = parent == indices.end() ? -1 : parent->second;
    entry.show = model->Show;
    entry.translation = model->Translation;
    entry.rotation = model->Rotation;
    if (entry.kind == SceneModelKind::kMarker) {
      // KindOf has just tested for the marker type, which is what makes this static_cast valid.
      const auto* marker = static_cast<const FBModelMarker*>(model);
      entry.color = marker->Color;
      entry.look = marker->Look;
    }
    // Read before the push_back, the size is the index this entry is about to get.
    indices.emplace(model, static_cast<int>(document.models.size()));
    document.models.push_back(std::move(entry));
  }
}

// A skipped device leaves no gap, so positions in document.devices can differ from those in
// devices. A device that is kept gets one record per phase, even for a phase that failed; the
// failure shows only in the warnings.
void AddDevices(const std::vector<FBDevice*>& devices, SceneDocument& document, SceneFileReport& report) {
  for (FBDevice* device : devices) {
    const std::string name = device->Name.Get().AsStdString();
    const std::string className = device->mRegisteredClassName.AsStdString();
    host::RegistryEntry entry;
    if (className.empty() || !host::FindRegistryEntry(host::kGroupStorableDevices, className, entry)) {
      report.warnings.push_back("device \"" + name + "\" is not saved: its class has no scene-file entry");
      continue;
    }
    SceneDeviceEntry stored;
    stored.name = name;
    stored.className = className;
    stored.recordMode = device->RecordMode;
    // A failed phase does not leave the loop below, so the storing status covers all three phases
    // and is then cleared.
    host::Access::SetObjectStatus(*device, kFBStatusStoring, true);
    for (kFbxObjectStore phase : kStorePhases) {
      SceneRecordEntry record;
      record.phase = phase;
      // Two outcomes are kept apart: called tells whether the plug-in call itself went through,
      // answered is what FbxStore returned.
      bool answered = false;
      const Status called =
          host::CallPlugin(*device, "device", "FbxStore", [&] { answered = device->FbxStore(&record.record, phase); });
      if (!called) {
        report.warnings.push_back(called.message() + " in phase " + PhaseName(phase));
      } else if (!answered) {
        report.warnings.push_back("device \"" + name + "\" failed to store phase " + PhaseName(phase));
      }
      stored.records.push_back(std::move(record));
    }
    host::Access::SetObjectStatus(*device, kFBStatusStoring, false);
    document.devices.push_back(std::move(stored));
  }
}

void AddTakes(host::Runtime& runtime, const std::unordered_map<const FBModel*, int>& indices, SceneDocument& document,
              SceneFileReport& report) {
  const std::vector<FBTake*> takes = runtime.GetTakes();
  for (std::size_t t = 0; t < takes.size(); ++t) {
    FBTake& take = *takes[t];
    // Stored as a position in GetTakes order, which RestoreScene uses to select the take again.
    if (&take == runtime.GetCurrentTake()) document.currentTake = static_cast<int>(t);
    SceneTakeEntry entry;
    entry.name = take.Name.Get().AsStdString();
    entry.layerCount = take.GetLayerCount();
    entry.currentLayer = take.GetCurrentLayer();
    entry.localTimeSpan = take.LocalTimeSpan;
    entry.referenceTimeSpan = take.ReferenceTimeSpan;
    for (const host::TakeAnimation& animation : host::GetTakeAnimations(take)) {
      const auto model = indices.find(animation.model);
      // A model that the tree walk did not reach has no index to store, so its animation is left
      // out without a warning.
      if (model == indices.end()) continue;
      SceneAnimationEntry stored;
      stored.model = model->second;
      stored.property = animation.property;
      stored.layer = animation.layer;
      // Curves are stored in component order, and RestoreScene puts the keys back by the same
      // index.
      for (int c = 0; c < animation.animation->GetDataSize(); ++c) {
        stored.curves.push_back(host::SnapshotKeys(*animation.animation->GetFCurve(c)));
      }
      report.keys += static_cast<kLongLong>(AnimationKeyCount(stored));
      entry.animations.push_back(std::move(stored));
    }
    document.takes.push_back(std::move(entry));
  }
}

}  // namespace

// Counts an animated property by its fullest curve, not by the sum of its curves: three curves
// with 10, 12 and 11 keys add 12.
kLongLong CountTakeKeys(const FBTake& take) {
  kLongLong keys = 0;
  for (const host::TakeAnimation& animation : host::GetTakeAnimations(take)) {
    int most = 0;
    for (int c = 0; c < animation.animation->GetDataSize(); ++c) {
      most = std::max(most, animation.animation->GetFCurve(c)->GetKeyCount());
    }
    keys += most;
  }
  return keys;
}

void BuildSceneDocument(host::Runtime& runtime, const std::vector<FBDevice*>& devices, ravlo::Mutex& recordingLock,
                        SceneDocument& document, SceneFileReport& report) {
  // AddModels must fill this before AddTakes reads it, or no animation would find its model.
  std::unordered_map<const FBModel*, int> indices;
  AddModels(runtime.GetScene(), document, indices);
  AddDevices(devices, document, report);
  // Taken only after AddDevices, so the FbxStore calls run without this lock. It is then held
  // until the function returns.
  ravlo::MutexLock recording(recordingLock);
  AddTakes(runtime, indices, document, report);
  report.models = static_cast<int>(document.models.size());
  report.devices = static_cast<int>(document.devices.size());
  report.takes = static_cast<int>(document.takes.size());
}

// Stops at the first class without an entry and gives its zero-based place, so a bad third device
// is reported at /devices/2/class.
Status CheckSceneDocument(const SceneDocument& document, std::string_view source) {
  for (std::size_t i = 0; i < document.devices.size(); ++i) {
    const std::string& className = document.devices[i].className;
    host::RegistryEntry entry;
    if (!host::FindRegistryEntry(host::kGroupStorableDevices, className, entry)) {
      return Status::Error(std::string(source) + ": /devices/" + std::to_string(i) +
                           "/class: no loaded plug-in makes devices of the scene-file class \"" + className + "\"");
    }
  }
  return Status::Ok();
}

Status RestoreScene(const SceneDocument& document, std::string_view source, host::Runtime& runtime,
                    std::vector<FBDevice*>& devices, SceneFileReport& report) {
  // Runs parallel to document.models: position i holds the model made from entry i. Parent and
  // animation indices are used on it directly, so the document must list a parent before its
  // children and name only models it contains.
  std::vector<FBModel*> models;
  models.reserve(document.models.size());
  for (const SceneModelEntry& entry : document.models) {
    FBModel* model = MakeModel(entry.kind, entry.name.c_str());
    model->Show = entry.show;
    model->Translation = entry.translation;
    model->Rotation = entry.rotation;
    if (entry.kind == SceneModelKind::kMarker) {
      auto* marker = static_cast<FBModelMarker*>(model);
      marker->Color = entry.color;
      marker->Look = entry.look;
    }
    if (entry.parent >= 0) models[static_cast<std::size_t>(entry.parent)]->Children.Add(model);
    models.push_back(model);
  }

  for (std::size_t t = 0; t < document.takes.size(); ++t) {
    const SceneTakeEntry& entry = document.takes[t];
    // The runtime must already hold a take. The first stored take reuses and renames it, and only
    // later ones are added, so three stored takes mean two AddTake calls.
    FBTake* take = t == 0 ? runtime.GetTakes().front() : runtime.AddTake(entry.name.c_str());
    take->Name = entry.name.c_str();
    while (take->GetLayerCount() < entry.layerCount) take->CreateNewLayer();
    // Comes after the layers are added, since the current layer may be one of those just made.
    take->SetCurrentLayer(entry.currentLayer);
    take->LocalTimeSpan = entry.localTimeSpan;
    take->ReferenceTimeSpan = entry.referenceTimeSpan;
    for (const SceneAnimationEntry& stored : entry.animations) {
      FBModel& model = *models[static_cast<std::size_t>(stored.model)];
      FBAnimationNode* animation = host::GetTakeAnimation(*take, model, stored.property.c_str(), stored.layer, true);
      for (std::size_t c = 0; animation && c < stored.curves.size(); ++c) {
        FBFCurve* curve = animation->GetFCurve(static_cast<int>(c));
        if (curve) host::ReplaceKeys(*curve, stored.curves[c]);
      }
      report.keys += static_cast<kLongLong>(AnimationKeyCount(stored));
    }
  }
  // With no stored takes the runtime keeps the current take it has; otherwise currentTake must be
  // a valid index.
  if (!document.takes.empty())
    runtime.SetCurrentTake(runtime.GetTakes()[static_cast<std::size_t>(document.currentTake)]);

  for (std::size_t i = 0; i < document.devices.size(); ++i) {
    const SceneDeviceEntry& entry = document.devices[i];
    FBDevice* device = nullptr;
    // A failure ends the restore at once. What was made so far stays in place, earlier devices
    // remain in the caller's list, and the model, device and take counts of the report are not
    // set.
    if (Status made = runtime.CreateDevice(entry.className, entry.name.c_str(), device, true); !made) {
      return Status::Error(std::string(source) + ": /devices/" + std::to_string(i) + ": " + made.message());
    }
    devices.push_back(device);
    device->RecordMode = entry.recordMode;
    host::Access::SetObjectStatus(*device, kFBStatusRetrieving, true);
    for (const SceneRecordEntry& stored : entry.records) {
      // The document is const while FbxRetrieve takes a pointer to a non-const record, so the call
      // gets a local copy.
      FBFbxObject record = stored.record;
      bool retrieved = false;
      const Status called = host::CallPlugin(*device, "device", "FbxRetrieve",
                                             [&] { retrieved = device->FbxRetrieve(&record, stored.phase); });
      if (!called) {
        report.warnings.push_back(called.message() + " in phase " + PhaseName(stored.phase));
      } else if (!retrieved) {
        report.warnings.push_back("device \"" + entry.name + "\" refused its record of phase " +
                                  PhaseName(stored.phase));
      }
    }
    host::Access::SetObjectStatus(*device, kFBStatusRetrieving, false);
  }
  report.models = static_cast<int>(models.size());
  report.devices = static_cast<int>(devices.size());
  report.takes = static_cast<int>(document.takes.size());
  return Status::Ok();
}

}  // namespace animhost
