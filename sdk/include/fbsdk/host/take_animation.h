#pragma once
// The keys of a take: one animation per model property and layer. An
// animation is an FBAnimationNode of the property's data type whose FCurves
// (one per component) hold the keys; recording hands it to devices through
// host::Access::SetAnimationToRecord. An animation lives as long as its
// take; when its model is deleted the take no longer lists it. Thread-safe.
#include <string>
#include <string_view>
#include <vector>

#include "fbsdk/fbanimation.h"
#include "fbsdk/fbmodel.h"
#include "fbsdk/fbsdk_export.h"
#include "fbsdk/fbtake.h"

namespace ORSDK2015::host {

struct TakeAnimation {
  FBModel* model = nullptr;
  std::string property;  // the model property's name, which is also the animation's data type
  int layer = 0;
  FBAnimationNode* animation = nullptr;
};

// Components of a value of the data type: three for "Lcl Translation",
// "Lcl Rotation", "Lcl Scaling", "Vector" and "Color", four for "Vector4",
// one for anything else.
FBSDK_API int GetDataSize(std::string_view dataType);

// The animation of the model's property on the layer, made when missing and
// make is true. Null for a layer the take does not have, for a model being
// deleted, and when missing and make is false.
FBSDK_API FBAnimationNode* GetTakeAnimation(FBTake& take, FBModel& model, const char* property, int layer, bool make);
// The take's animations whose models are alive, in the order they were made.
FBSDK_API std::vector<TakeAnimation> GetTakeAnimations(const FBTake& take);

}  // namespace ORSDK2015::host
