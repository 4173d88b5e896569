/*
 * Solves regions in dependency order: one whose references all lead to the parent or to finished
 * regions is computed, and its result releases those waiting for it. When nothing is ready, a
 * region on a cycle is solved anyway, with its unfinished references reported and taken against
 * the parent. Among ready regions the lowest index goes first, which keeps the order repeatable.
 * Run moves the solution out, so a Solver serves one call.
 */
#include "layout_solver.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <queue>

namespace ORSDK2015::detail {
namespace {

// Keeps every coordinate far inside int, whatever offsets and multipliers say.
constexpr double kLimit = 1 << 24;

constexpr const char* kCellNames[4] = {"X", "Y", "W", "H"};

// In a size cell an edge type gives the far edge's coordinate; the other types give a length.
bool IsEdge(FBAttachType type) { return type != kFBAttachWidth && type != kFBAttachHeight && type != kFBAttachNone; }

double Reference(const SolvedRect& of, FBAttachType type, bool across) {
  switch (type) {
    case kFBAttachLeft:
      return of.x;
    case kFBAttachRight:
      return of.x + static_cast<double>(of.width);
    case kFBAttachTop:
      return of.y;
    case kFBAttachBottom:
      return of.y + static_cast<double>(of.height);
    case kFBAttachWidth:
      return of.width;
    case kFBAttachHeight:
      return of.height;
    case kFBAttachCenter:
      // One type serves both axes, so the caller's axis decides: for x 10, y 20, width 100, height
      // 50 the centre is 60 across and 45 down.
      return across ? of.x + of.width / 2.0 : of.y + of.height / 2.0;
    case kFBAttachNone:
      break;
  }
  return 0.0;
}

double Value(const AttachmentCell& cell, const SolvedRect& relative, bool across) {
  // Without an attachment the offset stands alone and the multiplier is ignored. Otherwise half of
  // a width of 200 with offset -10 gives 90.
  if (cell.type == kFBAttachNone) return cell.offset;
  return Reference(relative, cell.type, across) * cell.multiplier + cell.offset;
}

// Clamping comes first because lround has no defined result for a value outside its range.
int Rounded(double value) { return static_cast<int>(std::lround(std::clamp(value, -kLimit, kLimit))); }

// The near edge and the size along one axis.
void Place(const AttachmentCell& position, const AttachmentCell& size, double at, double extent, int& near,
           int& length) {
  double from = at;
  double to = IsEdge(size.type) ? extent : at + extent;
  // Here at is the middle. A middle of 50 with a far edge of 80 gives 20 to 80; with a length of
  // 40 it gives 30 to 70.
  if (position.type == kFBAttachCenter) {
    if (IsEdge(size.type)) {
      from = 2.0 * at - extent;
      to = extent;
    } else {
      from = at - extent / 2.0;
      to = at + extent / 2.0;
    }
  }
  near = Rounded(from);
  // Both ends are rounded, not the length, so that regions sharing an edge meet exactly: 10.4 to
  // 30.6 becomes 10 with length 21. A far edge before the near one gives length 0.
  length = std::max(0, Rounded(to) - near);
}

class Solver {
 public:
  Solver(const LayoutState& layout, int width, int height)
      : mLayout(layout),
        mParent{0, 0, Rounded(width), Rounded(height)},
        mCount(layout.regions.size()),
        mDone(mCount, false),
        mNeeds(mCount),
        mDependents(mCount),
        mWaiting(mCount, 0) {
    mSolution.rects.resize(mCount);
    for (std::size_t i = 0; i < mCount; ++i) {
      std::vector<std::size_t>& needs = mNeeds[i];
      for (const AttachmentCell& cell : layout.regions[i].cells) {
        const std::size_t j = cell.type == kFBAttachNone ? mCount : Relative(cell);
        // Repeated references count once. A reference to itself is left out, since the region
        // would wait for itself; RelativeRect reports it later.
        if (j < mCount && j != i && std::find(needs.begin(), needs.end(), j) == needs.end()) needs.push_back(j);
      }
      mWaiting[i] = needs.size();
      for (std::size_t j : needs) mDependents[j].push_back(i);
    }
  }

  LayoutSolution Run() {
    std::priority_queue<std::size_t, std::vector<std::size_t>, std::greater<>> ready;
    for (std::size_t i = 0; i < mCount; ++i) {
      if (mWaiting[i] == 0) ready.push(i);
    }
    std::size_t next = 0;  // below it every region is done
    for (std::size_t solved = 0; solved < mCount; ++solved) {
      std::size_t i;
      if (!ready.empty()) {
        i = ready.top();
        ready.pop();
      } else {
        // Every region left waits on another: some wait in a cycle.
        while (mDone[next]) ++next;
        // The region at next may only lead to a cycle. If 0 needs 1, and 1 and 2 need each other,
        // this picks 1, so that 0 can still be resolved normally afterwards.
        i = OnCycle(next);
      }
      Solve(i);
      for (std::size_t k : mDependents[i]) {
        // A region solved to break a cycle still has a wait count; the mDone test keeps it from
        // being queued again when its dependencies finish.
        if (!mDone[k] && mWaiting[k] > 0 && --mWaiting[k] == 0) ready.push(k);
      }
    }
    return std::move(mSolution);
  }

 private:
  // The index of the cell's relative region; mCount for the parent.
  std::size_t Relative(const AttachmentCell& cell) const {
    if (cell.relative.empty()) return mCount;
    const auto found = mLayout.byName.find(cell.relative);
    return found == mLayout.byName.end() ? mCount : found->second;
  }

  // A region on a cycle of unsolved regions, found by following unsolved
  // dependencies from an unsolved region until one comes round again.
  std::size_t OnCycle(std::size_t from) const {
    std::vector<bool> seen(mCount, false);
    std::size_t at = from;
    while (!seen[at]) {
      seen[at] = true;
      // Called only when no region is ready, so each unfinished region has an unfinished
      // dependency to step to.
      for (std::size_t j : mNeeds[at]) {
        if (!mDone[j]) {
          at = j;
          break;
        }
      }
    }
    return at;
  }

  const SolvedRect& RelativeRect(std::size_t i, int cellIndex) {
    const AttachmentCell& cell = mLayout.regions[i].cells[cellIndex];
    const std::size_t j = Relative(cell);
    // An unknown region name also ends here, without a problem being recorded.
    if (j == mCount || cell.type == kFBAttachNone) return mParent;
    if (mDone[j]) return mSolution.rects[j];
    mSolution.problems.push_back("region \"" + mLayout.regions[i].name + "\": its " + kCellNames[cellIndex] +
                                 " attachment to \"" + cell.relative +
                                 "\" closes a cycle of references; it is resolved against the parent");
    return mParent;
  }

  void Solve(std::size_t i) {
    const AttachmentCell* cells = mLayout.regions[i].cells;
    const double x = Value(cells[kCellX], RelativeRect(i, kCellX), true);
    const double y = Value(cells[kCellY], RelativeRect(i, kCellY), false);
    const double w = Value(cells[kCellW], RelativeRect(i, kCellW), true);
    const double h = Value(cells[kCellH], RelativeRect(i, kCellH), false);
    SolvedRect& rect = mSolution.rects[i];
    Place(cells[kCellX], cells[kCellW], x, w, rect.x, rect.width);
    Place(cells[kCellY], cells[kCellH], y, h, rect.y, rect.height);
    // Set last, so that a self-reference in any of the four cells is still seen as unfinished.
    mDone[i] = true;
  }

  const LayoutState& mLayout;
  const SolvedRect mParent;
  // Must stay declared before the vectors, whose initialisers use it.
  const std::size_t mCount;
  std::vector<bool> mDone;
  std::vector<std::vector<std::size_t>> mNeeds;       // the regions each one refers to
  std::vector<std::vector<std::size_t>> mDependents;  // the regions that refer to each one
  std::vector<std::size_t> mWaiting;                  // dependencies not yet solved
  LayoutSolution mSolution;
};

}  // namespace

LayoutSolution SolveLayout(const LayoutState& layout, int width, int height) {
  return Solver(layout, width, height).Run();
}

}  // namespace ORSDK2015::detail
