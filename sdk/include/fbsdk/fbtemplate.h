#pragma once
// Model templates: the tree of named slots through which a device offers its
// animation nodes, and to which the user binds scene models.
#include <memory>

#include "fbsdk/fbcomponent.h"
#include "fbsdk/fbpropertylist.h"
#include "fbsdk/fbsdk_export.h"

namespace ORSDK2015 {

namespace detail {
class TemplateState;
}

// What kind of model a template stands for.
enum FBModelTemplateStyle {
  kFBModelTemplateUnknown = 0,
  kFBModelTemplateNull = 1,
  kFBModelTemplateMarker = 2,
  kFBModelTemplateRoot = 3,
  kFBModelTemplateSensor = 4,
  kFBModelTemplateSkeleton = 5,
};

class FBSDK_API FBModelTemplate : public FBComponent {
 private:
  std::unique_ptr<detail::TemplateState> mState;

  FBSDK_CLASS_IDENTITY()
 public:
  // Name and long name are the name given; the long name may be set apart.
  FBModelTemplate(const char* prefix, const char* name, FBModelTemplateStyle style);
  ~FBModelTemplate() override;

  FBModelTemplateStyle GetTemplateStyle() const;

  FBPropertyString Prefix;
  FBPropertyListModelTemplate Children;
  FBPropertyListModelTemplateBinding Bindings;  // the animation nodes bound to this template
  FBPropertyModel Model;                        // the bound model; null when none (also after it is deleted)
};

}  // namespace ORSDK2015
