#pragma once
// Walks over host trees (model templates, models) for the device. They keep an
// explicit stack instead of recursing: a scene file decides how deep a tree
// is, and a deep one must not overflow the user-interface thread's stack.
#include <fbsdk/fbsdk.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "RavloMobuOpticalDeviceHashTable.h"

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
  // expected: about how many templates the tree holds, so that the table
  // never grows on the way.
  explicit TemplateParents(ORSDK2015::FBModelTemplate* root, std::size_t expected = 0) : mParents(expected) {
    FindDescendant(root, [this](ORSDK2015::FBModelTemplate& parent, ORSDK2015::FBModelTemplate& child) {
      mParents.Add(HashOfPointer(&child), Link{&child, &parent});
      return false;
    });
  }
  // Null for the root, and for templates not under it.
  ORSDK2015::FBModelTemplate* Of(const ORSDK2015::FBModelTemplate* child) const {
    const Link* found =
        mParents.FindIf(HashOfPointer(child), [child](const Link& link) { return link.child == child; });
    return found ? found->parent : nullptr;
  }

 private:
  struct Link {
    const ORSDK2015::FBModelTemplate* child;
    ORSDK2015::FBModelTemplate* parent;
  };
  FlatHashTable<Link> mParents;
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
// the list. The names stay with the models: an entry holds a name's hash.
class ChildMarkerNames {
 public:
  explicit ChildMarkerNames(ORSDK2015::FBModel& parent) : mParent(parent) {
    for (int i = 0; i < parent.Children.GetCount(); ++i) {
      ORSDK2015::FBModel* child = parent.Children[i];
      if (child && child->Is(ORSDK2015::FBModelMarker::TypeInfo)) Remember(*child, LongNameOf(*child));
    }
  }
  ORSDK2015::FBModel* Find(const std::string& longName) const {
    ORSDK2015::FBModel* const* found = mFirst.FindIf(
        HashOfName(longName), [&longName](ORSDK2015::FBModel* model) { return LongNameOf(*model) == longName; });
    return found ? *found : nullptr;
  }
  // Appends a marker model named longName to the parent's child list.
  void Add(ORSDK2015::FBModelMarker& marker, const std::string& longName) {
    mParent.Children.Add(&marker);
    Remember(marker, longName);
  }

 private:
  void Remember(ORSDK2015::FBModel& model, const std::string& longName) {
    if (!Find(longName)) mFirst.Add(HashOfName(longName), &model);
  }

  ORSDK2015::FBModel& mParent;
  FlatHashTable<ORSDK2015::FBModel*> mFirst;
};

}  // namespace ravlo::device
