#include "model_tree.h"

#include <functional>
#include <string>

#include "ravlo/cli/display_text.h"

using namespace ORSDK2015;

namespace animhost::cli {
namespace {

const char* KindName(const FBModel& model) {
  if (model.Is(FBModelMarker::TypeInfo)) return "marker";
  if (model.Is(FBModelSkeleton::TypeInfo)) return "skeleton";
  if (model.Is(FBModelNull::TypeInfo)) return "null";
  return "model";
}

// Calls visit on root and every model below it, parents first; stops when
// visit answers false.
void Walk(FBModel& root, const std::function<bool(FBModel&, int depth)>& visit) {
  std::function<bool(FBModel&, int)> walk = [&](FBModel& model, int depth) {
    if (!visit(model, depth)) return false;
    for (int i = 0; i < model.Children.GetCount(); ++i) {
      if (FBModel* child = model.Children[i]; child && !walk(*child, depth + 1)) return false;
    }
    return true;
  };
  walk(root, 0);
}

std::string Vector(const FBVector3d& value) {
  char text[96];
  std::snprintf(text, sizeof(text), "(%.3f, %.3f, %.3f)", value[0], value[1], value[2]);
  return text;
}

// Model names come from the stream.
std::string Shown(FBModel& model) { return ravlo::cli::displayText(model.LongName.Get().AsStdString()); }

}  // namespace

void PrintModelTree(std::FILE* out, FBModel& root, int maxLines) {
  int lines = 0;
  int total = 0;
  Walk(root, [&](FBModel& model, int depth) {
    ++total;
    if (lines < maxLines) {
      ++lines;
      std::fprintf(out, "  %*s%s  %s  %s\n", 2 * depth, "", Shown(model).c_str(), KindName(model),
                   model.Show ? "shown" : "hidden");
    }
    return true;
  });
  if (total > lines) std::fprintf(out, "  ... and %d more\n", total - lines);
}

void PrintCurrentValues(std::FILE* out, FBModel& root, int count) {
  int shown = 0;
  Walk(root, [&](FBModel& model, int /*depth*/) {
    if (shown >= count) return false;
    if (model.Is(FBModelSkeleton::TypeInfo) || model.Is(FBModelMarker::TypeInfo)) {
      ++shown;
      std::fprintf(out, "  %s  translation %s  rotation %s\n", Shown(model).c_str(), Vector(model.Translation).c_str(),
                   Vector(model.Rotation).c_str());
    }
    return true;
  });
  if (shown == 0) std::fprintf(out, "  (no skeleton or marker models)\n");
}

}  // namespace animhost::cli
