#pragma once
// What the browser view draws of a scene: its subjects, and the points it
// draws (joints of skeletons, labelled and unlabelled markers), with the
// models between them and the scene roots, so that the points' positions can
// be worked out from local values alone.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "fbsdk/fbmath.h"
#include "fbsdk/fbmodel.h"
#include "fbsdk/fbscene.h"

namespace animhost::view {

// The subject whose markers are the unlabelled ones.
inline constexpr char kUnlabelledSubject[] = "Unlabeled";

enum class PointKind : std::uint8_t { kJoint = 0, kMarker = 1, kUnlabelled = 2 };

struct ViewSubject {
  std::string name;
};

struct ViewPoint {
  std::string name;  // the model's long name
  PointKind kind;
  int subject;      // index into subjects
  int parentJoint;  // the point of the parent joint a bone line goes to; -1: none
};

// A model on the way from a scene root to a drawn point.
struct ViewNode {
  const ORSDK2015::FBModel* model;
  int parent;  // node index, -1 at a scene root; parents come first
  int point;   // the drawn point, -1 for a model only passed through
  // Where a pass's values hold the local translation and rotation; -1: the
  // fixed value below, read when the structure was made.
  int translationValue = -1;
  int rotationValue = -1;
  ORSDK2015::FBVector3d translation, rotation;  // scene units; Euler XYZ degrees
};

struct ViewStructure {
  std::uint32_t id = 0;
  char up = 'y';  // the scene's up axis, 'y' or 'z'
  std::vector<ViewSubject> subjects;
  std::vector<ViewPoint> points;
  std::vector<ViewNode> nodes;
};

// Answers where a pass's values hold a model's local translation (rotation
// false) or rotation, or -1 when the value is fixed.
using ValuePlace = std::function<int(const ORSDK2015::FBModel& model, bool rotation)>;

// With the scene lock held. Every skeleton and marker model of the scene, in
// tree order. A point's subject is the nearest model above it that is neither
// a skeleton nor a marker (the top model when there is none), named by its
// namespace when it has one.
ViewStructure BuildViewStructure(const ORSDK2015::FBScene& scene, const ValuePlace& place, std::uint32_t id, char up);

// The points' positions in scene units, three floats per point, from the
// values of one pass. No allocation.
void ComputePositions(const ViewStructure& structure, std::span<const ORSDK2015::FBVector3d> values,
                      std::span<float> positions);

// The structure as the page reads it (JSON).
std::string StructureJson(const ViewStructure& structure);

}  // namespace animhost::view
