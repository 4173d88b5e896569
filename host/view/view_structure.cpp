/*
 * Turns a scene's model trees into flat lists and works out from them where the drawn points lie.
 * BuildViewStructure walks the trees that hold a skeleton or marker, depth first, and gives every
 * model it visits a node and each drawn one a point as well. ComputePositions then needs just
 * those nodes and one pass's values: it goes through the nodes once, building each global
 * transform on the parent's. StructureJson writes the subjects and points as text, where a point's
 * place in the list is also its place among the positions.
 */
#include "view_structure.h"

#include <cmath>
#include <unordered_map>

#include "fbsdk/host/access.h"
#include "json_writer.h"

using namespace ORSDK2015;

namespace animhost::view {
namespace {

bool IsSkeleton(const FBModel& model) { return model.Is(FBModelSkeleton::TypeInfo); }
bool IsMarker(const FBModel& model) { return model.Is(FBModelMarker::TypeInfo); }
bool IsDrawn(const FBModel& model) { return IsSkeleton(model) || IsMarker(model); }

// Models with the same namespace get the same name here, and so share one subject in SubjectOf.
std::string SubjectName(const FBModel& model) {
  const std::string space = model.GetNamespace().AsStdString();
  return space.empty() ? model.Name.Get().AsStdString() : space;
}

class Builder {
 public:
  Builder(const ValuePlace& place, ViewStructure& out) : mPlace(place), mOut(out) {}

  // Depth first from a root; subjectModel is the nearest model above that is
  // not drawn, null at a root.
  void Walk(const FBModel& model, int parentNode, const FBModel* subjectModel, int parentJoint) {
    // Nodes refer to each other by index, not by pointer, because the recursion below makes the
    // vector grow.
    const int index = static_cast<int>(mOut.nodes.size());
    ViewNode node{&model, parentNode, -1, -1, -1, {}, {}};
    node.translationValue = mPlace(model, false);
    node.rotationValue = mPlace(model, true);
    node.translation = model.Translation.Get();
    node.rotation = model.Rotation.Get();
    const bool drawn = IsDrawn(model);
    // An undrawn model takes over as subject for what lies below it; a drawn root has nothing
    // above it and stands as its own subject.
    if (!drawn || !subjectModel) subjectModel = &model;
    if (drawn) {
      const int subject = SubjectOf(*subjectModel);
      node.point = static_cast<int>(mOut.points.size());
      PointKind kind = PointKind::kJoint;
      if (IsMarker(model)) {
        kind = mOut.subjects[subject].name == kUnlabelledSubject ? PointKind::kUnlabelled : PointKind::kMarker;
      }
      mOut.points.push_back(
          ViewPoint{model.LongName.Get().AsStdString(), kind, subject, IsSkeleton(model) ? parentJoint : -1});
    }
    // Pushed before the children are walked: this keeps parents ahead of them and makes index the
    // place this node really gets.
    mOut.nodes.push_back(node);
    // A bone line needs a joint directly above: with an undrawn model or a marker between two
    // joints, the lower one gets -1.
    const int jointBelow = drawn && IsSkeleton(model) ? node.point : -1;
    for (int c = 0; c < model.Children.GetCount(); ++c) {
      if (const FBModel* child = model.Children[c]) Walk(*child, index, subjectModel, jointBelow);
    }
  }

 private:
  int SubjectOf(const FBModel& model) {
    const std::string name = SubjectName(model);
    // Offers the next free index; a name already known keeps the index it had, and nothing is
    // added.
    const auto [at, added] = mSubjects.emplace(name, static_cast<int>(mOut.subjects.size()));
    if (added) mOut.subjects.push_back(ViewSubject{name});
    return at->second;
  }

  const ValuePlace& mPlace;
  ViewStructure& mOut;
  std::unordered_map<std::string, int> mSubjects;
};

// Only the trees that hold a drawn model.
bool HoldsDrawn(const FBModel& model) {
  if (IsDrawn(model)) return true;
  for (int c = 0; c < model.Children.GetCount(); ++c) {
    if (const FBModel* child = model.Children[c]; child && HoldsDrawn(*child)) return true;
  }
  return false;
}

// A 3x3 rotation, rows first.
struct Rotation3 {
  double m[9];
};

// For (0, 0, 90) the rows are (0, -1, 0), (1, 0, 0), (0, 0, 1), which turn the X axis onto Y.
Rotation3 FromEulerXyzDegrees(const FBVector3d& degrees) {
  constexpr double kRadians = 3.14159265358979323846 / 180.0;
  const double cx = std::cos(degrees[0] * kRadians), sx = std::sin(degrees[0] * kRadians);
  const double cy = std::cos(degrees[1] * kRadians), sy = std::sin(degrees[1] * kRadians);
  const double cz = std::cos(degrees[2] * kRadians), sz = std::sin(degrees[2] * kRadians);
  // Rz * Ry * Rx: about X first.
  return Rotation3{{cz * cy, cz * sy * sx - sz * cx, cz * sy * cx + sz * sx,  //
                    sz * cy, sz * sy * sx + cz * cx, sz * sy * cx - cz * sx,  //
                    -sy, cy * sx, cy * cx}};
}

Rotation3 Multiply(const Rotation3& a, const Rotation3& b) {
  Rotation3 out;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      out.m[r * 3 + c] = a.m[r * 3] * b.m[c] + a.m[r * 3 + 1] * b.m[3 + c] + a.m[r * 3 + 2] * b.m[6 + c];
    }
  }
  return out;
}

const char* KindName(PointKind kind) {
  switch (kind) {
    case PointKind::kJoint:
      return "joint";
    case PointKind::kMarker:
      return "marker";
    case PointKind::kUnlabelled:
      break;
  }
  return "unlabelled";
}

}  // namespace

ViewStructure BuildViewStructure(const FBScene& scene, const ValuePlace& place, std::uint32_t id, char up) {
  ViewStructure out;
  out.id = id;
  // Any other letter becomes 'y', so StructureJson can write the character without escaping it.
  out.up = up == 'z' ? 'z' : 'y';
  Builder builder(place, out);
  for (const FBModel* model : host::Access::Models(scene)) {
    if (model->Parent.Get() == nullptr && HoldsDrawn(*model)) builder.Walk(*model, -1, nullptr, -1);
  }
  return out;
}

void ComputePositions(const ViewStructure& structure, std::span<const FBVector3d> values, std::span<float> positions) {
  // Global rotations and positions per node; nodes come parents first. Kept
  // per thread so that a pass allocates only when the scene grew.
  thread_local std::vector<Rotation3> rotations;
  thread_local std::vector<FBVector3d> places;
  const std::size_t count = structure.nodes.size();
  // Both vectors grow together, so one size speaks for both. Entries past count are left from a
  // larger structure and are not read.
  if (rotations.size() < count) {
    rotations.resize(count);
    places.resize(count);
  }
  // A pass with fewer values than the structure expects falls back to the fixed value instead of
  // reading past the end.
  const auto valueOr = [&values](int index, const FBVector3d& fixed) {
    return index >= 0 && static_cast<std::size_t>(index) < values.size() ? values[index] : fixed;
  };
  for (std::size_t i = 0; i < count; ++i) {
    const ViewNode& node = structure.nodes[i];
    const FBVector3d local = valueOr(node.translationValue, node.translation);
    const Rotation3 turn = FromEulerXyzDegrees(valueOr(node.rotationValue, node.rotation));
    if (node.parent < 0) {
      rotations[i] = turn;
      places[i] = local;
    } else {
      const Rotation3& above = rotations[node.parent];
      const FBVector3d& origin = places[node.parent];
      // The parent's turn stands on the left, so that the local turn is applied first.
      rotations[i] = Multiply(above, turn);
      for (int r = 0; r < 3; ++r) {
        // With a parent at (10, 0, 0) turned 90 degrees about Z, a local (5, 0, 0) lands at (10,
        // 5, 0).
        places[i][r] =
            origin[r] + above.m[r * 3] * local[0] + above.m[r * 3 + 1] * local[1] + above.m[r * 3 + 2] * local[2];
      }
    }
    // A point is written only when its three floats fit: point 2 needs indexes 6 to 8, so at least
    // nine floats.
    if (node.point >= 0 && static_cast<std::size_t>(node.point) * 3 + 2 < positions.size()) {
      for (int r = 0; r < 3; ++r) positions[node.point * 3 + r] = static_cast<float>(places[i][r]);
    }
  }
}

std::string StructureJson(const ViewStructure& structure) {
  std::string text = "{\"type\":\"structure\",\"id\":";
  AppendJsonInteger(text, structure.id);
  text += ",\"up\":\"";
  text += structure.up;
  text += "\",\"subjects\":[";
  for (std::size_t i = 0; i < structure.subjects.size(); ++i) {
    text += i ? ",{\"name\":" : "{\"name\":";
    AppendJsonString(text, structure.subjects[i].name);
    text += "}";
  }
  text += "],\"points\":[";
  for (std::size_t i = 0; i < structure.points.size(); ++i) {
    const ViewPoint& point = structure.points[i];
    text += i ? ",{\"name\":" : "{\"name\":";
    AppendJsonString(text, point.name);
    text += ",\"kind\":\"";
    text += KindName(point.kind);
    text += "\",\"subject\":";
    AppendJsonInteger(text, point.subject);
    text += ",\"parent\":";
    AppendJsonInteger(text, point.parentJoint);
    text += "}";
  }
  text += "]}";
  return text;
}

}  // namespace animhost::view
