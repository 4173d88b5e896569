#pragma once
// Visual components and layouts: a panel is a layout of named regions, each
// placed by four attachments and holding at most one control (fbcontrols.h)
// or another layout.
//
// Thread safety: regions, controls and their events belong to the
// user-interface thread. Create, place, change and read them only there; the
// host fires control events and FBSystem::OnUIIdle on that thread, with its
// scene lock held. (The value of each control property is itself safe to read
// from any thread, as every host property is, but the panel as a whole is
// consistent only on the user-interface thread.)
//
// How a region is placed. AddRegion gives four attachment cells, X, Y, W and
// H, each an offset in pixels, an FBAttachType, a relative region name and a
// multiplier. Coordinates are those of the layout's own rectangle: (0, 0) is
// its top-left corner, x grows to the right and y downwards.
//
// - The relative region is another region of the same layout, by name. The
//   empty name "", a null name, and a name that no region of the layout has
//   (for example "StandardParams") all mean the layout itself, the parent:
//   the rectangle (0, 0, layout width, layout height).
// - A cell's value is reference * multiplier + offset, where the reference is
//   the relative's coordinate that the attachment type names (below). A cell
//   attached to nothing (kFBAttachNone) has no reference: its value is the
//   offset, and the multiplier has no effect.
// - X and Y place the region's left and top edges at the value. With
//   kFBAttachCenter they place the region's centre there instead.
// - W and H attached to a side (left, right, top, bottom) or to the centre
//   place the region's far edge (right for W, bottom for H) at the value, so
//   the size is value - near edge. Attached to a width, a height or nothing,
//   the value is the size itself. A size that comes out negative is 0.
// - References between regions may run in any order of addition. A reference
//   that would close a cycle (a region that depends, through others, on
//   itself) is resolved against the parent instead; the host reports it.
//
// Example: X = (4, kFBAttachRight, "Label", 1.0) puts the region 4 pixels to
// the right of region "Label"; W = (-5, kFBAttachRight, "", 1.0) makes it
// reach to 5 pixels before the right edge of the layout; H = (0,
// kFBAttachHeight, "Label", 1.0) gives it the height of "Label"; W = (150,
// kFBAttachNone, nullptr, 1.0) makes it 150 pixels wide.
#include <memory>

#include "fbsdk/fbcomponent.h"
#include "fbsdk/fbproperty.h"
#include "fbsdk/fbsdk_export.h"

namespace ORSDK2015 {

class FBDevice;

namespace detail {
class VisualState;
class LayoutState;
class DeviceLayoutState;
struct LayoutAccess;
}  // namespace detail

// The reference that an attachment cell measures from (see above). Host
// enumerations hold any int, so that a value from a newer plug-in can be
// checked and refused.
enum FBAttachType : int {
  kFBAttachLeft = 0,    // the relative's left edge
  kFBAttachRight = 1,   // the relative's right edge
  kFBAttachTop = 2,     // the relative's top edge
  kFBAttachBottom = 3,  // the relative's bottom edge
  kFBAttachWidth = 4,   // the relative's width
  kFBAttachHeight = 5,  // the relative's height
  kFBAttachCenter = 6,  // the relative's centre, across for X and W, down for Y and H
  kFBAttachNone = 7,    // nothing: the offset alone
};

// How a region's border is drawn (SetBorder).
enum FBBorderStyle : int {
  kFBNoBorder = 0,
  kFBStandardBorder = 1,  // a plain line
  kFBEmbossBorder = 2,    // a raised frame
};

// Anything that a region can hold: a control or a layout.
class FBSDK_API FBVisualComponent : public FBComponent {
 private:
  friend struct detail::LayoutAccess;
  std::unique_ptr<detail::VisualState> mVisual;

  FBSDK_CLASS_IDENTITY()
 public:
  explicit FBVisualComponent(HIObject object = nullptr);
  // Leaves the region it is placed in.
  ~FBVisualComponent() override;

  FBPropertyString Caption;  // the text a label or button shows
  // False greys the control out: it shows its value but takes no input. A
  // control inside a disabled layout takes no input either.
  FBPropertyBool Enabled;
};

class FBSDK_API FBLayout : public FBVisualComponent {
 private:
  friend struct detail::LayoutAccess;
  std::unique_ptr<detail::LayoutState> mLayout;

  FBSDK_CLASS_IDENTITY()
 public:
  explicit FBLayout(HIObject object = nullptr);
  // Its regions go; the controls that were in them are no longer placed.
  ~FBLayout() override;

  // Adds a region (see the top of this file for the cells). False, and
  // nothing added, when the name is null, empty or already a region of this
  // layout, an attachment type is not one of FBAttachType, or a multiplier
  // is not a finite number. The title
  // is shown on the region's border when SetBorder asks for it.
  bool AddRegion(const char* name, const char* title,                                  //
                 int x, FBAttachType xType, const char* xRelative, float xMultiplier,  //
                 int y, FBAttachType yType, const char* yRelative, float yMultiplier,  //
                 int w, FBAttachType wType, const char* wRelative, float wMultiplier,  //
                 int h, FBAttachType hType, const char* hRelative, float hMultiplier);
  // Places the control in the region, in place of what the region held. A
  // control is in one region at a time: placing it again moves it. Placing
  // what the region already holds changes nothing. False for a region that
  // this layout does not have, and for a layout placed inside itself.
  bool SetControl(const char* region, FBVisualComponent& control);
  // The region's border: style, whether the title shows, whether the border
  // lies inside the region's rectangle (else around it), line width and the
  // spacing between border and rectangle in pixels, the angle of an emboss's
  // light and the corner radius. The border never moves or resizes what the
  // region holds. False for an unknown region.
  bool SetBorder(const char* region, FBBorderStyle style, bool showTitle, bool inSet, int width, int spacing,
                 float maxAngle, int cornerRadius);
};

// The panel of one device; the host creates it through the creator registered
// under the device's registered class name in "UI_Associated_ClassName".
class FBSDK_API FBDeviceLayout : public FBLayout {
 private:
  std::unique_ptr<detail::DeviceLayoutState> mState;

  FBSDK_CLASS_IDENTITY()
 public:
  explicit FBDeviceLayout(FBDevice* device);
  ~FBDeviceLayout() override;

  FBPropertyDevice Device;  // read-only: the device this panel shows; null once the device is deleted
};

}  // namespace ORSDK2015
