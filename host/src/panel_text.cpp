// The panel drawn in character cells.
#include <algorithm>
#include <cmath>

#include "animhost/panel_drawing.h"
#include "fbsdk/fbcontrols.h"
#include "ravlo/cli/display_text.h"

using namespace ORSDK2015;
using host::PanelControlKind;
using host::PanelRegionView;

namespace animhost {
namespace {

using ravlo::cli::displayCodePoints;
using ravlo::cli::toUtf8;

// Limits the panel's inside in each direction; the canvas adds two cells for the frame.
constexpr int kMaxCells = 1000;

// A box of cells: columns [left, right), rows [top, bottom).
struct Cells {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool IsEmpty() const { return right <= left || bottom <= top; }
  bool Holds(int column, int row) const { return column >= left && column < right && row >= top && row < bottom; }
};

// Boxes that do not overlap give one whose right is not past its left, or bottom not past its top.
// Holds is then false for every cell, so nothing is drawn through it.
Cells Intersect(const Cells& a, const Cells& b) {
  return Cells{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
               std::min(a.bottom, b.bottom)};
}

// A grid of code points, stored row by row. Later writes replace earlier ones, so the order of
// drawing decides what lies on top.
class Canvas {
 public:
  Canvas(int columns, int rows)
      : mColumns(columns), mRows(rows), mCells(static_cast<std::size_t>(columns) * rows, U' ') {}

  void Put(int column, int row, char32_t c, const Cells& clip) {
    // Callers may pass cells outside the canvas; the test must come before the index is formed,
    // where a negative column would reach into another row or out of the string.
    if (!clip.Holds(column, row) || column < 0 || column >= mColumns || row < 0 || row >= mRows) return;
    mCells[static_cast<std::size_t>(row) * mColumns + column] = c;
  }
  void Write(int column, int row, std::u32string_view text, const Cells& clip) {
    // The column advances for clipped characters too, so text that begins left of the clip shows
    // its later part in the right place.
    for (char32_t c : text) Put(column++, row, c, clip);
  }
  // A frame on the edge cells of the box.
  void Frame(const Cells& box, const Cells& clip, char32_t horizontal, std::u32string_view title) {
    // Opposite edges need separate cells, so a box narrower or lower than two gets no frame.
    if (box.right - box.left < 2 || box.bottom - box.top < 2) return;
    for (int column = box.left + 1; column < box.right - 1; ++column) {
      Put(column, box.top, horizontal, clip);
      Put(column, box.bottom - 1, horizontal, clip);
    }
    for (int row = box.top + 1; row < box.bottom - 1; ++row) {
      Put(box.left, row, U'|', clip);
      Put(box.right - 1, row, U'|', clip);
    }
    for (int column : {box.left, box.right - 1}) {
      Put(column, box.top, U'+', clip);
      Put(column, box.bottom - 1, U'+', clip);
    }
    if (!title.empty() && box.right - box.left > 6) {
      // In a box 20 cells wide the title is cut to 15; with its two blanks it fills cells 2 to 18
      // and leaves the corner at 19 intact.
      const std::u32string shown = U" " + std::u32string(title.substr(0, box.right - box.left - 5)) + U" ";
      Write(box.left + 2, box.top, shown, clip);
    }
  }
  std::string Lines() const {
    std::string text;
    for (int row = 0; row < mRows; ++row) {
      // The row always exists with at least two columns, since the canvas includes the panel's
      // frame.
      std::u32string_view line(&mCells[static_cast<std::size_t>(row) * mColumns], static_cast<std::size_t>(mColumns));
      while (!line.empty() && line.back() == U' ') line.remove_suffix(1);
      text += toUtf8(line) + "\n";
    }
    return text;
  }

 private:
  const int mColumns;
  const int mRows;
  std::u32string mCells;
};

// Cuts or pads the text to the width.
std::u32string Fit(std::u32string text, int width, char32_t fill) {
  // Callers subtract room for brackets without a check, so a negative width counts as zero.
  const auto size = static_cast<std::size_t>(std::max(0, width));
  text.resize(size, fill);
  return text;
}

std::u32string Centred(const std::u32string& text, int width) {
  if (static_cast<int>(text.size()) >= width) return Fit(text, width, U' ');
  // An odd cell goes to the right: "OK" in 7 cells gets 2 blanks before and 3 after.
  const int before = (width - static_cast<int>(text.size())) / 2;
  return Fit(std::u32string(static_cast<std::size_t>(before), U' ') + text, width, U' ');
}

// A control's inside between its brackets, or braces when disabled.
std::u32string Bracketed(bool enabled, const std::u32string& inside, int width) {
  // Brackets and at least one cell of content need three cells; below that the content stands
  // alone.
  if (width < 3) return Fit(inside, width, U' ');
  return (enabled ? U"[" : U"{") + Fit(inside, width - 2, U' ') + (enabled ? U"]" : U"}");
}

std::u32string Mark(bool enabled, char32_t on) {
  return std::u32string(1, enabled ? U'[' : U'{') + on + (enabled ? U']' : U'}');
}

// Tabs "A" and "B" with the first selected give "[A] B " and, in 8 cells, "[A] B __". Both forms
// of a tab have the same length, so a change of selection moves nothing.
std::u32string TabStrip(const PanelRegionView& region, int width) {
  std::u32string strip;
  const std::size_t count = std::max<std::size_t>(region.items.size(), 1);
  for (std::size_t i = 0; i < count; ++i) {
    const std::u32string name = i < region.items.size() ? displayCodePoints(region.items[i]) : U" ";
    const bool selected = region.itemIndex == static_cast<int>(i);
    if (selected) {
      strip += (region.enabled ? U"[" : U"{") + name + (region.enabled ? U"]" : U"}");
    } else {
      strip += U" " + name + U" ";
    }
  }
  return Fit(strip, width, U'_');
}

// What the control shows in a line of the width.
std::u32string ControlLine(const PanelRegionView& region, int width) {
  const std::u32string caption = displayCodePoints(region.caption);
  switch (region.kind) {
    case PanelControlKind::kLabel:
      // The braces go on before the cut, so a long caption may lose the closing one.
      return Fit(region.enabled ? caption : U"{" + caption + U"}", width, U' ');
    case PanelControlKind::kEdit:
      // Underscores show the extent of the field: "ab" in 8 cells gives "[ab____]".
      return Bracketed(region.enabled, Fit(displayCodePoints(region.text), width - 2, U'_'), width);
    case PanelControlKind::kList: {
      const bool selected = region.itemIndex >= 0 && region.itemIndex < static_cast<int>(region.items.size());
      const std::u32string item = selected ? displayCodePoints(region.items[region.itemIndex]) : U"";
      if (width < 4) return Bracketed(region.enabled, item, width);
      // Three cells go to the brackets and the "v", which stays at the right end however long the
      // item is: "Cube" in 8 cells gives "[Cube v]". Narrower than 4, the list drops the "v" to
      // leave room for the item.
      return Bracketed(region.enabled, Fit(item, width - 3, U' ') + U"v", width);
    }
    case PanelControlKind::kButton:
      if (region.style == kFBCheckbox) {
        return Fit(Mark(region.enabled, region.state ? U'x' : U' ') + U" " + caption, width, U' ');
      }
      return Bracketed(region.enabled, Centred(caption, width - 2), width);
    case PanelControlKind::kTabPanel:
      return TabStrip(region, width);
    case PanelControlKind::kOther:
      return Fit(U"<" + (caption.empty() ? displayCodePoints(region.className) : caption) + U">", width, U' ');
    case PanelControlKind::kEmpty:
    case PanelControlKind::kLayout:
      break;
  }
  // An empty line tells Paint that there is nothing to write.
  return std::u32string();
}

// Turns pixel rectangles into cells and draws the regions in the view's order. The members are
// initialised in the order they are declared, which matters here: the inside needs both scales and
// the canvas needs the inside.
class TextPainter {
 public:
  TextPainter(const host::PanelView& view, const TextDrawing& drawing)
      : mView(view),
        mColumnPixels(drawing.pixelsPerColumn > 0.0 ? drawing.pixelsPerColumn : TextDrawing().pixelsPerColumn),
        mRowPixels(drawing.pixelsPerRow > 0.0 ? drawing.pixelsPerRow : TextDrawing().pixelsPerRow),
        mInside{1, 1, 1 + Scaled(view.bounds.width, mColumnPixels), 1 + Scaled(view.bounds.height, mRowPixels)},
        mCanvas(mInside.right + 1, mInside.bottom + 1) {}

  std::string Paint() {
    // The panel's own frame is the one thing clipped to the whole canvas; regions stay within
    // mInside and cannot overwrite it.
    mCanvas.Frame(Cells{0, 0, mInside.right + 1, mInside.bottom + 1},
                  Cells{0, 0, mInside.right + 1, mInside.bottom + 1}, U'-', displayCodePoints(mView.name));
    std::vector<Cells> boxes;
    std::vector<Cells> clips;
    boxes.reserve(mView.regions.size());
    clips.reserve(mView.regions.size());
    for (const PanelRegionView& region : mView.regions) {
      const Cells box = CellsOf(region.rect);
      const auto parent = static_cast<std::size_t>(region.parent);
      // A parent must come earlier in the list; otherwise the region counts as the panel's. Since
      // the parent's clip already holds those of its ancestors, a region is cut by every box
      // around it.
      const Cells clip =
          region.parent < 0 || parent >= boxes.size() ? mInside : Intersect(clips[parent], boxes[parent]);
      // Both lists must grow before the empty box is skipped below, as a parent's index in the
      // view is used to look it up here.
      boxes.push_back(box);
      clips.push_back(clip);
      if (region.border.style != kFBNoBorder) {
        // The frame lies one cell outside the region and is cut by the parent, not by the region
        // itself. A region without size has a box of zeros, so its frame falls on cells -1 and 0,
        // outside any clip.
        const Cells around{box.left - 1, box.top - 1, box.right + 1, box.bottom + 1};
        mCanvas.Frame(around, clip, region.border.style == kFBEmbossBorder ? U'=' : U'-',
                      region.border.showTitle ? displayCodePoints(region.title) : std::u32string());
      }
      if (box.IsEmpty()) continue;
      const std::u32string line = ControlLine(region, box.right - box.left);
      // The line goes in the middle row, or the upper of two: offset 1 in a box of 3 or 4 rows.
      if (!line.empty()) mCanvas.Write(box.left, box.top + (box.bottom - box.top - 1) / 2, line, clip);
    }
    return mCanvas.Lines();
  }

 private:
  // Whatever the sizes, the drawing stays of a size a terminal can show.
  static int Scaled(int pixels, double perCell) {
    // Rounds up so that a partly used cell counts: 100 pixels at 8 per column give 13. The clamp
    // comes before the cast because a double outside the range of int has no defined result.
    return static_cast<int>(std::clamp(std::ceil(pixels / perCell), 0.0, static_cast<double>(kMaxCells)));
  }
  static int Cell(int pixels, double perCell) {
    // The leading 1 skips the panel's frame: at 8 pixels per column, x 20 is 2.5, rounds to 3 and
    // lands in column 4. Far positions are clamped to just outside the drawing, where the clip
    // drops them.
    return 1 + static_cast<int>(std::lround(std::clamp(pixels / perCell, -1.0, kMaxCells + 1.0)));
  }
  int Column(int x) const { return Cell(x, mColumnPixels); }
  int Row(int y) const { return Cell(y, mRowPixels); }
  // A region shows in at least one cell when it has any size at all.
  Cells CellsOf(const host::PanelRect& rect) const {
    if (rect.width <= 0 || rect.height <= 0) return Cells{};
    // Each edge is converted by itself instead of converting the width, so regions that touch in
    // pixels also touch in cells, with no gap or overlap from rounding.
    Cells cells{Column(rect.x), Row(rect.y), Column(rect.Right()), Row(rect.Bottom())};
    cells.right = std::max(cells.right, cells.left + 1);
    cells.bottom = std::max(cells.bottom, cells.top + 1);
    return cells;
  }

  const host::PanelView& mView;
  const double mColumnPixels;
  const double mRowPixels;
  const Cells mInside;  // the panel's cells, inside its frame
  Canvas mCanvas;
};

}  // namespace

std::string DrawPanelText(const host::PanelView& view, const TextDrawing& drawing) {
  std::string text = TextPainter(view, drawing).Paint();
  if (drawing.legend) text += "[..] enabled  {..} disabled  [x] on  [ ] off  v list  [tab] selected tab\n";
  // The drawing ends with a newline, so the legend and each note start on a line of their own.
  for (const std::string& problem : view.problems) text += "note: " + ravlo::cli::displayText(problem) + "\n";
  return text;
}

}  // namespace animhost
