// A take as a BVH file (see animhost/take_export.h).
#include <array>
#include <cmath>
#include <unordered_set>

#include "take_export_names.h"
#include "take_export_output.h"

using namespace ORSDK2015;
using host::Status;

namespace animhost {
namespace {

constexpr int kDecimals = 6;
// More decimals than the values get, because a reader multiplies the frame time by the frame
// number: 60 frames a second give 0.016666667.
constexpr int kFrameTimeDecimals = 9;
// Must equal the number of channels in kChannelList. It is also the values per joint for
// MakeFrameGrid and the step from one joint's cursors to the next.
constexpr int kChannels = 6;
constexpr const char* kChannelList = "CHANNELS 6 Xposition Yposition Zposition Zrotation Yrotation Xrotation\n";

void Indent(std::string& text, std::size_t depth) { text.append(depth, '\t'); }

using Vector3 = std::array<double, 3>;
using Matrix3 = std::array<Vector3, 3>;  // rows

constexpr double kDegrees = 180.0 / 3.14159265358979323846;

Matrix3 Multiply(const Matrix3& a, const Matrix3& b) {
  Matrix3 product{};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) product[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c];
  return product;
}

Vector3 Apply(const Matrix3& m, const Vector3& v) {
  return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2], m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
          m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

// Euler angles in degrees, order XYZ (about X first): Rz * Ry * Rx.
Matrix3 FromEulerXyz(const Vector3& degrees) {
  const double cx = std::cos(degrees[0] / kDegrees), sx = std::sin(degrees[0] / kDegrees);
  const double cy = std::cos(degrees[1] / kDegrees), sy = std::sin(degrees[1] / kDegrees);
  const double cz = std::cos(degrees[2] / kDegrees), sz = std::sin(degrees[2] / kDegrees);
  return Matrix3{Vector3{cz * cy, cz * sy * sx - sz * cx, cz * sy * cx + sz * sx},
                 Vector3{sz * cy, sz * sy * sx + cz * cx, sz * sy * cx - cz * sx}, Vector3{-sy, cy * sx, cy * cx}};
}

Vector3 ToEulerXyz(const Matrix3& m) {
  const double cy = std::hypot(m[0][0], m[1][0]);
  const double y = std::atan2(-m[2][0], cy);
  // At +-90 degrees about Y only the sum (or difference) of X and Z counts: all of it goes to X.
  if (cy < 1e-12) return {std::atan2(-m[1][2], m[1][1]) * kDegrees, y * kDegrees, 0.0};
  return {std::atan2(m[2][1], m[2][2]) * kDegrees, y * kDegrees, std::atan2(m[1][0], m[0][0]) * kDegrees};
}

// The device's Y-Up setting reports the stream's forward, left and up (X, Y,
// Z) as X, -Z and Y, but only for a root segment: a joint below it keeps the
// stream's own axes. Turning every joint's frame by the same mapping puts
// the whole skeleton in the scene's axes: the OFFSETs then stand the
// skeleton up, as the motion does, with every rotation at zero, and every
// joint lies where it lay.
class JointAxes {
 public:
  explicit JointAxes(char up) : mTurn(up == 'y') {}

  // A joint's local translation, in place; the root's lies in the scene's axes already.
  void TurnTranslation(bool root, Vector3& translation) const {
    if (mTurn && !root) translation = Apply(kToScene, translation);
  }
  // A joint's local Euler angles, in place: M R M^T below the root, R M^T at it.
  void TurnRotation(bool root, Vector3& degrees) const {
    if (!mTurn) return;
    const Matrix3 turned = Multiply(FromEulerXyz(degrees), kFromScene);
    degrees = ToEulerXyz(root ? turned : Multiply(kToScene, turned));
  }

 private:
  static constexpr Matrix3 kToScene{Vector3{1, 0, 0}, Vector3{0, 0, 1}, Vector3{0, -1, 0}};  // (x, y, z) -> (x, z, -y)
  static constexpr Matrix3 kFromScene{Vector3{1, 0, 0}, Vector3{0, 0, -1}, Vector3{0, 1, 0}};
  bool mTurn;
};

void AppendTriple(std::string& text, const Vector3& values) {
  for (int i = 0; i < 3; ++i) {
    if (i > 0) text += ' ';
    AppendNumber(text, values[i], kDecimals);
  }
}

// depth is the joint's own. A joint without children first gets an End Site of zero length, since
// BVH ends each chain with one.
void CloseJoint(std::string& text, const ExportObject& joint, std::size_t depth) {
  if (joint.children.empty()) {
    Indent(text, depth + 1);
    text += "End Site\n";
    Indent(text, depth + 1);
    text += "{\n";
    Indent(text, depth + 2);
    text += "OFFSET 0.000000 0.000000 0.000000\n";
    Indent(text, depth + 1);
    text += "}\n";
  }
  Indent(text, depth);
  text += "}\n";
}

// The joints are in file order: each before its children.
void AppendHierarchy(std::string& text, const std::vector<ExportObject>& joints, const std::vector<Vector3>& offsets) {
  text += "HIERARCHY\n";
  std::vector<int> open;  // the joints whose braces are open, outermost first
  for (std::size_t i = 0; i < joints.size(); ++i) {
    const ExportObject& joint = joints[i];
    while (!open.empty() && open.back() != joint.parent) {
      CloseJoint(text, joints[open.back()], open.size() - 1);
      open.pop_back();
    }
    const std::size_t depth = open.size();
    Indent(text, depth);
    text += i == 0 ? "ROOT " : "JOINT ";
    text += joint.name;
    text += '\n';
    Indent(text, depth);
    text += "{\n";
    Indent(text, depth + 1);
    text += "OFFSET ";
    AppendTriple(text, offsets[i]);
    text += '\n';
    Indent(text, depth + 1);
    text += kChannelList;
    open.push_back(static_cast<int>(i));
  }
  while (!open.empty()) {
    CloseJoint(text, joints[open.back()], open.size() - 1);
    open.pop_back();
  }
}

// Replaces the names in the selection, so the hierarchy and the report both use the written words.
// Names that differ in the scene can become the same word, so uniqueness is tested on the result.
Status NameJoints(const TakeExportRequest& request, ExportSelection& selection) {
  std::unordered_set<std::string> words;
  for (ExportObject& joint : selection.objects) {
    std::string word = BvhWord(joint.name);
    if (word != joint.name) {
      selection.warnings.push_back("joint \"" + joint.name + "\" (model \"" + joint.longName + "\") is written as \"" +
                                   word + "\": a BVH name is one word");
    }
    if (!words.insert(word).second) {
      return Status::Error(InScene(
          request, "two bone models below \"" + request.rootModel + "\" give the BVH joint name \"" + word + "\""));
    }
    joint.name = std::move(word);
  }
  return Status::Ok();
}

}  // namespace

Status WriteTakeBvh(host::Runtime& runtime, const TakeExportRequest& request, std::string& text,
                    TakeExportReport* report) {
  if (Status rate = CheckFrameRate(request); !rate) return rate;
  ExportSelection selection;
  if (Status selected = SelectBones(runtime, request, selection); !selected) return selected;
  if (Status named = NameJoints(request, selection); !named) return named;
  FrameGrid grid;
  if (Status made = MakeFrameGrid(request, selection, kChannels, grid); !made) return made;

  const std::vector<ExportObject>& joints = selection.objects;
  const JointAxes axes(request.up);
  std::vector<Vector3> offsets(joints.size(), {0.0, 0.0, 0.0});
  for (std::size_t i = 1; i < joints.size(); ++i) {
    for (int axis = 0; axis < 3; ++axis)
      offsets[i][axis] = NearestKeyCursor(joints[i].translation[axis]).ValueAt(grid.GetStart());
    axes.TurnTranslation(false, offsets[i]);
  }

  // Per joint: X, Y, Z translation, then X, Y, Z rotation.
  std::vector<NearestKeyCursor> cursors;
  std::vector<char> cursorHasKeys;  // a curve without keys holds its model's value by design
  cursors.reserve(joints.size() * kChannels);
  for (const ExportObject& joint : joints) {
    for (const ExportCurve* curves : {joint.translation, joint.rotation}) {
      for (int axis = 0; axis < 3; ++axis) {
        cursors.emplace_back(curves[axis]);
        cursorHasKeys.push_back(!curves[axis].keys.empty());
      }
    }
  }

  text.clear();
  text.reserve(static_cast<std::size_t>(grid.GetCount()) * cursors.size() * 11 + joints.size() * 160);
  AppendHierarchy(text, joints, offsets);
  text += "MOTION\nFrames: ";
  text += std::to_string(grid.GetCount());
  text += "\nFrame Time: ";
  AppendNumber(text, 1.0 / grid.GetRate(), kFrameTimeDecimals);
  text += '\n';
  long long withoutKey = 0;
  const auto valueAt = [&](std::size_t channel, FBTime time) {
    double value = 0.0;
    if (!cursors[channel].KeyAt(time, grid.GetTolerance(), value)) {
      value = cursors[channel].ValueAt(time);
      withoutKey += cursorHasKeys[channel];
    }
    return value;
  };
  for (long long frame = 0; frame < grid.GetCount(); ++frame) {
    const FBTime time = grid.TimeOf(frame);
    for (std::size_t joint = 0; joint < joints.size(); ++joint) {
      Vector3 translation;
      Vector3 rotation;
      for (int axis = 0; axis < 3; ++axis) {
        translation[axis] = valueAt(joint * kChannels + axis, time);
        rotation[axis] = valueAt(joint * kChannels + 3 + axis, time);
      }
      axes.TurnTranslation(joint == 0, translation);
      axes.TurnRotation(joint == 0, rotation);
      for (int axis = 0; axis < 3; ++axis) translation[axis] -= offsets[joint][axis];
      if (joint > 0) text += ' ';
      AppendTriple(text, translation);
      text += ' ';
      AppendTriple(text, Vector3{rotation[2], rotation[1], rotation[0]});  // as the channels list them
    }
    text += '\n';
  }
  FillReport(selection, grid, report);
  if (report) report->valuesWithoutKey = withoutKey;
  return Status::Ok();
}

}  // namespace animhost
