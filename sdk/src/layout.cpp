/*
 * Keeps controls and the named regions of a layout linked in both directions. AddRegion appends a
 * region and indexes it by name; SetControl and SetBorder find it through that index and fill it
 * in. A placed control is recorded twice: as a pointer in its region, and as layout plus region
 * index in its own VisualState. Unplace and the layout's destructor clear both sides, so either
 * object may be destroyed first.
 */
#include <cmath>

#include "component_list.h"
#include "fbsdk/fbdevice.h"
#include "fbsdk/fblayout.h"
#include "fbsdk/host/access.h"
#include "identity.h"
#include "layout_state.h"

namespace ORSDK2015 {
namespace detail {

class DeviceLayoutState {
 public:
  TrackedAccessor<FBDevice> device;
};

namespace {

// A cast can put any integer into the enum, hence the range test. It relies on kFBAttachLeft being
// the lowest accepted value and kFBAttachNone the highest, so a new type has to lie between them.
bool IsAttachType(FBAttachType type) {
  const int value = static_cast<int>(type);
  return value >= kFBAttachLeft && value <= kFBAttachNone;
}

AttachmentCell Cell(int offset, FBAttachType type, const char* relative, float multiplier) {
  return AttachmentCell{offset, type, relative ? relative : "", multiplier};
}

bool IsUsable(const AttachmentCell& cell) { return IsAttachType(cell.type) && std::isfinite(cell.multiplier); }

// The result points into the regions vector, so it must not be kept across an AddRegion, which may
// move the elements.
Region* FindRegion(LayoutState& layout, const char* name) {
  if (!name) return nullptr;
  const auto found = layout.byName.find(name);
  return found == layout.byName.end() ? nullptr : &layout.regions[found->second];
}

void Unplace(FBVisualComponent& component) {
  VisualState& visual = LayoutAccess::Visual(component);
  if (!visual.layout) return;
  // The region is cleared first, while visual.layout still tells where to find it. The index left
  // in visual.region means nothing once layout is null.
  LayoutAccess::Layout(*visual.layout).regions[visual.region].control = nullptr;
  visual.layout = nullptr;
}

// True when the layout is the component or lies inside it.
bool IsWithin(const FBLayout& layout, const FBVisualComponent& component) {
  // Starts at the layout itself, so a layout also counts as within itself. The walk ends because
  // SetControl refuses each placement that would close a loop.
  for (const FBVisualComponent* at = &layout; at; at = LayoutAccess::Visual(*at).layout) {
    if (at == &component) return true;
  }
  return false;
}

}  // namespace
}  // namespace detail

FBSDK_DEFINE_IDENTITY(FBVisualComponent, FBComponent)
FBSDK_DEFINE_IDENTITY(FBLayout, FBVisualComponent)
FBSDK_DEFINE_IDENTITY(FBDeviceLayout, FBLayout)

FBVisualComponent::FBVisualComponent(HIObject object)
    : FBComponent(object),
      mVisual(std::make_unique<detail::VisualState>()),
      Caption(this, "Caption"),
      Enabled(this, "Enabled", true) {}

FBVisualComponent::~FBVisualComponent() { detail::Unplace(*this); }

FBLayout::FBLayout(HIObject object) : FBVisualComponent(object), mLayout(std::make_unique<detail::LayoutState>()) {}

FBLayout::~FBLayout() {
  for (detail::Region& region : mLayout->regions) {
    // Controls are not owned and may outlive the layout. Without this, a control's own destructor
    // would follow a dangling layout pointer in Unplace.
    if (region.control) detail::LayoutAccess::Visual(*region.control).layout = nullptr;
    region.control = nullptr;
  }
}

bool FBLayout::AddRegion(const char* name, const char* title,                                  //
                         int x, FBAttachType xType, const char* xRelative, float xMultiplier,  //
                         int y, FBAttachType yType, const char* yRelative, float yMultiplier,  //
                         int w, FBAttachType wType, const char* wRelative, float wMultiplier,  //
                         int h, FBAttachType hType, const char* hRelative, float hMultiplier) {
  if (!name || !*name || mLayout->byName.count(name)) return false;
  detail::Region region;
  region.name = name;
  region.title = title ? title : "";
  region.cells[detail::kCellX] = detail::Cell(x, xType, xRelative, xMultiplier);
  region.cells[detail::kCellY] = detail::Cell(y, yType, yRelative, yMultiplier);
  region.cells[detail::kCellW] = detail::Cell(w, wType, wRelative, wMultiplier);
  region.cells[detail::kCellH] = detail::Cell(h, hType, hRelative, hMultiplier);
  // All four cells are checked before either container changes, so a refused region leaves the
  // layout as it was.
  for (const detail::AttachmentCell& cell : region.cells) {
    if (!detail::IsUsable(cell)) return false;
  }
  // The size before the push is the index the region is about to get: 0 for the first, 1 for the
  // second. The name has to be copied here, before the region is moved away.
  mLayout->byName.emplace(region.name, mLayout->regions.size());
  mLayout->regions.push_back(std::move(region));
  return true;
}

bool FBLayout::SetControl(const char* regionName, FBVisualComponent& control) {
  detail::Region* region = detail::FindRegion(*mLayout, regionName);
  // With layout A placed in B, putting B into a region of A is refused, since A lies inside B.
  if (!region || detail::IsWithin(*this, control)) return false;
  if (region->control == &control) return true;
  // The control leaves its former region, perhaps in another layout, and then the present occupant
  // is put out. Neither step adds a region, so the region pointer stays valid.
  detail::Unplace(control);
  if (region->control) detail::Unplace(*region->control);
  region->control = &control;
  detail::VisualState& visual = detail::LayoutAccess::Visual(control);
  visual.layout = this;
  // Stored as an index because a pointer would not survive growth of the vector.
  visual.region = static_cast<std::size_t>(region - mLayout->regions.data());
  return true;
}

bool FBLayout::SetBorder(const char* regionName, FBBorderStyle style, bool showTitle, bool inSet, int width,
                         int spacing, float maxAngle, int cornerRadius) {
  detail::Region* region = detail::FindRegion(*mLayout, regionName);
  if (!region) return false;
  region->border = host::PanelBorder{static_cast<int>(style), showTitle, inSet, width, spacing, maxAngle, cornerRadius};
  return true;
}

FBDeviceLayout::FBDeviceLayout(FBDevice* device)
    : FBLayout(nullptr), mState(std::make_unique<detail::DeviceLayoutState>()), Device(this, "Device", nullptr, true) {
  host::Access::SetAccessor(Device, &mState->device);
  host::Access::SetValue(Device, device);
}

// mState owns the accessor, so the property lets go of it before the members are destroyed.
FBDeviceLayout::~FBDeviceLayout() { host::Access::SetAccessor(Device, nullptr); }

}  // namespace ORSDK2015
