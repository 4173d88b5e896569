/*
 * Finds a control in a panel's tree of nested layouts and plays a user's action on it, such as a
 * click, a committed text or a selection. A caller gets the control from FindPanelControl, by bare
 * region name or by slash-separated path, and hands it to one of the action functions. An action
 * first checks that the control is placed and enabled, then checks its argument if it has one,
 * then writes the property and fires the event last, so that a handler reads the new value. A
 * refused action changes nothing and fires nothing.
 */
#include "fbsdk/host/panel_input.h"

#include <string>
#include <vector>

#include "fbsdk/host/access.h"
#include "layout_state.h"

namespace ORSDK2015::host {
namespace {

using detail::LayoutAccess;

struct Match {
  std::string path;
  FBVisualComponent* control;
};

// Walks depth first, a region before those inside it, and goes on after a match, so a name used
// twice comes back as two matches. A region Main that holds a layout with a region Ok adds Main
// and Main/Ok to all.
void CollectRegions(const FBLayout& layout, const std::string& prefix, std::string_view wanted,
                    std::vector<Match>& matches, std::vector<std::string>& all) {
  for (const detail::Region& region : LayoutAccess::Layout(layout).regions) {
    const std::string path = prefix.empty() ? region.name : prefix + "/" + region.name;
    all.push_back(path);
    // A region without a control still counts as a match, so that the caller can tell an empty
    // region from an unknown name.
    if (region.name == wanted) matches.push_back(Match{path, region.control});
    if (region.control && region.control->Is(FBLayout::TypeInfo)) {
      CollectRegions(static_cast<const FBLayout&>(*region.control), path, wanted, matches, all);
    }
  }
}

std::string Joined(const std::vector<std::string>& texts, const char* separator) {
  std::string joined;
  for (const std::string& text : texts) joined += (joined.empty() ? "" : separator) + text;
  return joined;
}

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Follows the path one name at a time, searching only the layout reached so far. For Main/Ok the
// first pass finds Main in the panel and steps into its layout; the second finds Ok there and
// stops, as no slash is left. control is written only on success.
Status FindByPath(FBLayout& panel, std::string_view path, FBVisualComponent*& control) {
  FBLayout* layout = &panel;
  std::string walked;
  for (std::size_t start = 0;;) {
    const std::size_t end = path.find('/', start);
    const std::string_view name = path.substr(start, end == std::string_view::npos ? path.size() - start : end - start);
    const detail::LayoutState& state = LayoutAccess::Layout(*layout);
    const auto found = state.byName.find(std::string(name));
    if (found == state.byName.end()) {
      return Status::Error("the panel has no region " + Quoted(name) +
                           (walked.empty() ? std::string() : " inside " + Quoted(walked)));
    }
    walked += (walked.empty() ? "" : "/") + std::string(name);
    FBVisualComponent* held = state.regions[found->second].control;
    if (end == std::string_view::npos) {
      if (!held) return Status::Error("region " + Quoted(walked) + " holds no control");
      control = held;
      return Status::Ok();
    }
    // The cast below relies on this check: only a layout has regions to go on with.
    if (!held || !held->Is(FBLayout::TypeInfo)) {
      return Status::Error("region " + Quoted(walked) + " holds no layout with regions inside");
    }
    layout = static_cast<FBLayout*>(held);
    start = end + 1;
  }
}

// The name that messages give the control: its region's, else its class's.
std::string NameOf(const FBVisualComponent& control) {
  const detail::Region* region = LayoutAccess::PlacedIn(control);
  return Quoted(region ? region->name : control.ClassName());
}

// Whether the control takes input now.
Status TakesInput(const FBVisualComponent& control) {
  // A control outside any layout is refused even when it is enabled itself.
  if (!LayoutAccess::PlacedIn(control)) return Status::Error(NameOf(control) + " is not placed in a panel");
  // Climbs from the control through the layouts around it. The first disabled one refuses the
  // input, and the message names it when it is not the control itself.
  for (const FBVisualComponent* at = &control; at; at = LayoutAccess::Visual(*at).layout) {
    if (!at->Enabled) {
      return Status::Error(NameOf(control) + " is disabled" +
                           (at == &control ? std::string() : " (it lies in disabled " + NameOf(*at) + ")"));
    }
  }
  return Status::Ok();
}

// The event lives on the stack of this call, so a handler must not keep the pointer to it.
void Fire(const FBPropertyEvent& event, FBVisualComponent& sender, FBEventType type) {
  KEventBase what(type);
  Access::Fire(event, &sender, &what);
}

// count comes apart from items because a tab panel without items still has one tab. Valid indices
// run from 0 to count - 1, and a refusal lists the choices, such as 0 "Red", 1 "Blue".
Status CheckIndex(const FBVisualComponent& control, const FBPropertyStringList& items, int index, int count,
                  const char* what) {
  if (index >= 0 && index < count) return Status::Ok();
  std::vector<std::string> texts;
  for (int i = 0; i < items.GetCount(); ++i) texts.push_back(std::to_string(i) + " " + Quoted(items.GetAt(i)));
  return Status::Error(
      NameOf(control) + " has no " + what + " " + std::to_string(index) + "; it has " +
      (texts.empty() ? (count == 1 ? "only the untitled tab 0" : std::string("none")) : Joined(texts, ", ")));
}

}  // namespace

// control is null after every failure. A slash in the name selects the lookup by path; a bare name
// is searched at all depths and refused when several regions share it.
Status FindPanelControl(FBLayout& panel, std::string_view name, FBVisualComponent*& control) {
  control = nullptr;
  if (name.empty()) return Status::Error("no region name given");
  if (name.find('/') != std::string_view::npos) return FindByPath(panel, name, control);
  std::vector<Match> matches;
  std::vector<std::string> all;
  CollectRegions(panel, "", name, matches, all);
  if (matches.empty()) {
    return Status::Error("the panel has no region " + Quoted(name) + "; its regions are " +
                         (all.empty() ? std::string("none") : Joined(all, ", ")));
  }
  if (matches.size() > 1) {
    std::vector<std::string> paths;
    for (const Match& match : matches) paths.push_back(match.path);
    return Status::Error("regions " + Joined(paths, " and ") + " share the name " + Quoted(name) +
                         "; name one by its path");
  }
  if (!matches[0].control) return Status::Error("region " + Quoted(matches[0].path) + " holds no control");
  control = matches[0].control;
  return Status::Ok();
}

Status ClickButton(FBButton& button) {
  if (Status takes = TakesInput(button); !takes) return takes;
  // A checkbox flips before the event, and any state other than 0 turns to 0. Buttons of other
  // styles keep their State.
  if (button.Style == kFBCheckbox) button.State = button.State == 0 ? 1 : 0;
  Fire(button.OnClick, button, kFBEventClick);
  return Status::Ok();
}

Status CommitEditText(FBEdit& edit, std::string_view text) {
  if (Status takes = TakesInput(edit); !takes) return takes;
  // Checked before the assignment, so a refused text leaves the old one in place.
  if (text.find('\0') != std::string_view::npos) return Status::Error("a text for " + NameOf(edit) + " has a NUL byte");
  edit.Text = FBString(std::string(text));
  Fire(edit.OnChange, edit, kFBEventChange);
  return Status::Ok();
}

// The index is not compared with the selected one, so choosing the same item again still fires
// OnChange.
Status SelectListItem(FBList& list, int index) {
  if (Status takes = TakesInput(list); !takes) return takes;
  if (Status valid = CheckIndex(list, list.Items, index, list.Items.GetCount(), "item"); !valid) return valid;
  list.ItemIndex = index;
  Fire(list.OnChange, list, kFBEventChange);
  return Status::Ok();
}

Status SelectTab(FBTabPanel& tabs, int index) {
  if (Status takes = TakesInput(tabs); !takes) return takes;
  // Without items there is still the untitled tab 0: index 0 is accepted and index 1 refused.
  const int count = tabs.Items.GetCount() == 0 ? 1 : tabs.Items.GetCount();
  if (Status valid = CheckIndex(tabs, tabs.Items, index, count, "tab"); !valid) return valid;
  tabs.ItemIndex = index;
  Fire(tabs.OnChange, tabs, kFBEventChange);
  return Status::Ok();
}

}  // namespace ORSDK2015::host
