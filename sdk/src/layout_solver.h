#pragma once
// Resolves the regions of one layout to rectangles (the rules are at the top
// of fbsdk/fblayout.h).
#include <string>
#include <vector>

#include "layout_state.h"

namespace ORSDK2015::detail {

struct SolvedRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

struct LayoutSolution {
  std::vector<SolvedRect> rects;      // by region index, in the layout's own coordinates
  std::vector<std::string> problems;  // each reference that closed a cycle
};

LayoutSolution SolveLayout(const LayoutState& layout, int width, int height);

}  // namespace ORSDK2015::detail
