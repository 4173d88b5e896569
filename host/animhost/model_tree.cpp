/*
 * Prints a model tree in three ways: a line per model, counts per subject, and the current values
 * of the first few skeletons and markers. All of them pass a callback to Walk, which visits
 * parents before their children and stops as soon as the callback answers false. Names go through
 * displayText on their way to the output, while grouping works on the raw names.
 */
#include "model_tree.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ravlo/cli/display_text.h"

using namespace ORSDK2015;

namespace animhost::cli {
namespace {

// The first type that matches names the kind; a model that is none of the three is a plain
// "model".
const char* KindName(const FBModel& model) {
  if (model.Is(FBModelMarker::TypeInfo)) return "marker";
  if (model.Is(FBModelSkeleton::TypeInfo)) return "skeleton";
  if (model.Is(FBModelNull::TypeInfo)) return "null";
  return "model";
}

// Calls visit on root and every model below it, parents first; stops when
// visit answers false.
void Walk(FBModel& root, const std::function<bool(FBModel&, int depth)>& visit) {
  // The lambda is held in a std::function so that it can call itself by name. It captures by
  // reference, which is fine because it does not outlive this call.
  std::function<bool(FBModel&, int)> walk = [&](FBModel& model, int depth) {
    if (!visit(model, depth)) return false;
    for (int i = 0; i < model.Children.GetCount(); ++i) {
      // Null children are skipped. A false from below is passed up through each level, so one
      // refusal ends the whole walk and not just a branch.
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
    // Counting goes on after the line limit, so the callback never stops the walk. With 50 models
    // and maxLines 40, the last line says "... and 10 more".
    ++total;
    if (lines < maxLines) {
      ++lines;
      // The "%*s" prints an empty string in a field of 2 * depth, so a model at depth 3 gets six
      // spaces after the two fixed ones.
      std::fprintf(out, "  %*s%s  %s  %s\n", 2 * depth, "", Shown(model).c_str(), KindName(model),
                   model.Show ? "shown" : "hidden");
    }
    return true;
  });
  if (total > lines) std::fprintf(out, "  ... and %d more\n", total - lines);
}

void PrintModelSummary(std::FILE* out, FBModel& root) {
  struct Subject {
    std::map<std::string, int> kinds;  // kind name to count, in name order
    int models = 0;
    int hidden = 0;
  };
  // The map sorts subjects by name, so this list remembers the order in which the walk first met
  // them.
  std::vector<std::string> order;
  std::map<std::string, Subject> subjects;
  Walk(root, [&](FBModel& model, int /*depth*/) {
    const std::string name = model.LongName.Get().AsStdString();
    const std::size_t colon = name.find(':');
    // Only the first colon splits the name: "A:B:C" counts under "A".
    const std::string subject = colon == std::string::npos ? "(no subject)" : name.substr(0, colon);
    auto [at, added] = subjects.try_emplace(subject);
    if (added) order.push_back(subject);
    ++at->second.models;
    ++at->second.kinds[KindName(model)];
    if (!model.Show) ++at->second.hidden;
    return true;
  });
  for (const std::string& name : order) {
    const Subject& subject = subjects[name];
    std::string kinds;
    // Builds a text such as "1 null, 12 skeletons", with the kinds in the map's alphabetical
    // order.
    for (const auto& [kind, count] : subject.kinds)
      kinds += (kinds.empty() ? "" : ", ") + std::to_string(count) + " " + kind + (count == 1 ? "" : "s");
    std::fprintf(out, "  %-16s %4d %s (%s), %d hidden\n", ravlo::cli::displayText(name).c_str(), subject.models,
                 subject.models == 1 ? "model " : "models", kinds.c_str(), subject.hidden);
  }
}

void PrintCurrentValues(std::FILE* out, FBModel& root, int count) {
  int shown = 0;
  Walk(root, [&](FBModel& model, int /*depth*/) {
    // The test comes before the model is looked at, so the walk ends at the first model after the
    // last one wanted.
    if (shown >= count) return false;
    if (model.Is(FBModelSkeleton::TypeInfo) || model.Is(FBModelMarker::TypeInfo)) {
      ++shown;
      std::fprintf(out, "  %s  translation %s cm  rotation %s deg\n", Shown(model).c_str(),
                   Vector(model.Translation).c_str(), Vector(model.Rotation).c_str());
    }
    return true;
  });
  if (shown == 0) std::fprintf(out, "  (no skeleton or marker models)\n");
}

}  // namespace animhost::cli
