#pragma once
// What a panel shows, for the host program: every region of a layout, and of
// the layouts placed inside it, resolved to a rectangle (the rules are at the
// top of fbsdk/fblayout.h), with a copy of what each region holds. The host
// draws panels from it, as text or HTML, and tests check it.
#include <string>
#include <vector>

#include "fbsdk/fblayout.h"
#include "fbsdk/fbsdk_export.h"

namespace ORSDK2015::host {

// Pixels, in the coordinates of the whole panel.
struct PanelRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  int Right() const { return x + width; }
  int Bottom() const { return y + height; }
  bool operator==(const PanelRect&) const = default;
};

enum class PanelControlKind {
  kEmpty,  // the region holds nothing
  kLayout,
  kLabel,
  kEdit,
  kList,
  kButton,
  kTabPanel,
  kOther,  // a visual component of another class
};

struct PanelBorder {
  int style = kFBNoBorder;  // an FBBorderStyle; other values draw as kFBStandardBorder
  bool showTitle = false;
  bool inSet = false;
  int width = 0;
  int spacing = 0;
  float maxAngle = 0.0f;
  int cornerRadius = 0;
};

struct PanelRegionView {
  std::string path;  // region names from the panel in, joined with "/": "MainLayout/ButtonPause"
  std::string name;
  std::string title;
  int parent = -1;  // the region holding the layout this region belongs to (an index into regions); -1: the panel's
  PanelRect rect;
  PanelBorder border;
  PanelControlKind kind = PanelControlKind::kEmpty;
  std::string className;           // the control's ClassName()
  std::string caption;             // Caption
  std::string text;                // Text, for edits
  std::vector<std::string> items;  // lists and tab panels
  int itemIndex = -1;              // lists and tab panels
  int style = 0;                   // buttons
  int state = 0;                   // buttons
  bool enabled = true;             // false when the control or a layout around it is disabled
};

struct PanelView {
  std::string name;  // the panel's Name
  PanelRect bounds;
  // Each layout's regions in the order they were added, each one followed by
  // the regions of the layout it holds: the order in which they are drawn.
  std::vector<PanelRegionView> regions;
  // Each reference that closed a cycle and was resolved against the parent,
  // with the path of its region.
  std::vector<std::string> problems;
};

// The panel resolved at a size in pixels. User-interface thread.
FBSDK_API PanelView ViewPanel(const FBLayout& panel, int width, int height);

}  // namespace ORSDK2015::host
