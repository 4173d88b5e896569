// Binding: a model bound to the root template gets one null per subject, one
// marker model per marker and one skeleton model per bone under it, found by
// name where they exist; the streaming settings show and hide them.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "RavloMobuOpticalDevice.h"
#include "RavloMobuOpticalDeviceTexts.h"
#include "RavloMobuOpticalDeviceTreeWalks.h"

using namespace ORSDK2015;
using ravlo::device::ChildMarkerNames;
using ravlo::device::LongNameOf;
using ravlo::device::ModelNames;
using ravlo::device::TemplateParents;

namespace {

constexpr std::size_t UNLABELED_PREFIX_LENGTH = sizeof(UNLABELED_MARKER_ROOT) - 1;

bool StartsWithUnlabeled(const std::string& longName) {
  return longName.compare(0, UNLABELED_PREFIX_LENGTH, UNLABELED_MARKER_ROOT) == 0;
}

void ColourMarker(FBModelMarker& marker) {
  marker.Color = FBColor(MARKER_COLOR_RED, MARKER_COLOR_GREEN, MARKER_COLOR_BLUE);
  marker.Look = MARKER_LOOK;
}

// The subject model's name with the number n (0: none), "Bob 2:RootNode".
std::string SubjectModelName(const std::string& subject, int number) {
  if (number == 0) return subject + SUBJECT_MODEL_SUFFIX;
  char digits[10];
  std::snprintf(digits, sizeof digits, "%d", number);
  return subject + SUBJECT_NUMBER_SEPARATOR + digits + SUBJECT_MODEL_SUFFIX;
}

// A child of the binding root that stands for the subject: named exactly as
// its null, or numbered ("Bob 3:RootNode" for Bob).
bool IsSubjectModelOf(const std::string& subject, const std::string& longName) {
  if (longName == SubjectModelName(subject, 0)) return true;
  const std::string prefix = subject + SUBJECT_NUMBER_SEPARATOR;
  return SubjectNameFromLongName(longName).compare(0, prefix.size(), prefix) == 0;
}

// "P:O": the subject part of the model searched under, the object part of
// the template.
std::string ModelNameUnder(const FBModel& parentModel, const FBModelTemplate& modelTemplate) {
  return SubjectNameFromLongName(LongNameOf(parentModel)) + ":" + ObjectNameFromLongName(LongNameOf(modelTemplate));
}

// ModelNameUnder for many templates under one model: the model's subject
// part is read once, and the name is written into one buffer.
class NamesUnder {
 public:
  explicit NamesUnder(const FBModel& parentModel) : mSubject(SubjectNameFromLongName(LongNameOf(parentModel))) {}
  const std::string& Of(const FBModelTemplate& modelTemplate) {
    const std::string templateName = LongNameOf(modelTemplate);
    mName.assign(mSubject).append(1, ':').append(ObjectPartOf(templateName));
    return mName;
  }

 private:
  const std::string mSubject;
  std::string mName;
};

// The subject template above each template: the first one up the parent
// chain that is a subject's, remembered for every template passed on the way.
class SubjectTemplateAbove {
 public:
  SubjectTemplateAbove(const ModelTemplateMap& subjects, const TemplateParents& parents) : mParents(parents) {
    for (const auto& entry : subjects) {
      if (entry.second) mAbove.emplace(entry.second, entry.second);
    }
  }
  // Null when there is none up from start (start included).
  FBModelTemplate* Of(FBModelTemplate* start) {
    mWalked.clear();
    FBModelTemplate* subject = nullptr;
    for (FBModelTemplate* at = start; at; at = mParents.Of(at)) {
      if (const auto known = mAbove.find(at); known != mAbove.end()) {
        subject = known->second;
        break;
      }
      mWalked.push_back(at);
    }
    for (FBModelTemplate* passed : mWalked) mAbove.emplace(passed, subject);
    return subject;
  }

 private:
  const TemplateParents& mParents;
  std::unordered_map<const FBModelTemplate*, FBModelTemplate*> mAbove;
  std::vector<FBModelTemplate*> mWalked;
};

}  // namespace

// One binding, from the host's notification to the live path, crosses these
// files:
//   ModelTemplateBindNotify (this file)
//   -> CreateOpticalModelTemplates (Templates): the reader rediscovers the
//      stream (RebuildOpticalModelHierachy, Data); BuildTemplates grows the
//      tree with its nodes; NodeMapsChanged brings what the live path and
//      recording keep per node up to date
//   -> UpdateModelBindings (this file): subjects, markers, bones and their
//      parenting, one pass each, with the tree caches of TreeWalks.h; then
//      the models in the stream's order (StreamOrder)
//   -> recolouring, show and hide by stream kind, status and live flag (this
//      file).
bool RavloSimpleDeviceOptical::ModelTemplateBindNotify(FBModel* /*model*/, int index, FBModelTemplate* rootTemplate) {
  if (GetObjectStatus(kFBStatusCreating) || GetObjectStatus(kFBStatusRetrieving) ||
      GetObjectStatus(kFBStatusDestroying)) {
    return true;
  }
  if (!rootTemplate) return true;
  FBModel* bindingRoot = rootTemplate->Model;
  if (!bindingRoot) return true;
  // A model bound to a subject, bone or marker template is the user's own
  // choice for it; taking that template for the root would have shutdown
  // delete it twice.
  if (ModelTemplate[index] != rootTemplate) return true;
  mRootTemplateIndex = index;
  mRootTemplate = rootTemplate;
  CreateOpticalModelTemplates();
  // UpdateModelBindings(true), and the show passes, with one walk of the
  // tree: from here on no template changes its place.
  const TemplateParents parents(mRootTemplate, TemplateCount());
  BindModels(parents);
  ColourGrandchildMarkers(*bindingRoot);
  ShowBones(mStreamBones);
  // ShowMarkers, then ShowUnlabeledMarkers, in one pass.
  ShowMarkerModels(parents, mStreamMarkers, mStreamUnlabeledMarkers);
  Status = STATUS_MODEL_BOUND;
  mModelBound = true;
  if (mFirstBindPending) {
    Online = true;
    mFirstBindPending = false;
  }
  return true;
}

bool RavloSimpleDeviceOptical::ModelTemplateUnBindNotify(int /*index*/, FBModelTemplate* /*rootTemplate*/) {
  mModelBound = false;
  return true;
}

void RavloSimpleDeviceOptical::UpdateModelBindings(bool bind) {
  if (!mRootTemplate) return;
  if (!bind) {
    UnbindModels();
    return;
  }
  BindModels(TemplateParents(mRootTemplate, TemplateCount()));
}

std::size_t RavloSimpleDeviceOptical::TemplateCount() const {
  return mSubjectTemplates.size() + mMarkerTemplates.size() + mBoneTemplates.size();
}

void RavloSimpleDeviceOptical::BindModels(const TemplateParents& parents) {
  FBModel* bindingRoot = mRootTemplate ? mRootTemplate->Model.Get() : nullptr;
  if (!bindingRoot) return;
  // Binding changes no template's place: parents answers for every pass.
  BindSubjectModels(*bindingRoot);
  BindMarkerModels(parents);
  BindBoneModels(parents);
  PlaceBoneModels(parents);
  OrderModelsAsStreamed();
}

void RavloSimpleDeviceOptical::UnbindModels() {
  mRootTemplate->Model = nullptr;
  for (const ModelTemplateMap* templates : {&mSubjectTemplates, &mMarkerTemplates, &mBoneTemplates}) {
    for (const auto& entry : *templates) {
      if (entry.second) entry.second->Model = nullptr;
    }
  }
}

void RavloSimpleDeviceOptical::BindSubjectModels(FBModel& bindingRoot) {
  for (const auto& [subject, subjectTemplate] : mSubjectTemplates) {
    if (!subjectTemplate) continue;
    if (subjectTemplate->Model.Get()) {
      // Moves to the first child of the binding root that stands for it.
      for (int i = 0; i < bindingRoot.Children.GetCount(); ++i) {
        FBModel* child = bindingRoot.Children[i];
        if (child && IsSubjectModelOf(subject, LongNameOf(*child))) {
          subjectTemplate->Model = child;
          break;
        }
      }
      continue;
    }
    // A model that carries the name is never taken: it pushes the new null
    // to the next number, and the last number is used even when taken.
    int number = 0;
    std::string name = SubjectModelName(subject, number);
    while (FBFindModelByLabelName(name.c_str()) && number != MAX_SUBJECT_NUMBER)
      name = SubjectModelName(subject, ++number);
    auto* null = new FBModelNull(name.c_str());
    null->Show = true;
    bindingRoot.Children.Add(null);
    AddModelToCleanupList(&bindingRoot);
    subjectTemplate->Model = null;
  }
}

// Each marker's model: a marker child of its parent template's model by name,
// made there when missing, or without a parent model the model labelled by
// the key.
void RavloSimpleDeviceOptical::BindMarkerModels(const TemplateParents& parents) {
  // The children of each parent model, by name, read once: markers under one
  // parent are many (up to the reader's cap of unlabelled slots).
  struct Children {
    ChildMarkerNames byName;
    NamesUnder names;
  };
  std::unordered_map<FBModel*, Children> childrenOf;
  FBModel* lastParentModel = nullptr;
  Children* lastChildren = nullptr;  // of lastParentModel: markers come by subject
  for (const auto& [key, marker] : mMarkerTemplates) {
    if (!marker) continue;
    FBModelTemplate* parent = parents.Of(marker);
    FBModel* parentModel = parent ? parent->Model.Get() : nullptr;
    Children* children = nullptr;
    const std::string* name = &key;
    FBModel* model = nullptr;
    if (parentModel) {
      if (parentModel != lastParentModel) {
        lastParentModel = parentModel;
        lastChildren =
            &childrenOf.try_emplace(parentModel, Children{ChildMarkerNames(*parentModel), NamesUnder(*parentModel)})
                 .first->second;
      }
      children = lastChildren;
      name = &children->names.Of(*marker);
      model = children->byName.Find(*name);
    } else {
      model = FBFindModelByLabelName(key.c_str());
    }
    if (!model) {
      auto* made = new FBModelMarker(name->c_str());
      made->Show = true;
      ColourMarker(*made);
      if (children) children->byName.Add(*made, *name);
      model = made;
    }
    marker->Model = model;
  }
}

// Each bone's model: found by name at any depth under its subject's model (or
// its parent template's), or labelled by the key without either; made when
// missing and placed by PlaceBoneModels.
void RavloSimpleDeviceOptical::BindBoneModels(const TemplateParents& parents) {
  SubjectTemplateAbove subjectAbove(mSubjectTemplates, parents);
  // The models below each search model, by name, found once: nothing is
  // attached while bones are bound.
  std::unordered_map<FBModel*, ModelNames> namesBelow;
  FBModel* lastSearchModel = nullptr;
  const ModelNames* lastNames = nullptr;  // below lastSearchModel: bones come by subject
  for (const auto& [key, bone] : mBoneTemplates) {
    if (!bone) continue;
    FBModelTemplate* parent = parents.Of(bone);
    FBModelTemplate* subject = subjectAbove.Of(parent);
    // A bone attached nowhere has no template to search under: it is bound
    // by its key, like a bone whose search template has no model.
    FBModelTemplate* searchUnder = subject && subject->Model.Get() ? subject : parent;
    FBModel* searchModel = searchUnder ? searchUnder->Model.Get() : nullptr;
    std::string name = key;
    FBModel* model = nullptr;
    if (searchModel) {
      if (searchModel != lastSearchModel) {
        lastSearchModel = searchModel;
        lastNames = &namesBelow.try_emplace(searchModel, searchModel).first->second;
      }
      name = ModelNameUnder(*searchModel, *bone);
      model = lastNames->Find(name);
    } else {
      model = FBFindModelByLabelName(key.c_str());
    }
    if (!model) {
      model = new FBModelSkeleton(name.c_str());
      model->Show = true;
    }
    bone->Model = model;
  }
}

// Each bone model under its parent bone's model (the subject's null for a
// root); repeated while the count of bones without a parent template moves.
void RavloSimpleDeviceOptical::PlaceBoneModels(const TemplateParents& parents) {
  int unplacedBefore = 0;
  for (;;) {
    int unplaced = 0;
    for (const auto& [key, bone] : mBoneTemplates) {
      FBModel* model = bone ? bone->Model.Get() : nullptr;
      if (!model) continue;
      FBModelTemplate* parent = parents.Of(bone);
      if (!parent) {
        ++unplaced;
        continue;
      }
      FBModel* parentModel = parent->Model;
      if (parentModel && parentModel->Children.Find(model) < 0) parentModel->Children.Add(model);
    }
    if (unplaced == 0 || unplaced == unplacedBefore) break;
    unplacedBefore = unplaced;
  }
}

void RavloSimpleDeviceOptical::ColourGrandchildMarkers(FBModel& bindingRoot) {
  for (int c = 0; c < bindingRoot.Children.GetCount(); ++c) {
    FBModel* child = bindingRoot.Children[c];
    if (!child) continue;
    for (int g = 0; g < child->Children.GetCount(); ++g) {
      FBModel* grandchild = child->Children[g];
      if (grandchild && grandchild->Is(FBModelMarker::TypeInfo)) ColourMarker(*static_cast<FBModelMarker*>(grandchild));
    }
  }
}

FBModel* RavloSimpleDeviceOptical::FindModelRecursive(FBString& name, FBModel* parent) {
  return ModelNames(parent).Find(name.AsStdString());
}

void RavloSimpleDeviceOptical::AddModelToCleanupList(FBModel* model) {
  if (std::find(mCleanupModels.begin(), mCleanupModels.end(), model) == mCleanupModels.end())
    mCleanupModels.push_back(model);
}

void RavloSimpleDeviceOptical::ShowBones(bool show) {
  for (const auto& entry : mBoneTemplates) {
    if (FBModel* model = entry.second ? entry.second->Model.Get() : nullptr) model->Show = show;
  }
}

void RavloSimpleDeviceOptical::ShowMarkers(bool show) {
  if (!mMarkerTemplates.empty()) ShowMarkerModels(TemplateParents(mRootTemplate, TemplateCount()), show, {});
}

void RavloSimpleDeviceOptical::ShowUnlabeledMarkers(bool show) {
  if (!mMarkerTemplates.empty()) ShowMarkerModels(TemplateParents(mRootTemplate, TemplateCount()), {}, show);
}

void RavloSimpleDeviceOptical::ShowMarkerModels(const TemplateParents& parents, std::optional<bool> labelled,
                                                std::optional<bool> unlabeled) {
  for (const auto& entry : mMarkerTemplates) {
    FBModel* model = entry.second ? entry.second->Model.Get() : nullptr;
    if (!model || !parents.Of(entry.second)) continue;
    const std::optional<bool>& show = StartsWithUnlabeled(LongNameOf(*model)) ? unlabeled : labelled;
    if (show) model->Show = *show;
  }
}
