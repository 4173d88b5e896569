#pragma once
// The host's part of a device's scene-file record: the models that the
// templates of the device's trees were bound to. FBDevice::FbxStore writes it
// in the data phase, after the device's own fields; FBDevice::FbxRetrieve
// keeps what it reads on the device until the host restores it. A device
// makes its templates itself, in Init, so the host restores a device's
// bindings once its Init has succeeded (animhost/host.h).
//
// The field "TemplateBindings" holds five values per template, parents before
// children: the parent (the index of an earlier entry, or -1 - i for the root
// at index i of the device's ModelTemplate list), the template's style (an
// int), prefix and long name, and the long name of its model ("" for a
// template that only leads to bound ones). A root is found by its index (a
// device may name it anew when it rebuilds it), every other template among its
// parent's children by style, prefix and long name, and a model by its long
// name. A record without the field restores no binding.
#include <string>
#include <vector>

#include "fbsdk/fbdevice.h"
#include "fbsdk/fbfbxobject.h"
#include "fbsdk/fbscene.h"
#include "fbsdk/fbsdk_export.h"
#include "fbsdk/host/status.h"

namespace ORSDK2015::host {

inline constexpr char kTemplateBindingsField[] = "TemplateBindings";
inline constexpr int kTemplateBindingValues = 5;

struct StoredTemplate {
  int parent = -1;  // an earlier entry, or -1 - i for the root at index i
  int style = 0;
  std::string prefix;
  std::string name;   // long name
  std::string model;  // long name of the bound model; "" when none
};
using StoredTemplateBindings = std::vector<StoredTemplate>;

// The device's trees as far as they lead to bound templates, siblings in
// order of long name, prefix and style, so that the same bindings always give
// the same entries. Empty when no template is bound.
FBSDK_API StoredTemplateBindings CollectTemplateBindings(const FBDevice& device);
// Appends the field; nothing when there are no entries.
FBSDK_API void WriteTemplateBindings(const StoredTemplateBindings& bindings, FBFbxObject& record);
// The field of the record, if it has one. A damaged entry ends the reading:
// the entries before it are kept, and the message names the entry and what is
// wrong with it.
FBSDK_API Status ReadTemplateBindings(const FBFbxObject& record, StoredTemplateBindings& bindings);

struct TemplateBindingRestore {
  int restored = 0;                  // templates bound
  std::vector<std::string> skipped;  // why each other stored binding was not restored
};
// Binds each stored template that the device's trees hold to the scene's
// model of the stored long name, without notifying the device. A template
// that is not there, or a model that is not, is skipped and reported; no model
// is made.
FBSDK_API TemplateBindingRestore RestoreTemplateBindings(FBDevice& device, const StoredTemplateBindings& bindings,
                                                         const FBScene& scene);

// What FBDevice::FbxRetrieve read and the host has not restored yet.
struct PendingTemplateBindings {
  StoredTemplateBindings bindings;
  std::string problem;  // why reading stopped early; "" when it did not
};

}  // namespace ORSDK2015::host
