/*
 * Copies the part of a take that an export needs out of the live scene, so that the writers can
 * work on it without the scene lock. SelectBones and SelectMarkers each hold that lock from start
 * to end and go through the same steps: find the take and root model, walk the model tree, check
 * the count, copy the base-layer curves, then name the objects. Bones form one tree linked by
 * indices into the selection, whereas markers are a flat list. Failures come back as a Status
 * whose text names the scene's source when the request gives one; key values that had to be
 * dropped only add warnings.
 */
#include "take_export_scene.h"

#include <cmath>
#include <map>
#include <mutex>
#include <utility>

#include "fbsdk/fbmodel.h"
#include "fbsdk/host/access.h"
#include "fbsdk/host/take_animation.h"
#include "take_export_names.h"

using namespace ORSDK2015;
using host::Status;

namespace animhost {
namespace {

constexpr const char* kTranslation = "Lcl Translation";
constexpr const char* kRotation = "Lcl Rotation";
// Keys on other layers are ignored: a model animated only there counts as having none.
constexpr int kBaseLayer = 0;
// Far more than any skeleton or marker set; keeps a hostile scene file from
// making an export that cannot be held in memory.
constexpr std::size_t kMaxObjects = 10'000;

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// One keyed component is enough, so a marker with keys on X alone still counts as keyed.
bool HasKeys(const ExportCurve (&curves)[3]) {
  for (const ExportCurve& curve : curves) {
    if (!curve.keys.empty()) return true;
  }
  return false;
}

// Whether no curve would write the held value.
bool AllCurvesKeyed(const ExportCurve (&curves)[3]) {
  for (const ExportCurve& curve : curves) {
    if (curve.keys.empty()) return false;
  }
  return true;
}

// The first take of that name wins. known gathers the names passed over on the way, so it lists
// all takes only when the result is null, which is when the caller prints it.
FBTake* FindTake(host::Runtime& runtime, const std::string& name, std::string& known) {
  for (FBTake* take : runtime.GetTakes()) {
    const std::string takeName = take->Name.Get().AsStdString();
    if (takeName == name) return take;
    known += (known.empty() ? "" : ", ") + Quoted(takeName);
  }
  return nullptr;
}

// The take's base-layer animations by model and property.
using AnimationMap = std::map<std::pair<const FBModel*, std::string>, FBAnimationNode*>;

// The map holds plain pointers into the scene, so it may be used only while the caller keeps the
// scene lock. It is built once per export to spare a search through the take's animations for each
// model and property.
AnimationMap BaseLayerAnimations(const FBTake& take) {
  AnimationMap animations;
  for (const host::TakeAnimation& animation : host::GetTakeAnimations(take)) {
    if (animation.layer == kBaseLayer) animations[{animation.model, animation.property}] = animation.animation;
  }
  return animations;
}

// Copies the finite keys; returns how many keys the curves hold in all.
std::size_t CopyCurves(const AnimationMap& animations, const FBModel& model, const char* property,
                       const FBVector3d& current, ExportCurve (&curves)[3], std::vector<std::string>& warnings) {
  const auto found = animations.find({&model, property});
  const FBAnimationNode* animation = found == animations.end() ? nullptr : found->second;
  std::size_t all = 0;
  std::size_t leftOut = 0;
  bool heldNotFinite = false;
  for (int component = 0; component < 3; ++component) {
    ExportCurve& curve = curves[component];
    // Set before the curve is looked up, so a component without a curve still has a finite value
    // to fall back on.
    curve.held = current[component];
    if (!std::isfinite(curve.held)) {
      curve.held = 0.0;
      heldNotFinite = true;
    }
    const FBFCurve* fcurve = animation ? animation->GetFCurve(component) : nullptr;
    if (!fcurve) continue;
    curve.keys = fcurve->GetKeys();
    // Counted before the erase, so the total includes the dropped keys. With 10 keys of which 2
    // are NaN, the warning says 2 of 10, 8 are kept and 10 is returned; NothingToExport needs that
    // total to tell no keys from no usable ones.
    all += curve.keys.size();
    leftOut += std::erase_if(curve.keys, [](const FBFCurveKey& key) { return !std::isfinite(key.value); });
  }
  const std::string name = "model " + Quoted(model.LongName.Get().AsStdString()) + ": ";
  if (leftOut > 0) {
    warnings.push_back(name + std::to_string(leftOut) + " of its " + std::to_string(all) + " " + property +
                       " key values are not finite numbers and were left out");
  }
  // Checked after the erase, so a curve that lost all its keys counts as unkeyed. When all three
  // curves have keys, the replaced value is not needed and no warning is given.
  if (heldNotFinite && !AllCurvesKeyed(curves)) {
    warnings.push_back(name + "its current " + property + " is not a finite number; 0 is written in its place");
  }
  return all;
}

// The models below the root (the root first), each before its children, in
// list order; descend(model) says whether to look below a model.
template <class Visit, class Descend>
void WalkTree(FBModel& root, Visit visit, Descend descend) {
  // An explicit stack instead of recursion, so a very deep tree cannot exhaust the call stack.
  std::vector<FBModel*> pending{&root};
  while (!pending.empty()) {
    FBModel* model = pending.back();
    pending.pop_back();
    visit(*model);
    // The model has been visited by now, even when its children are skipped.
    if (!descend(*model)) continue;
    // Pushed last to first, so that the first child is popped next. A root with children A and B,
    // where A has a child A1, is visited as root, A, A1, B.
    for (int i = model->Children.GetCount() - 1; i >= 0; --i) {
      if (FBModel* child = model->Children[i]) pending.push_back(child);
    }
  }
}

bool IsBone(const FBModel& model) { return model.Is(FBModelSkeleton::TypeInfo); }
bool IsMarker(const FBModel& model) { return model.Is(FBModelMarker::TypeInfo); }

// Finds the take and the root model and starts an empty selection of the
// take; the scene lock is held. Refused while the host records: devices add
// keys to one curve after another, so a copy taken meanwhile could end in a
// frame made of two samples.
Status BeginSelection(host::Runtime& runtime, const TakeExportRequest& request, FBTake*& take, FBModel*& root,
                      ExportSelection& selection) {
  // Both must hold: a host set to record but not playing does not block the export.
  if (runtime.IsRecording() && runtime.IsPlaying()) {
    const FBTake* recorded = runtime.GetCurrentTake();
    return Status::Error(
        InScene(request, "the host is recording" +
                             (recorded ? " into take " + Quoted(recorded->Name.Get().AsStdString()) : "") +
                             "; stop the recording before exporting"));
  }
  std::string known;
  take = FindTake(runtime, request.take, known);
  if (!take)
    return Status::Error(InScene(request, "no take named " + Quoted(request.take) + "; its takes are " + known));
  root = host::Access::FindModel(runtime.GetScene(), request.rootModel.c_str());
  if (!root) return Status::Error(InScene(request, "no model named " + Quoted(request.rootModel)));
  // Clears whatever an earlier export left in the caller's selection; the failures above return
  // before this and leave it alone.
  selection = ExportSelection{};
  selection.takeName = request.take;
  return Status::Ok();
}

using Namer = std::vector<std::string> (*)(const std::vector<std::string>&, std::string&);

// An empty result from the namer is read as a name clash, so the selection must hold at least one
// object; both callers make sure of that first.
Status NameObjects(const TakeExportRequest& request, const char* kind, Namer namer, ExportSelection& selection) {
  std::vector<std::string> longNames;
  for (const ExportObject& object : selection.objects) longNames.push_back(object.longName);
  std::string duplicate;
  std::vector<std::string> names = namer(longNames, duplicate);
  if (names.empty()) {
    return Status::Error(InScene(request, std::string("two ") + kind + " models below " + Quoted(request.rootModel) +
                                              " are named " + Quoted(duplicate)));
  }
  for (std::size_t i = 0; i < names.size(); ++i) selection.objects[i].name = std::move(names[i]);
  return Status::Ok();
}

Status CheckSize(const TakeExportRequest& request, const char* kind, std::size_t count) {
  // The limit itself is allowed: 10,000 models pass and 10,001 are refused.
  if (count <= kMaxObjects) return Status::Ok();
  return Status::Error(InScene(request, "model " + Quoted(request.rootModel) + " has " + std::to_string(count) + " " +
                                            kind + " models below it; an export takes at most " +
                                            std::to_string(kMaxObjects)));
}

// The take holds no finite key on the models: none at all, or only values
// that are not numbers.
Status NothingToExport(const TakeExportRequest& request, const char* kind, std::size_t keys) {
  const std::string models = std::string(kind) + " models below " + Quoted(request.rootModel);
  if (keys == 0)
    return Status::Error(InScene(request, "take " + Quoted(request.take) + " has no keys on the " + models));
  return Status::Error(InScene(request, "take " + Quoted(request.take) + " has " + std::to_string(keys) +
                                            " keys on the " + models + ", none of them a finite number"));
}

}  // namespace

std::string InScene(const TakeExportRequest& request, const std::string& text) {
  return request.source.empty() ? text : request.source + ": " + text;
}

Status SelectBones(host::Runtime& runtime, const TakeExportRequest& request, ExportSelection& selection) {
  // Held until return, because the take, the model pointers and the animation map all point into
  // the scene. It also makes the copied curves belong to one state of it.
  std::lock_guard<std::recursive_mutex> lock(runtime.GetSceneMutex());
  FBTake* take = nullptr;
  FBModel* root = nullptr;
  if (Status found = BeginSelection(runtime, request, take, root, selection); !found) return found;

  // The walk stops at each bone it meets, so this collects only the topmost bone of each branch. A
  // root that is itself a bone is the single entry.
  std::vector<FBModel*> tops;
  WalkTree(
      *root,
      [&tops](FBModel& model) {
        if (IsBone(model)) tops.push_back(&model);
      },
      [](const FBModel& model) { return !IsBone(model); });
  if (tops.empty()) {
    return Status::Error(InScene(request, "model " + Quoted(request.rootModel) + " has no bone (skeleton) models"));
  }
  if (tops.size() > 1) {
    std::string listed;
    for (const FBModel* top : tops) listed += (listed.empty() ? "" : ", ") + Quoted(top->LongName.Get().AsStdString());
    return Status::Error(InScene(request, "model " + Quoted(request.rootModel) + " holds " +
                                              std::to_string(tops.size()) + " bone chains (" + listed +
                                              "); a BVH file has one, so name the top bone of one of them"));
  }

  // The second walk goes down from the top bone and enters bones only, so a bone that hangs below
  // some other kind of model inside the chain is not reached.
  std::vector<FBModel*> bones;
  std::map<const FBModel*, int> indexOf;
  WalkTree(
      *tops.front(),
      [&](FBModel& model) {
        if (!IsBone(model)) return;
        // bones and selection.objects grow together, so one index serves both, here and in the
        // curve loop below.
        const int index = static_cast<int>(bones.size());
        const FBModel* parent = model.Parent.Get();
        const auto parentIndex = indexOf.find(parent);
        // A parent is visited before its children, so its index is already known. With Hips, Spine
        // and Head in a chain the parents are -1, 0 and 1.
        const int parentAt = &model == tops.front() || parentIndex == indexOf.end() ? -1 : parentIndex->second;
        indexOf[&model] = index;
        bones.push_back(&model);
        ExportObject object;
        object.longName = model.LongName.Get().AsStdString();
        object.parent = parentAt;
        // Addressed by index, since the push_back that follows may move the objects.
        if (parentAt >= 0) selection.objects[parentAt].children.push_back(index);
        selection.objects.push_back(std::move(object));
      },
      IsBone);
  // Checked before the curves are copied, which is the costly part.
  if (Status sized = CheckSize(request, "bone", bones.size()); !sized) return sized;

  const AnimationMap animations = BaseLayerAnimations(*take);
  bool keyed = false;
  std::size_t keys = 0;
  for (std::size_t i = 0; i < bones.size(); ++i) {
    ExportObject& object = selection.objects[i];
    keys += CopyCurves(animations, *bones[i], kTranslation, bones[i]->Translation.Get(), object.translation,
                       selection.warnings);
    keys += CopyCurves(animations, *bones[i], kRotation, bones[i]->Rotation.Get(), object.rotation, selection.warnings);
    // A bone without keys stays in the selection, because removing it would break the parent and
    // child indices. One finite key on any bone is enough for the export to go on.
    keyed = keyed || HasKeys(object.translation) || HasKeys(object.rotation);
  }
  if (!keyed) return NothingToExport(request, "bone", keys);
  return NameObjects(request, "bone", StreamNames, selection);
}

Status SelectMarkers(host::Runtime& runtime, const TakeExportRequest& request, ExportSelection& selection) {
  std::lock_guard<std::recursive_mutex> lock(runtime.GetSceneMutex());
  FBTake* take = nullptr;
  FBModel* root = nullptr;
  if (Status found = BeginSelection(runtime, request, take, root, selection); !found) return found;

  // Unlike the bone walk, this one looks below every model, so markers are found at any depth and
  // under any kind of parent, the root included.
  std::vector<FBModel*> markers;
  WalkTree(
      *root,
      [&markers](FBModel& model) {
        if (IsMarker(model)) markers.push_back(&model);
      },
      [](const FBModel&) { return true; });
  if (markers.empty()) {
    return Status::Error(InScene(request, "model " + Quoted(request.rootModel) + " has no marker models"));
  }
  if (Status sized = CheckSize(request, "marker", markers.size()); !sized) return sized;

  const AnimationMap animations = BaseLayerAnimations(*take);
  std::size_t keys = 0;
  for (FBModel* marker : markers) {
    ExportObject object;
    object.longName = marker->LongName.Get().AsStdString();
    keys += CopyCurves(animations, *marker, kTranslation, marker->Translation.Get(), object.translation,
                       selection.warnings);
    // Markers without a finite key are dropped here, after the size check has counted them.
    // Nothing refers to a marker by index, so the list can close up; warnings about a dropped
    // marker remain.
    if (HasKeys(object.translation)) selection.objects.push_back(std::move(object));
  }
  // keys tells the two messages apart: 0 when the take never touched these markers, more when
  // every value it held was left out.
  if (selection.objects.empty()) return NothingToExport(request, "marker", keys);
  return NameObjects(request, "marker", MarkerStreamNames, selection);
}

}  // namespace animhost
