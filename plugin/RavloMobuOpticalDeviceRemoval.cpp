// Taking the tree down: removing subjects that no longer stream, deleting the
// models made under binding roots, and dismantling the whole template tree.
#include <string>
#include <unordered_set>
#include <vector>

#include "RavloMobuOpticalDevice.h"
#include "RavloMobuOpticalDeviceTreeWalks.h"

using namespace ORSDK2015;
using ravlo::device::LongNameOf;
using ravlo::device::VisitPostOrderLastFirst;

namespace {

// Takes scene models and device templates down at three scopes: one subject that has left the
// stream, the models listed for cleanup, or the whole template tree. Links are cut before the
// objects at their ends are deleted. The subject and whole-tree paths change the template and node
// maps under the live-nodes write lock, then call NodeMapsChanged so that the buffers and node
// table follow.
constexpr std::size_t UNLABELED_PREFIX_LENGTH = sizeof(UNLABELED_MARKER_ROOT) - 1;

// Matching keys are gathered first and erased afterwards, because erasing inside the range loop
// would invalidate its iterator. The whole subject name is compared, not a prefix: for "Ann", the
// key "Ann:Hips" goes and "Anna:Hips" stays.
template <class Map>
void EraseSubjectEntries(Map& entries, const std::string& subject) {
  std::vector<std::string> keys;
  for (const auto& entry : entries) {
    if (SubjectNameFromLongName(entry.first) == subject) keys.push_back(entry.first);
  }
  for (const std::string& key : keys) entries.erase(key);
}

}  // namespace

void RavloSimpleDeviceOptical::RemoveUnusedCharacters() {
  if (!mModelBound || !mRootTemplate) return;
  FBModel* bindingRoot = mRootTemplate->Model;
  if (!bindingRoot || !mDataReader) return;
  std::unordered_set<std::string> streamed;
  {
    // The names are copied in a scope of their own, so the data guard is released before the
    // live-nodes lock is taken. NodeMapsChanged takes the two in the order nodes, then data; the
    // reverse order here could deadlock.
    const RavloDataReader::DataGuard data(*mDataReader);
    streamed.insert(mDataReader->mSubjectNames.begin(), mDataReader->mSubjectNames.end());
  }
  const LiveNodesWriteLock nodes(mLiveNodesMutex);
  // Counting down keeps the remaining indexes right when a deleted child drops out of the list.
  for (int i = bindingRoot->Children.GetCount() - 1; i >= 0; --i) {
    FBModel* child = bindingRoot->Children[i];
    if (!child) continue;
    const std::string longName = LongNameOf(*child);
    // The unlabelled markers' group can have an entry in mSubjectTemplates too, so it is passed
    // over here rather than judged by the streamed names.
    if (longName.compare(0, UNLABELED_PREFIX_LENGTH, UNLABELED_MARKER_ROOT) == 0) continue;
    const std::string subject = SubjectNameFromLongName(longName);
    const auto found = mSubjectTemplates.find(subject);
    if (found == mSubjectTemplates.end() || !found->second) continue;
    if (streamed.count(subject)) continue;
    FBModelTemplate* subjectTemplate = found->second;
    // The templates let go of their models while the models still exist. The template pointer was
    // copied out of the map because DeleteSubjectTemplate erases the entry.
    DisconnectModelFromTemplate(subjectTemplate);
    DeleteChildModels(child);
    child->FBDelete();
    DeleteSubjectTemplate(subjectTemplate);
    DeleteNamespace(subject);
  }
  NodeMapsChanged(nodes);
}

void RavloSimpleDeviceOptical::DeleteSubjectTemplate(FBModelTemplate* subjectTemplate) {
  for (int i = 0; i < mRootTemplate->Children.GetCount(); ++i) {
    if (mRootTemplate->Children[i] == subjectTemplate) {
      mRootTemplate->Children.RemoveAt(i);
      break;
    }
  }
  // The name is found by searching for the pointer and copied before the erase, since the entries
  // below are matched by it.
  std::string subject;
  for (auto entry = mSubjectTemplates.begin(); entry != mSubjectTemplates.end(); ++entry) {
    if (entry->second == subjectTemplate) {
      subject = entry->first;
      mSubjectTemplates.erase(entry);
      break;
    }
  }
  // Bindings go before children: the walk goes down through the child lists, so once these are
  // empty it would no longer reach the lower templates.
  ClearTemplateBindings(subjectTemplate);
  ClearTemplateChildren(subjectTemplate);
  DeleteSubjectAnimationNodes(mBoneTranslationNodes, subject);
  DeleteSubjectAnimationNodes(mBoneRotationNodes, subject);
  DeleteSubjectAnimationNodes(mMarkerTranslationNodes, subject);
  DeleteSubjectChildTemplates(mMarkerTemplates, subject);
  DeleteSubjectChildTemplates(mBoneTemplates, subject);
  subjectTemplate->FBDelete();
}

void RavloSimpleDeviceOptical::DisconnectModelFromTemplate(FBModelTemplate* modelTemplate) {
  VisitPostOrderLastFirst(modelTemplate, [](FBModelTemplate& visited) { visited.Model = nullptr; });
}

void RavloSimpleDeviceOptical::ClearTemplateBindings(FBModelTemplate* modelTemplate) {
  VisitPostOrderLastFirst(modelTemplate, [](FBModelTemplate& visited) { visited.Bindings.RemoveAll(); });
}

void RavloSimpleDeviceOptical::ClearTemplateChildren(FBModelTemplate* modelTemplate) {
  VisitPostOrderLastFirst(modelTemplate, [](FBModelTemplate& visited) { visited.Children.RemoveAll(); });
}

// Deletes what is below model but not model itself, which only loses its child list; both callers
// delete it straight afterwards.
void RavloSimpleDeviceOptical::DeleteChildModels(FBModel* model) {
  VisitPostOrderLastFirst(model, [model](FBModel& visited) {
    visited.Children.RemoveAll();
    if (&visited != model) visited.FBDelete();
  });
}

void RavloSimpleDeviceOptical::DeleteSubjectAnimationNodes(AnimationNodeMap& nodes, std::string& subject) {
  EraseSubjectEntries(nodes, subject);
}

void RavloSimpleDeviceOptical::DeleteSubjectChildTemplates(ModelTemplateMap& templates, std::string& subject) {
  EraseSubjectEntries(templates, subject);
}

void RavloSimpleDeviceOptical::DeleteNamespace(const std::string& name) {
  FBScene* scene = mSystem.Scene;
  if (scene && scene->NamespaceExist(name.c_str())) scene->NamespaceDelete(name.c_str());
}

void RavloSimpleDeviceOptical::DeleteRavloOpticalModels() {
  if (!mRootTemplate) return;
  FBArrayTemplate<FBModel*> roots;
  std::vector<std::string> namespaces;
  for (FBModel* model : mCleanupModels) {
    // Asked again for each: a binding root below one deleted before has gone
    // with it, and its pointer must not be followed.
    FBFree(roots);
    ModelBindingRootsList(roots);
    if (roots.Find(model) < 0) continue;
    namespaces.push_back(SubjectNameFromLongName(LongNameOf(*model)));
    DeleteChildModels(model);
    model->FBDelete();
  }
  mCleanupModels.clear();
  // Namespaces wait until the models are gone. A name listed twice does no harm, as
  // DeleteNamespace checks that it still exists.
  for (const std::string& name : namespaces) DeleteNamespace(name);
  FBFree(roots);
}

void RavloSimpleDeviceOptical::RemoveChildRelationships(ModelTemplateMap& templates) {
  for (const auto& entry : templates) {
    if (entry.second) entry.second->Children.RemoveAll();
  }
}

void RavloSimpleDeviceOptical::RemoveAllBindings(ModelTemplateMap& templates) {
  for (const auto& entry : templates) {
    if (entry.second) entry.second->Bindings.RemoveAll();
  }
}

void RavloSimpleDeviceOptical::DeleteTemplates(ModelTemplateMap& templates) {
  for (const auto& entry : templates) {
    if (entry.second) entry.second->FBDelete();
  }
  templates.clear();
}

void RavloSimpleDeviceOptical::DeleteOpticalModelTemplates(bool removeRoot) {
  if (!mRootTemplate) return;
  const LiveNodesWriteLock nodes(mLiveNodesMutex);
  // Child links and bindings are all cut before a node or template is deleted, so no deletion
  // meets a link to something already gone.
  RemoveChildRelationships(mBoneTemplates);
  RemoveChildRelationships(mMarkerTemplates);
  RemoveChildRelationships(mSubjectTemplates);
  mRootTemplate->Children.RemoveAll();
  RemoveAllBindings(mBoneTemplates);
  RemoveAllBindings(mMarkerTemplates);
  RemoveAllBindings(mSubjectTemplates);
  mRootTemplate->Bindings.RemoveAll();
  mLiveNodeTable = LiveNodeTable{};
  for (AnimationNodeMap* map : {&mBoneTranslationNodes, &mBoneRotationNodes, &mMarkerTranslationNodes}) {
    for (const auto& entry : *map) {
      if (entry.second) AnimationNodeDestroy(entry.second);
    }
    map->clear();
  }
  NodeMapsChanged(nodes);
  DeleteTemplates(mBoneTemplates);
  DeleteTemplates(mMarkerTemplates);
  DeleteTemplates(mSubjectTemplates);
  if (!removeRoot) return;
  // This is the index that ModelTemplate.Add returned in CreateRootTemplate. With removeRoot false
  // the root stays, and BuildTemplates hangs new subjects under it.
  if (mRootTemplateIndex >= 0) ModelTemplate.RemoveAt(mRootTemplateIndex);
  mRootTemplate->FBDelete();
  mRootTemplate = nullptr;
  mRootTemplateIndex = -1;
}
