/*
 * Builds a model template whose Model property is backed by a tracked accessor in its private
 * state, while the style is fixed at construction.
 */
#include "component_list.h"
#include "fbsdk/fbmodel.h"
#include "fbsdk/fbtemplate.h"
#include "fbsdk/host/access.h"
#include "identity.h"

namespace ORSDK2015 {
namespace detail {

class TemplateState {
 public:
  explicit TemplateState(FBModelTemplateStyle templateStyle) : style(templateStyle) {}
  const FBModelTemplateStyle style;
  TrackedAccessor<FBModel> model;
};

}  // namespace detail

FBSDK_DEFINE_IDENTITY(FBModelTemplate, FBComponent)

FBModelTemplate::FBModelTemplate(const char* prefix, const char* name, FBModelTemplateStyle style)
    : FBComponent(nullptr),
      mState(std::make_unique<detail::TemplateState>(style)),
      Prefix(this, "Prefix", FBString(prefix)),
      Children(this, detail::ListKind::kTemplateChildren),
      Bindings(this),
      Model(this, "Model") {
  // Both names start out as the same text.
  host::Access::SetValue(Name, FBString(name));
  host::Access::SetValue(LongName, FBString(name));
  host::Access::SetAccessor(Model, &mState->model);
}

// Detaches Model from the accessor while mState still owns it; the body runs before any member is
// destroyed.
FBModelTemplate::~FBModelTemplate() { host::Access::SetAccessor(Model, nullptr); }

FBModelTemplateStyle FBModelTemplate::GetTemplateStyle() const { return mState->style; }

}  // namespace ORSDK2015
