#pragma once
// Walks over host trees (model templates, models) for the device. They keep an
// explicit stack instead of recursing: a scene file decides how deep a tree
// is, and a deep one must not overflow the user-interface thread's stack.
#include <fbsdk/fbsdk.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace ravlo::device {

// Long names of host objects, copied out of the property.
inline std::string LongNameOf(const ORSDK2015::FBComponent& component) {
  return component.LongName.Get().AsStdString();
}

// Visits every descendant of root (root not included) depth first in
// pre-order, children in list order, null entries skipped. visit(parent,
// child) answers true to stop the walk, and changes no child list; the result
// is the child it stopped at.
template <class Node, class Visit>
Node* FindDescendant(Node* root, Visit visit) {
  if (root == nullptr) return nullptr;
  struct Frame {
    Node* node;
    int next;
    int count;  // of the node's children, read once: a list may be long
  };
  std::vector<Frame> pending{{root, 0, root->Children.GetCount()}};
  while (!pending.empty()) {
    Frame& top = pending.back();
    if (top.next >= top.count) {
      pending.pop_back();
      continue;
    }
    Node* child = top.node->Children[top.next++];
    if (child == nullptr) continue;
    if (visit(*top.node, *child)) return child;
    pending.push_back({child, 0, child->Children.GetCount()});
  }
  return nullptr;
}

// Visits root and every descendant after its own children, children from the
// last to the first, null entries skipped. visit may empty the child list of
// the node it is given, or delete the node unless it is root.
template <class Node, class Visit>
void VisitPostOrderLastFirst(Node* root, Visit visit) {
  if (root == nullptr) return;
  struct Frame {
    Node* node;
    int next;  // index of the next child to walk, counting down
  };
  std::vector<Frame> pending{{root, root->Children.GetCount() - 1}};
  while (!pending.empty()) {
    Frame& top = pending.back();
    if (top.next < 0) {
      Node* done = top.node;
      pending.pop_back();
      visit(*done);
      continue;
    }
    Node* child = top.node->Children[top.next--];
    if (child != nullptr) pending.push_back({child, child->Children.GetCount() - 1});
  }
}

// The parent of every template under root, from one walk. A template sits in
// one child list at most, so this is the one that a search for it finds:
// FindParentTemplate answers from it.
class TemplateParents {
 public:
  explicit TemplateParents(ORSDK2015::FBModelTemplate* root) {
    FindDescendant(root, [this](ORSDK2015::FBModelTemplate& parent, ORSDK2015::FBModelTemplate& child) {
      mParents.emplace(&child, &parent);
      return false;
    });
  }
  // Null for the root, and for templates not under it.
  ORSDK2015::FBModelTemplate* Of(const ORSDK2015::FBModelTemplate* child) const {
    const auto found = mParents.find(child);
    return found == mParents.end() ? nullptr : found->second;
  }

 private:
  std::unordered_map<const ORSDK2015::FBModelTemplate*, ORSDK2015::FBModelTemplate*> mParents;
};

// The first model of each long name below a root, as a depth-first,
// pre-order search finds it, from one walk; FindModelRecursive answers from
// it. Valid while the tree below the root does not change.
class ModelNames {
 public:
  explicit ModelNames(ORSDK2015::FBModel* root) {
    FindDescendant(root, [this](ORSDK2015::FBModel&, ORSDK2015::FBModel& child) {
      mFirst.emplace(LongNameOf(child), &child);
      return false;
    });
  }
  ORSDK2015::FBModel* Find(const std::string& longName) const {
    const auto found = mFirst.find(longName);
    return found == mFirst.end() ? nullptr : found->second;
  }

 private:
  std::unordered_map<std::string, ORSDK2015::FBModel*> mFirst;
};

// The first marker model of each long name among a model's direct children,
// in list order, from one pass over the list. Valid while only Add changes
// the list.
class ChildMarkerNames {
 public:
  explicit ChildMarkerNames(ORSDK2015::FBModel& parent) : mParent(parent) {
    for (int i = 0; i < parent.Children.GetCount(); ++i) {
      ORSDK2015::FBModel* child = parent.Children[i];
      if (child && child->Is(ORSDK2015::FBModelMarker::TypeInfo)) mFirst.emplace(LongNameOf(*child), child);
    }
  }
  ORSDK2015::FBModel* Find(const std::string& longName) const {
    const auto found = mFirst.find(longName);
    return found == mFirst.end() ? nullptr : found->second;
  }
  // Appends a marker model to the parent's child list.
  void Add(ORSDK2015::FBModelMarker& marker) {
    mParent.Children.Add(&marker);
    mFirst.emplace(LongNameOf(marker), &marker);
  }

 private:
  ORSDK2015::FBModel& mParent;
  std::unordered_map<std::string, ORSDK2015::FBModel*> mFirst;
};

}  // namespace ravlo::device
