// The type ids of the SDK's own classes, drawn in this fixed order when the
// library loads, before any plug-in can draw its own.
#include "fbsdk/fbanimation.h"
#include "fbsdk/fbcomponent.h"
#include "fbsdk/fbcontrols.h"
#include "fbsdk/fbdevice.h"
#include "fbsdk/fblayout.h"
#include "fbsdk/fbmodel.h"
#include "fbsdk/fbtemplate.h"

namespace ORSDK2015 {

int FBPlug::mGlobalTypeInfo = 0;

int FBPlug::TypeInfo = FBPlug::mGlobalTypeInfo++;
int FBComponent::TypeInfo = FBPlug::mGlobalTypeInfo++;
int FBBox::TypeInfo = FBPlug::mGlobalTypeInfo++;
int FBModel::TypeInfo = FBPlug::mGlobalTypeInfo++;
int FBModelNull::TypeInfo = FBPlug::mGlobalTypeInfo++;
int FBModelMarker::TypeInfo = FBPlug::mGlobalTypeInfo++;
int FBModelSkeleton::TypeInfo = FBPlug::mGlobalTypeInfo++;
int FBDevice::TypeInfo = FBPlug::mGlobalTypeInfo++;
int FBModelTemplate::TypeInfo = FBPlug::mGlobalTypeInfo++;
int FBAnimationNode::TypeInfo = FBPlug::mGlobalTypeInfo++;
int FBVisualComponent::TypeInfo = FBPlug::mGlobalTypeInfo++;
int FBLayout::TypeInfo = FBPlug::mGlobalTypeInfo++;
int FBDeviceLayout::TypeInfo = FBPlug::mGlobalTypeInfo++;
int FBLabel::TypeInfo = FBPlug::mGlobalTypeInfo++;
int FBEdit::TypeInfo = FBPlug::mGlobalTypeInfo++;
int FBList::TypeInfo = FBPlug::mGlobalTypeInfo++;
int FBButton::TypeInfo = FBPlug::mGlobalTypeInfo++;
int FBTabPanel::TypeInfo = FBPlug::mGlobalTypeInfo++;

}  // namespace ORSDK2015
