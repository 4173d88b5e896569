// The model template tree: one subject template per subject under the root,
// marker templates under their subject, bone templates nested by parentage,
// and the animation nodes they carry.
#include <algorithm>
#include <string>
#include <string_view>

#include "RavloMobuOpticalDevice.h"
#include "RavloMobuOpticalDeviceTexts.h"
#include "RavloMobuOpticalDeviceTreeWalks.h"

using namespace ORSDK2015;

// Builds the tree of templates from the reader's records and makes the animation nodes bound to
// them. CreateOpticalModelTemplates has the reader rebuild its records, or on a restored device
// uses those it has; BuildTemplates then adds what is missing, and NodeMapsChanged refreshes the
// buffers and node table. Templates are looked up by key in the subject, marker and bone maps, so
// a second build adds only new ones. The live-nodes lock is taken before the data guard.
std::string SubjectNameFromLongName(std::string longName) {
  const std::size_t colon = longName.find(':');
  // The first colon divides: "Ann:L:Hips" gives "Ann". With no colon, or one in first place as in
  // ":Hips", the whole name comes back.
  if (colon == std::string::npos || colon == 0) return longName;
  return longName.substr(0, colon);
}

std::string ObjectNameFromLongName(std::string longName) { return std::string(ObjectPartOf(longName)); }

// The view points into the caller's text and is good only while that lives. It splits at the same
// colon as SubjectNameFromLongName, so "Ann:L:Hips" gives "L:Hips".
std::string_view ObjectPartOf(std::string_view longName) {
  const std::size_t colon = longName.find(':');
  if (colon == std::string_view::npos || colon == 0) return longName;
  return longName.substr(colon + 1);
}

void RavloSimpleDeviceOptical::CreateRootTemplate() {
  if (mRestoredFromScene && !mModelName.empty()) {
    mRootTemplate = new FBModelTemplate("", RESTORED_ROOT_TEMPLATE_NAME, kFBModelTemplateRoot);
    mRootTemplate->LongName = mModelName.c_str();
  } else {
    mRootTemplate = new FBModelTemplate(ROOT_TEMPLATE_PREFIX, ROOT_TEMPLATE_NAME, kFBModelTemplateRoot);
  }
  mRootTemplateIndex = ModelTemplate.Add(mRootTemplate);
}

void RavloSimpleDeviceOptical::CreateOpticalModelTemplates() {
  if (!mDataReader) return;
  // A failed rebuild leaves the template tree as it is; the reason is shown if there is one.
  if (!mRestoredFromScene && !mDataReader->RebuildOpticalModelHierachy(mStripCharacterName)) {
    if (!mDataReader->DiscoveryRefusal().empty()) Information = mDataReader->DiscoveryRefusal().c_str();
    return;
  }
  // The record keeps no unlabelled records, only how many slots the tree had.
  if (mRestoredFromScene) {
    const int settingsSlots = mStreamUnlabeledMarkers ? mDataReader->mUnlabeledMarkerCount.load() : 0;
    // A negative count means that none was restored, so the settings decide; 0 is a count of its
    // own and is passed on.
    mDataReader->RestoreUnlabeledSlots(mRestoredUnlabeledSlots >= 0 ? mRestoredUnlabeledSlots : settingsSlots);
  }
  const LiveNodesWriteLock nodes(mLiveNodesMutex);
  {
    const RavloDataReader::DataGuard data(*mDataReader);
    // The data guard ends with this scope, before NodeMapsChanged takes its own.
    BuildTemplates(data, nodes);
  }
  NodeMapsChanged(nodes);
}

// To be called after a change to the node maps, with the live-nodes lock held, as the parameter
// shows. The record keys and their generation are read under one guard, so they belong together.
void RavloSimpleDeviceOptical::NodeMapsChanged(const LiveNodesWriteLock& nodes) {
  ReserveKeyBuffers(nodes);
  if (!mDataReader) return;
  // Here rather than in the first evaluation, which would wait for it.
  const RavloDataReader::DataGuard data(*mDataReader);
  BuildLiveNodeTable(mDataReader->RecordKeys().get(), mDataReader->RecordGeneration());
}

void RavloSimpleDeviceOptical::ReserveKeyBuffers(const LiveNodesWriteLock&) {
  ++mNodesVersion;
  // The table counts a bone once, while its translation and rotation are separate frame keys: 50
  // bones and 20 markers reserve 50 and 20 entries, and 120 keys.
  const std::size_t bones = std::max(mBoneTranslationNodes.size(), mBoneRotationNodes.size());
  mRecordingTable.bones.reserve(bones);
  mRecordingTable.markers.reserve(mMarkerTranslationNodes.size());
  mFrameKeys.reserve(mBoneTranslationNodes.size() + mBoneRotationNodes.size() + mMarkerTranslationNodes.size());
  // Touched here, so that the first recorded frame meets no fresh pages.
  mFrameKeys.resize(mFrameKeys.capacity());
  mFrameKeys.clear();
}

void RavloSimpleDeviceOptical::BuildTemplates(const RavloDataReader::DataGuard&, const LiveNodesWriteLock&) {
  RavloDataReader& reader = *mDataReader;
  if (!mRootTemplate) CreateRootTemplate();

  for (const std::string& subject : reader.mSubjectNames) FindOrCreateSubjectTemplate(subject, mRootTemplate);

  for (const auto& [markerKey, record] : reader.mMarkerData) {
    if (!record || FindExistingModelTemplate(markerKey.c_str(), false)) continue;
    // The template makers take the key by non-const reference, which the map's own key cannot
    // give.
    std::string key = markerKey;
    FBModelTemplate* marker = CreateMarkerModelTemplate(key, record);
    mMarkerTemplates[key] = marker;
    FindOrCreateSubjectTemplate(record->subjectName, mRootTemplate)->Children.Add(marker);
  }

  // A restored device rebuilds the slots its record kept, whatever the setting.
  if ((mStreamUnlabeledMarkers || mRestoredFromScene) && !reader.mUnlabeledMarkerData.empty()) {
    FBModelTemplate* unlabeled = FindOrCreateSubjectTemplate(UNLABELED_MARKER_ROOT, mRootTemplate);
    for (const auto& [markerKey, record] : reader.mUnlabeledMarkerData) {
      if (!record || FindExistingModelTemplate(markerKey.c_str(), false)) continue;
      std::string key = markerKey;
      FBModelTemplate* marker = CreateMarkerModelTemplate(key, record);
      // Unlabelled markers share this map with the labelled ones, so FindExistingModelTemplate and
      // DeleteOpticalModelTemplates cover both.
      mMarkerTemplates[key] = marker;
      unlabeled->Children.Add(marker);
    }
  }

  if (reader.mSkeletonData.empty()) return;
  // Bones get their templates before any is attached, because the map's order need not put a
  // parent before its child.
  for (const auto& [boneKey, record] : reader.mSkeletonData) {
    if (!record || FindExistingModelTemplate(boneKey.c_str(), true)) continue;
    std::string key = boneKey;
    mBoneTemplates[key] = CreateBoneModelTemplate(key, record);
  }
  // Every bone, old and new, hangs under its parent bone, or its subject for
  // a root; an attachment stays when the parent is not known.
  for (const auto& [boneKey, record] : reader.mSkeletonData) {
    if (!record) continue;
    FBModelTemplate* subject = FindOrCreateSubjectTemplate(record->subjectName, mRootTemplate);
    const auto bone = mBoneTemplates.find(boneKey);
    if (bone == mBoneTemplates.end() || !bone->second) continue;
    FBModelTemplate* parent = nullptr;
    if (record->isRoot) {
      parent = subject;
    } else if (const auto found = mBoneTemplates.find(record->parentKey); found != mBoneTemplates.end()) {
      parent = found->second;
    }
    // The check keeps a rebuild from adding a bone to the same parent twice.
    if (parent && parent->Children.Find(bone->second) < 0) parent->Children.Add(bone->second);
  }
}

FBModelTemplate* RavloSimpleDeviceOptical::FindOrCreateSubjectTemplate(std::string subject, FBModelTemplate* parent) {
  // A reference into the map: a missing subject gets a null entry, which the new template then
  // fills. parent matters only when the template is made.
  FBModelTemplate*& slot = mSubjectTemplates[subject];
  if (slot) return slot;
  slot = new FBModelTemplate(subject.c_str(), SUBJECT_TEMPLATE_NAME, kFBModelTemplateNull);
  if (parent) parent->Children.Add(slot);
  return slot;
}

FBAnimationNode* RavloSimpleDeviceOptical::CreateNode(const std::string& name, const char* dataType) {
  FBAnimationNode* node =
      AnimationNodeOutCreate(mAnimationNodeCount, name.c_str(), dataType, true, nullptr, nullptr, false);
  node->SetBufferType(false);
  return node;
}

FBModelTemplate* RavloSimpleDeviceOptical::CreateBoneModelTemplate(std::string& key, OpticalSkeletonData* record) {
  auto* bone = new FBModelTemplate(record->subjectName.c_str(), key.c_str(), kFBModelTemplateSkeleton);
  FBAnimationNode* translation = CreateNode(key + TRANSLATION_NODE_SUFFIX, DATA_TYPE_TRANSLATION);
  mBoneTranslationNodes[key] = translation;
  // The count is the number handed to the node, so it must go up after each CreateNode: from 6,
  // translation gets 6, rotation 7, and the next node 8.
  ++mAnimationNodeCount;
  FBAnimationNode* rotation = CreateNode(key + ROTATION_NODE_SUFFIX, DATA_TYPE_ROTATION);
  mBoneRotationNodes[key] = rotation;
  ++mAnimationNodeCount;
  bone->Bindings.Add(translation);
  bone->Bindings.Add(rotation);
  return bone;
}

FBModelTemplate* RavloSimpleDeviceOptical::CreateMarkerModelTemplate(std::string& key, OpticalMarkerData* record) {
  auto* marker = new FBModelTemplate(record->subjectName.c_str(), key.c_str(), kFBModelTemplateMarker);
  // A marker has one node, which carries the plain key; a bone's two need suffixes to differ.
  FBAnimationNode* translation = CreateNode(key, DATA_TYPE_TRANSLATION);
  mMarkerTranslationNodes[key] = translation;
  ++mAnimationNodeCount;
  marker->Bindings.Add(translation);
  return marker;
}

FBModelTemplate* RavloSimpleDeviceOptical::FindExistingModelTemplate(const char* key, bool bone) {
  // Separate maps let a bone and a marker have the same key.
  const ModelTemplateMap& templates = bone ? mBoneTemplates : mMarkerTemplates;
  const auto found = templates.find(std::string_view(key));
  return found == templates.end() ? nullptr : found->second;
}

FBModelTemplate* RavloSimpleDeviceOptical::FindParentTemplate(FBModelTemplate* start, FBModelTemplate* target) {
  return ravlo::device::TemplateParents(start).Of(target);
}
