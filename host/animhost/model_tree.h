#pragma once
// What animhost run shows of the scene at the end: the model tree under the
// model bound to the device, and a few current values.
#include <cstdio>

#include "fbsdk/fbmodel.h"

namespace animhost::cli {

// One line per model, indented by depth: long name, kind (null, marker,
// skeleton, model) and whether it is shown; at most maxLines lines, then how
// many more there are. Scene lock held.
void PrintModelTree(std::FILE* out, ORSDK2015::FBModel& root, int maxLines);
// One line per subject (the namespace of a model's long name, the part
// before its first ":"; models without one count as "(no subject)"), in the
// order the tree first reaches it: how many models, of which kinds, how many
// hidden. Scene lock held.
void PrintModelSummary(std::FILE* out, ORSDK2015::FBModel& root);
// The local translation (centimetres) and rotation (degrees) of the first
// count skeleton and marker models under root, in tree order. Scene lock held.
void PrintCurrentValues(std::FILE* out, ORSDK2015::FBModel& root, int count);

}  // namespace animhost::cli
