/*
 * Flattens a tree of nested layouts into one list of regions in panel coordinates. ViewPanel
 * starts at the panel, and AddLayout solves one layout, appends an entry for each region and calls
 * itself where a region holds another layout. The origin, path prefix and enabled state are handed
 * down on the way. Entries are appended before those nested in them, so a parent index points to
 * an earlier entry.
 */
#include "fbsdk/host/panel_view.h"

#include <algorithm>

#include "fbsdk/fbcontrols.h"
#include "layout_solver.h"
#include "layout_state.h"

namespace ORSDK2015::host {
namespace {

using detail::LayoutAccess;

// However deep layouts nest, panel coordinates stay far inside int.
int Offset(int origin, int offset) {
  constexpr long long kLimit = 1LL << 30;
  // Added as long long, so the sum cannot overflow before it is clamped. An origin of 1073741800
  // plus 100 gives the limit, 1073741824.
  return static_cast<int>(std::clamp(static_cast<long long>(origin) + offset, -kLimit, kLimit));
}

std::vector<std::string> ItemTexts(const FBPropertyStringList& items) {
  std::vector<std::string> texts;
  texts.reserve(static_cast<std::size_t>(items.GetCount()));
  for (int i = 0; i < items.GetCount(); ++i) texts.emplace_back(items.GetAt(i));
  return texts;
}

void CopyControl(const FBVisualComponent& control, bool enclosingEnabled, PanelRegionView& view) {
  view.className = control.ClassName();
  view.caption = control.Caption.Get().AsStdString();
  // A disabled layout disables everything nested in it, whatever the inner controls say
  // themselves.
  view.enabled = enclosingEnabled && control.Enabled.Get();
  if (control.Is(FBLayout::TypeInfo)) {
    view.kind = PanelControlKind::kLayout;
  } else if (control.Is(FBLabel::TypeInfo)) {
    view.kind = PanelControlKind::kLabel;
  } else if (control.Is(FBEdit::TypeInfo)) {
    view.kind = PanelControlKind::kEdit;
    view.text = static_cast<const FBEdit&>(control).Text.Get().AsStdString();
  } else if (control.Is(FBList::TypeInfo)) {
    const auto& list = static_cast<const FBList&>(control);
    view.kind = PanelControlKind::kList;
    view.items = ItemTexts(list.Items);
    view.itemIndex = list.ItemIndex;
  } else if (control.Is(FBButton::TypeInfo)) {
    const auto& button = static_cast<const FBButton&>(control);
    view.kind = PanelControlKind::kButton;
    view.style = button.Style;
    view.state = button.State;
  } else if (control.Is(FBTabPanel::TypeInfo)) {
    const auto& tabs = static_cast<const FBTabPanel&>(control);
    view.kind = PanelControlKind::kTabPanel;
    view.items = ItemTexts(tabs.Items);
    view.itemIndex = tabs.ItemIndex;
  } else {
    // Such a control still shows its class name, caption and enabled state, which were set above.
    view.kind = PanelControlKind::kOther;
  }
}

// The rectangle is in panel coordinates; parent is an index into view.regions, or -1 at the top
// level.
void AddLayout(const FBLayout& layout, const PanelRect& at, int parent, const std::string& prefix, bool enabled,
               PanelView& view) {
  const detail::LayoutState& state = LayoutAccess::Layout(layout);
  // The solver gets only the size and answers in the layout's own coordinates; the origin is added
  // to each region below.
  detail::LayoutSolution solution = detail::SolveLayout(state, at.width, at.height);
  for (std::string& problem : solution.problems) {
    // A problem in a nested layout is told apart by its path, as in "in main/left: ...".
    view.problems.push_back((prefix.empty() ? "" : "in " + prefix + ": ") + std::move(problem));
  }
  for (std::size_t i = 0; i < state.regions.size(); ++i) {
    const detail::Region& region = state.regions[i];
    const detail::SolvedRect& solved = solution.rects[i];
    PanelRegionView entry;
    entry.path = prefix.empty() ? region.name : prefix + "/" + region.name;
    entry.name = region.name;
    entry.title = region.title;
    entry.parent = parent;
    // A layout at x 100 with a region solved at x 20 puts that region at 120.
    entry.rect = PanelRect{Offset(at.x, solved.x), Offset(at.y, solved.y), solved.width, solved.height};
    entry.border = region.border;
    if (region.control) CopyControl(*region.control, enabled, entry);
    // Taken before the push, when the size equals the index this entry will get.
    const int index = static_cast<int>(view.regions.size());
    // Copied out because the entry is moved away below, and a reference into view.regions could
    // dangle once the recursion makes the vector grow.
    const PanelRect rect = entry.rect;
    const std::string path = entry.path;
    const bool inner = entry.enabled;
    view.regions.push_back(std::move(entry));
    // The recursion ends because SetControl never lets a layout lie inside itself.
    if (region.control && region.control->Is(FBLayout::TypeInfo)) {
      AddLayout(static_cast<const FBLayout&>(*region.control), rect, index, path, inner, view);
    }
  }
}

}  // namespace

PanelView ViewPanel(const FBLayout& panel, int width, int height) {
  PanelView view;
  view.name = panel.Name.Get().AsStdString();
  // Negative sizes count as 0.
  view.bounds = PanelRect{0, 0, width < 0 ? 0 : width, height < 0 ? 0 : height};
  AddLayout(panel, view.bounds, -1, "", panel.Enabled.Get(), view);
  return view;
}

}  // namespace ORSDK2015::host
