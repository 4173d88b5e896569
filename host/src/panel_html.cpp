// The panel as a standalone HTML page.
#include <algorithm>
#include <string_view>
#include <vector>

#include "animhost/panel_drawing.h"
#include "fbsdk/fbcontrols.h"
#include "fbsdk/host/files.h"
#include "ravlo/cli/display_text.h"

using namespace ORSDK2015;
using host::PanelControlKind;
using host::PanelRect;
using host::PanelRegionView;

namespace animhost {
namespace {

// The class names must match those that Attributes, Frame and the tab strip write. With border-box
// sizing, the widths and heights that Placed gives include borders and padding, so a region covers
// exactly its rectangle.
constexpr const char* kStyle =
    R"(body { margin: 16px; background: #ececec; color: #1d1d1d; font: 11px/1.25 "DejaVu Sans Condensed", "DejaVu Sans", Arial, sans-serif; }
h1 { font-size: 13px; font-weight: 600; margin: 0 0 8px; }
.panel { position: relative; background: #d4d4d4; border: 1px solid #8a8a8a; overflow: hidden; }
.region { position: absolute; box-sizing: border-box; margin: 0; overflow: hidden; white-space: nowrap; }
.label, .other { display: flex; align-items: center; }
.edit { padding: 0 4px; border: 1px solid #8a8a8a; background: #fff; font: inherit; color: inherit; }
.list, .button { font: inherit; }
.checkbox { display: flex; align-items: center; gap: 4px; }
.checkbox input { margin: 0; }
.tabs { display: flex; align-items: flex-end; border-bottom: 1px solid #8a8a8a; }
.tab { padding: 2px 10px; margin-right: 2px; border: 1px solid #8a8a8a; border-bottom: none; background: #c4c4c4; }
.tab.selected { background: #d4d4d4; font-weight: 600; }
.disabled { color: #8c8c8c; }
.frame { position: absolute; box-sizing: border-box; pointer-events: none; border-color: #7a7a7a; }
.frame-title { position: absolute; top: -0.75em; left: 8px; padding: 0 3px; background: #d4d4d4; }
)";

// Text safe inside an element and inside a quoted attribute.
std::string Escaped(std::string_view text) {
  const std::string clean = ravlo::cli::displayText(text);
  std::string out;
  out.reserve(clean.size());
  // A single pass over the characters never escapes its own output: "<" becomes "&lt;" and not
  // "&amp;lt;".
  for (char c : clean) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The result has no closing semicolon, so a caller that adds further properties, as Frame does,
// starts them with one.
std::string Placed(const PanelRect& rect) {
  return "left:" + std::to_string(rect.x) + "px;top:" + std::to_string(rect.y) +
         "px;width:" + std::to_string(rect.width) + "px;height:" + std::to_string(rect.height) + "px";
}

// Only the position changes: a rectangle at x 130 inside an origin at x 100 gets x 30, with its
// size kept.
PanelRect Relative(const PanelRect& rect, const PanelRect& origin) {
  return PanelRect{rect.x - origin.x, rect.y - origin.y, rect.width, rect.height};
}

// Builds the page in one string, walking the regions from the panel inwards. It keeps a reference
// to the view, which must therefore outlive the painter.
class HtmlPainter {
 public:
  explicit HtmlPainter(const host::PanelView& view) : mView(view), mChildren(view.regions.size() + 1) {
    for (std::size_t i = 0; i < view.regions.size(); ++i) {
      // A parent comes before its regions; anything else counts as the panel.
      const int parent = view.regions[i].parent;
      // Slot 0 holds the panel's own regions and slot p + 1 those of region p. Region 2 with
      // parent 0 goes to slot 1; with parent 2 or 5 it goes to slot 0. As an accepted parent has a
      // lower index than its child, the recursion in Regions cannot run in a circle. Pushing in
      // index order keeps siblings in the view's order.
      mChildren[parent >= 0 && static_cast<std::size_t>(parent) < i ? parent + 1 : 0].push_back(i);
    }
  }

  std::string Page() {
    const std::string name = Escaped(mView.name);
    mOut = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>Panel of " + name +
           "</title>\n<style>\n" + kStyle + "</style>\n</head>\n<body>\n<h1>" + name + "</h1>\n";
    mOut += "<div class=\"panel\" style=\"width:" + std::to_string(mView.bounds.width) +
            "px;height:" + std::to_string(mView.bounds.height) + "px\">\n";
    // The parent -1 selects slot 0, and the panel's bounds are the origin for its regions.
    Regions(-1, mView.bounds);
    mOut += "</div>\n</body>\n</html>\n";
    // A member is not moved on return by itself; the move saves copying the whole page. Page
    // assigns the string anew at its start.
    return std::move(mOut);
  }

 private:
  // Writes the regions of one parent, each with its content nested in its element. The origin is
  // the parent's rectangle in the same coordinates as the regions' own.
  void Regions(int parent, const PanelRect& origin) {
    for (std::size_t i : mChildren[parent + 1]) {
      const PanelRegionView& region = mView.regions[i];
      // Absolute positions count from the enclosing positioned element, here the panel or the
      // parent layout, so the parent's corner has to come off.
      const PanelRect at = Relative(region.rect, origin);
      // The frame is a sibling written before the region, not its child: a region hides what
      // overflows it and would cut off a frame that lies outside it.
      if (region.border.style != kFBNoBorder) Frame(region, at);
      // An empty region may still show a frame, but has no element to open or close.
      if (region.kind == PanelControlKind::kEmpty) continue;
      Open(region, at);
      if (region.kind == PanelControlKind::kLayout) {
        mOut += "\n";
        // The layout's element is still open here, so its regions nest in it; Close must come
        // after them.
        Regions(static_cast<int>(i), region.rect);
      }
      Close(region);
    }
  }

  void Frame(const PanelRegionView& region, const PanelRect& at) {
    const host::PanelBorder& border = region.border;
    const int width = std::max(0, border.width);
    const int spacing = std::max(0, border.spacing);
    // How far the frame's outer edge lies beyond the region. With width 1 and spacing 4, a 100 by
    // 20 region at 10,10 gets shift 5 and a 110 by 30 frame at 5,5. Inset, the shift is -4 and the
    // frame is 92 by 12 at 14,14.
    const int shift = border.inSet ? -spacing : spacing + width;
    // A large inset spacing could turn the size negative, so it stops at zero.
    const PanelRect frame{at.x - shift, at.y - shift, std::max(0, at.width + 2 * shift),
                          std::max(0, at.height + 2 * shift)};
    mOut += "<div class=\"frame\" style=\"" + Placed(frame) + ";border-width:" + std::to_string(width) +
            "px;border-style:" + (border.style == kFBEmbossBorder ? "outset" : "solid") +
            ";border-radius:" + std::to_string(std::max(0, border.cornerRadius)) + "px\">";
    if (border.showTitle && !region.title.empty()) {
      mOut += "<span class=\"frame-title\">" + Escaped(region.title) + "</span>";
    }
    mOut += "</div>\n";
  }

  // Starts with a blank, as it is appended straight after a tag's name or another attribute. The
  // class only greys the region; form controls get the attribute from Disabled as well.
  std::string Attributes(const PanelRegionView& region, const PanelRect& at, const char* kind) const {
    return std::string(" class=\"region ") + kind + (region.enabled ? "" : " disabled") + "\" data-region=\"" +
           Escaped(region.path) + "\" style=\"" + Placed(at) + "\"";
  }

  static const char* Disabled(const PanelRegionView& region) { return region.enabled ? "" : " disabled"; }

  // Writes the start tag and the content. Whatever element a kind opens here, Close must end with
  // the matching tag.
  void Open(const PanelRegionView& region, const PanelRect& at) {
    const std::string caption = Escaped(region.caption);
    switch (region.kind) {
      case PanelControlKind::kLayout:
        mOut += "<div" + Attributes(region, at, "layout") + ">";
        return;
      case PanelControlKind::kLabel:
        mOut += "<div" + Attributes(region, at, "label") + ">" + caption;
        return;
      case PanelControlKind::kEdit:
        // An input element has no end tag and carries its text in an attribute, so Close adds just
        // a newline for it.
        mOut += "<input type=\"text\" readonly" + std::string(Disabled(region)) + Attributes(region, at, "edit") +
                " value=\"" + Escaped(region.text) + "\">";
        return;
      case PanelControlKind::kList:
        mOut += "<select" + std::string(Disabled(region)) + Attributes(region, at, "list") + ">";
        // Else the page would show the first item as if it were selected.
        if (region.itemIndex < 0 || region.itemIndex >= static_cast<int>(region.items.size())) {
          mOut += "<option selected></option>";
        }
        for (std::size_t i = 0; i < region.items.size(); ++i) {
          mOut += std::string("<option") + (static_cast<int>(i) == region.itemIndex ? " selected" : "") + ">" +
                  Escaped(region.items[i]) + "</option>";
        }
        return;
      case PanelControlKind::kButton:
        if (region.style == kFBCheckbox) {
          mOut += "<label" + Attributes(region, at, "checkbox") + "><input type=\"checkbox\"" +
                  (region.state ? " checked" : "") + Disabled(region) + ">" + caption;
        } else {
          mOut += "<button type=\"button\"" + std::string(Disabled(region)) + Attributes(region, at, "button") + ">" +
                  caption;
        }
        return;
      case PanelControlKind::kTabPanel:
        mOut += "<div" + Attributes(region, at, "tabs") + ">";
        // A strip without items still gets one tab, holding a non-breaking space; it shows as
        // selected when itemIndex is 0.
        for (std::size_t i = 0; i < std::max<std::size_t>(region.items.size(), 1); ++i) {
          const bool selected = static_cast<int>(i) == region.itemIndex;
          const std::string name = i < region.items.size() ? Escaped(region.items[i]) : "&nbsp;";
          mOut += std::string("<span class=\"tab") + (selected ? " selected" : "") + "\">" + name + "</span>";
        }
        return;
      case PanelControlKind::kOther:
        // A control without a caption shows its class name instead, so that its place on the page
        // is not blank.
        mOut +=
            "<div" + Attributes(region, at, "other") + ">" + (caption.empty() ? Escaped(region.className) : caption);
        return;
      case PanelControlKind::kEmpty:
        return;
    }
  }

  void Close(const PanelRegionView& region) {
    switch (region.kind) {
      case PanelControlKind::kEdit:
        mOut += "\n";
        return;
      case PanelControlKind::kList:
        mOut += "</select>\n";
        return;
      case PanelControlKind::kButton:
        mOut += region.style == kFBCheckbox ? "</label>\n" : "</button>\n";
        return;
      // Layouts, labels, tab strips and other controls were all opened with a div.
      default:
        mOut += "</div>\n";
    }
  }

  const host::PanelView& mView;
  std::vector<std::vector<std::size_t>> mChildren;  // by parent index + 1
  std::string mOut;
};

}  // namespace

std::string DrawPanelHtml(const host::PanelView& view) { return HtmlPainter(view).Page(); }

host::Status WritePanelHtml(const host::PanelView& view, const std::filesystem::path& path) {
  // The page is complete in memory before any file is written, and a failure to write comes back
  // as the status.
  return host::WriteFileAtomically(path, DrawPanelHtml(view));
}

}  // namespace animhost
