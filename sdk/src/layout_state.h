#pragma once
// What layouts and controls keep behind their headers: the regions of a
// layout and where each control is placed. User-interface thread only.
#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "fbsdk/fbcontrols.h"
#include "fbsdk/fblayout.h"
#include "fbsdk/host/panel_view.h"

namespace ORSDK2015::detail {

struct AttachmentCell {
  int offset = 0;
  FBAttachType type = kFBAttachNone;
  std::string relative;  // "" for the parent, also when the name was null
  float multiplier = 1.0f;
};

enum CellIndex { kCellX = 0, kCellY = 1, kCellW = 2, kCellH = 3 };

struct Region {
  std::string name;
  std::string title;
  AttachmentCell cells[4];   // by CellIndex
  host::PanelBorder border;  // as SetBorder set it
  FBVisualComponent* control = nullptr;
};

class LayoutState {
 public:
  std::vector<Region> regions;                          // in the order added; never removed
  std::unordered_map<std::string, std::size_t> byName;  // region name to index
};

// Where a visual component is placed; regions are never removed, so the
// index stays valid while the layout lives.
class VisualState {
 public:
  FBLayout* layout = nullptr;
  std::size_t region = 0;
};

struct LayoutAccess {
  static LayoutState& Layout(const FBLayout& layout) { return *layout.mLayout; }
  static VisualState& Visual(const FBVisualComponent& component) { return *component.mVisual; }
  // The region the component is placed in, or null.
  static const Region* PlacedIn(const FBVisualComponent& component) {
    const VisualState& visual = Visual(component);
    return visual.layout ? &Layout(*visual.layout).regions[visual.region] : nullptr;
  }
};

}  // namespace ORSDK2015::detail
