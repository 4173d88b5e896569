#pragma once
// Lists of host objects held by a host object: a model's children, a
// template's children, a device's model templates, a template's bound
// animation nodes.
//
// The lists form trees: an object is in at most one list of its kind at a
// time, so adding it to one list takes it out of the list it was in (a model
// has one parent, a template one parent, an animation node one template).
// Adding an object that is already in the list returns its index and changes
// nothing; adding an object to the children of itself or of one of its
// descendants is refused (-1). An object that is deleted leaves its list.
//
// Thread safety: every operation may be called from any thread; all lists
// share the host's reference lock, held only for the operation. An index read
// on one thread may be stale by the time it is used if another thread changes
// the list; the host serialises structure changes with its scene lock
// (host/runtime.h).
#include <memory>

#include "fbsdk/fbsdk_export.h"

namespace ORSDK2015 {

class FBComponent;
class FBModel;
class FBModelTemplate;
class FBAnimationNode;

namespace detail {
class ComponentListImpl;
enum class ListKind { kModelChildren, kTemplateChildren, kDeviceTemplates, kTemplateBindings };
}  // namespace detail

class FBSDK_API FBPropertyBasicList {
 public:
  FBPropertyBasicList(const FBPropertyBasicList&) = delete;
  FBPropertyBasicList& operator=(const FBPropertyBasicList&) = delete;
  virtual ~FBPropertyBasicList();

  int GetCount() const;
  // Takes the object at the index out of the list; an index out of range does
  // nothing.
  void RemoveAt(int index);
  void RemoveAll();

 protected:
  FBPropertyBasicList(FBComponent* owner, detail::ListKind kind);
  std::unique_ptr<detail::ComponentListImpl> mImpl;
};

class FBSDK_API FBPropertyListComponentBase : public FBPropertyBasicList {
 public:
  // Index of the object, negative when it is not in the list.
  int Find(const FBComponent* component) const;
  // Takes the object out of the list; returns its former index, or -1.
  int Remove(FBComponent* component);

 protected:
  using FBPropertyBasicList::FBPropertyBasicList;
  int AddComponent(FBComponent* component);
  FBComponent* ComponentAt(int index) const;
};

class FBSDK_API FBPropertyListModel : public FBPropertyListComponentBase {
 public:
  explicit FBPropertyListModel(FBComponent* owner);
  // Appends the model (see the tree rules above); returns its index, -1 when
  // refused or null.
  int Add(FBModel* model);
  // Null for an index out of range.
  FBModel* operator[](int index) const;
  FBModel* GetAt(int index) const { return (*this)[index]; }
};

class FBSDK_API FBPropertyListModelTemplate : public FBPropertyListComponentBase {
 public:
  FBPropertyListModelTemplate(FBComponent* owner, detail::ListKind kind);
  int Add(FBModelTemplate* modelTemplate);
  FBModelTemplate* operator[](int index) const;
  FBModelTemplate* GetAt(int index) const { return (*this)[index]; }
};

class FBSDK_API FBPropertyListModelTemplateBinding : public FBPropertyListComponentBase {
 public:
  explicit FBPropertyListModelTemplateBinding(FBComponent* owner);
  int Add(FBAnimationNode* node);
  FBAnimationNode* operator[](int index) const;
  FBAnimationNode* GetAt(int index) const { return (*this)[index]; }
};

}  // namespace ORSDK2015
