/*
 * Builds a looping clip of a figure walking in a circle, purely from formulas.
 * makeProceduralHumanoid checks its arguments, has gaitFor turn the variant number into size, path
 * and timing, and calls poseFrame for each frame. Then deriveMarkers places the markers of
 * markerLayout on the finished poses. Segments, poses, end sites and markers all use Bone values
 * as indices, so segments and poses must be complete before that last step. Nothing is random:
 * equal arguments give an equal clip.
 */
#include "ravlo/clips/procedural_humanoid.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "ravlo/clips/derived_markers.h"

namespace ravlo::clips {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDegree = kPi / 180.0;
// The largest radius from gaitFor is 1400 mm, so neighbouring circles stay at least 1200 mm apart.
constexpr double kRoomSpacingMm = 4000.0;  // between the centres of neighbouring variants' circles
constexpr unsigned kRoomColumns = 4;

// The order must match the rows of kBones, because these values index that table, the pose array
// and the clip's segments. kBoneCount stays last, as it sizes them.
enum Bone : int {
  kPelvis,
  kSpine,
  kChest,
  kNeck,
  kHead,
  kLeftShoulder,
  kLeftArm,
  kLeftForeArm,
  kLeftHand,
  kRightShoulder,
  kRightArm,
  kRightForeArm,
  kRightHand,
  kLeftUpLeg,
  kLeftLeg,
  kLeftFoot,
  kLeftToeBase,
  kRightUpLeg,
  kRightLeg,
  kRightFoot,
  kRightToeBase,
  kBoneCount
};

// Offsets add up along the parent chain: at rest an ankle is at z = 960 - 60 - 420 - 410 = 70. In
// the table each parent comes before its children.
struct BoneShape {
  const char* name;
  int parent;
  Vec3 restOffset;  // from the parent's origin at rest, millimetres, for a body of scale 1
};

// Rest pose: standing, facing +X, arms hanging; every segment frame is aligned
// with the root's, so a zero rotation everywhere is this pose.
constexpr std::array<BoneShape, kBoneCount> kBones{{
    {"Pelvis", -1, {0, 0, 960}},
    {"Spine", kPelvis, {0, 0, 100}},
    {"Chest", kSpine, {0, 0, 160}},
    {"Neck", kChest, {0, 0, 240}},
    {"Head", kNeck, {0, 0, 100}},
    {"LeftShoulder", kChest, {0, 35, 200}},
    {"LeftArm", kLeftShoulder, {0, 150, 0}},
    {"LeftForeArm", kLeftArm, {0, 0, -290}},
    {"LeftHand", kLeftForeArm, {0, 0, -260}},
    {"RightShoulder", kChest, {0, -35, 200}},
    {"RightArm", kRightShoulder, {0, -150, 0}},
    {"RightForeArm", kRightArm, {0, 0, -290}},
    {"RightHand", kRightForeArm, {0, 0, -260}},
    {"LeftUpLeg", kPelvis, {0, 90, -60}},
    {"LeftLeg", kLeftUpLeg, {0, 0, -420}},
    {"LeftFoot", kLeftLeg, {0, 0, -410}},
    {"LeftToeBase", kLeftFoot, {130, 0, -55}},
    {"RightUpLeg", kPelvis, {0, -90, -60}},
    {"RightLeg", kRightUpLeg, {0, 0, -420}},
    {"RightFoot", kRightLeg, {0, 0, -410}},
    {"RightToeBase", kRightFoot, {130, 0, -55}},
}};

struct MarkerPlace {
  const char* name;  // left-side or single name; a left marker's right twin starts with 'R'
  int bone;          // left-side or midline bone
  Vec3 offset;       // in the bone's frame, millimetres, for a body of scale 1
  bool mirrored;     // also placed on the right side, y negated
};

// Five of the 22 places are not mirrored, so the layout has 17 * 2 + 5 = 39 markers. A mirrored
// name must begin with 'L', and its 'R' form must not be listed separately, since deriveMarkers
// refuses duplicate names.
constexpr std::array<MarkerPlace, 22> kMarkers{{
    {"LFHD", kHead, {85, 55, 110}, true},
    {"LBHD", kHead, {-85, 55, 110}, true},
    {"C7", kNeck, {-70, 0, 10}, false},
    {"T10", kSpine, {-100, 0, 100}, false},
    {"CLAV", kChest, {90, 0, 190}, false},
    {"STRN", kChest, {110, 0, 80}, false},
    {"RBAK", kChest, {-95, -70, 130}, false},
    {"LSHO", kLeftShoulder, {0, 150, 45}, true},
    {"LUPA", kLeftArm, {-30, 45, -150}, true},
    {"LELB", kLeftArm, {0, 40, -290}, true},
    {"LFRM", kLeftForeArm, {-20, 40, -130}, true},
    {"LWRA", kLeftForeArm, {25, 25, -260}, true},
    {"LWRB", kLeftForeArm, {-25, 25, -260}, true},
    {"LFIN", kLeftHand, {0, 10, -90}, true},
    {"LASI", kPelvis, {100, 110, 30}, true},
    {"LPSI", kPelvis, {-90, 50, 40}, true},
    {"LTHI", kLeftUpLeg, {0, 70, -210}, true},
    {"LKNE", kLeftLeg, {0, 55, 0}, true},
    {"LTIB", kLeftLeg, {0, 55, -200}, true},
    {"LANK", kLeftFoot, {0, 45, 0}, true},
    {"LHEE", kLeftFoot, {-70, 0, -35}, true},
    {"LTOE", kLeftToeBase, {40, 0, 10}, true},
}};

// Midline bones such as kHead come back unchanged, so a mirrored head marker stays on the head
// with only its y negated.
int rightTwin(int bone) {
  switch (bone) {
    case kLeftShoulder:
      return kRightShoulder;
    case kLeftArm:
      return kRightArm;
    case kLeftForeArm:
      return kRightForeArm;
    case kLeftHand:
      return kRightHand;
    case kLeftUpLeg:
      return kRightUpLeg;
    case kLeftLeg:
      return kRightLeg;
    case kLeftFoot:
      return kRightFoot;
    case kLeftToeBase:
      return kRightToeBase;
    default:
      return bone;
  }
}

Vec3 scaled(const Vec3& v, double s) { return {v.x * s, v.y * s, v.z * s}; }

Quat aboutX(double radians) { return axisAngle({1, 0, 0}, radians); }
Quat aboutY(double radians) { return axisAngle({0, 1, 0}, radians); }
Quat aboutZ(double radians) { return axisAngle({0, 0, 1}, radians); }

// What makes one variant differ from another.
struct Gait {
  double bodyScale;
  double radiusMm;
  double strideSeconds;
  int strides;        // per lap, so that the lap and the gait cycle close together
  double direction;   // +1 counter-clockwise, -1 clockwise (seen from above)
  double startAngle;  // on the circle, radians
  double gaitPhase;   // radians
  Vec3 centre;        // of the circle, millimetres
};

Gait gaitFor(unsigned variant) {
  Gait g{};
  // Scales run from 0.92 to 1.08 in steps of 0.04: variant 1 gives 1.04, variant 2 gives 1.08 and
  // variant 3 gives 0.92.
  g.bodyScale = 1.0 + 0.04 * (static_cast<double>((variant + 2) % 5) - 2.0);  // variant 0 is the rest size
  g.radiusMm = 1100.0 + 150.0 * static_cast<double>(variant % 3);
  g.strideSeconds = 1.05 + 0.06 * static_cast<double>(variant % 4);
  const double strideMm = 1400.0 * g.bodyScale;
  // A whole number of strides has to fit the lap, so the stride length gives way. For variant 0
  // the circle is about 6912 mm, and 6912 / 1400 = 4.94 becomes 5 strides of about 1382 mm.
  g.strides = std::max(3, static_cast<int>(std::lround(2.0 * kPi * g.radiusMm / strideMm)));
  g.direction = variant % 2 == 0 ? 1.0 : -1.0;
  g.startAngle = 2.39996 * static_cast<double>(variant % 97);  // golden angle: phases spread out
  g.gaitPhase = 1.3 * static_cast<double>(variant % 89);
  // Variants fill a grid row by row: variant 5 is in column 1 of row 1, centred at (4000, 4000).
  g.centre = {kRoomSpacingMm * static_cast<double>(variant % kRoomColumns),
              kRoomSpacingMm * static_cast<double>(variant / kRoomColumns), 0.0};
  return g;
}

// Local poses of one frame; `u` in [0, 1) is the position in the loop.
void poseFrame(const Gait& g, double u, Transform* pose) {
  const double s = g.bodyScale;
  // Every bone starts at its scaled rest offset with no rotation. The code below moves only the
  // pelvis and otherwise sets rotations, so the toe bases stay as they are here.
  for (int b = 0; b < kBoneCount; ++b) pose[b] = {scaled(kBones[static_cast<std::size_t>(b)].restOffset, s), {}};

  const double lap = g.startAngle + g.direction * 2.0 * kPi * u;
  // From u = 0 to 1 the lap angle turns once and the phase turns a whole number of times, so both
  // ends of the loop give the same pose.
  const double phase = g.gaitPhase + 2.0 * kPi * static_cast<double>(g.strides) * u;
  // The tangent of the circle in the walking direction. At lap angle 0 a counter-clockwise walker
  // heads along +Y and a clockwise one along -Y.
  const double heading = lap + g.direction * kPi / 2.0;
  const double sway = 15.0 * s * std::cos(phase);  // towards the leg in stance, along the body's left

  Transform& pelvis = pose[kPelvis];
  // The height uses twice the phase because the body rises once per step, and a stride has two
  // steps.
  pelvis.translation = {g.centre.x + g.radiusMm * std::cos(lap) - sway * std::sin(heading),
                        g.centre.y + g.radiusMm * std::sin(lap) + sway * std::cos(heading),
                        pelvis.translation.z + 12.0 * s * std::cos(2.0 * phase)};
  pelvis.rotation =
      multiply(aboutZ(heading + 5.0 * kDegree * std::sin(phase)), aboutX(3.0 * kDegree * std::sin(phase)));

  // Spine and chest together turn back 5.5 degrees against the pelvis's 5, so the chest stays
  // within about half a degree of the heading.
  pose[kSpine].rotation = aboutZ(-2.5 * kDegree * std::sin(phase));
  pose[kChest].rotation = multiply(aboutZ(-3.0 * kDegree * std::sin(phase)), aboutY(4.0 * kDegree));
  pose[kNeck].rotation = aboutY(-2.0 * kDegree);
  pose[kHead].rotation =
      multiply(aboutZ(3.0 * kDegree * std::sin(phase)), aboutY(2.0 * kDegree * std::sin(2.0 * phase)));

  struct Side {
    double sign;  // +1 left, -1 right
    double legPhase;
    int shoulder, arm, foreArm, hand, upLeg, leg, foot;
  };
  // The right side runs half a cycle behind the left, so one leg swings while the other supports.
  const Side sides[2] = {
      {1.0, phase, kLeftShoulder, kLeftArm, kLeftForeArm, kLeftHand, kLeftUpLeg, kLeftLeg, kLeftFoot},
      {-1.0, phase + kPi, kRightShoulder, kRightArm, kRightForeArm, kRightHand, kRightUpLeg, kRightLeg, kRightFoot},
  };
  for (const Side& side : sides) {
    // Positive rotation about +Y swings a hanging limb backwards, so flexion is negative.
    const double p = side.legPhase;
    const double hip = 25.0 * kDegree * std::sin(p);
    const double swing = std::max(0.0, std::cos(p));  // the leg swings forward while the hip flexes
    // The knee bends from 5 degrees in stance to 60 in mid-swing. Squaring the swing term lets the
    // bend start and end without a jump in speed.
    const double knee = 5.0 * kDegree + 55.0 * kDegree * swing * swing;
    pose[side.upLeg].rotation = aboutY(-hip);
    pose[side.leg].rotation = aboutY(knee);
    // Hip, knee and foot pitch cancel out. At p = 0 they are 0, 60 and -60 degrees; at a quarter
    // cycle they are -25, 5 and 20.
    pose[side.foot].rotation = aboutY(hip - knee);  // keeps the sole about level

    const double armForward = -20.0 * kDegree * std::sin(p);  // with the other side's leg
    pose[side.shoulder].rotation = aboutX(side.sign * 2.0 * kDegree * std::cos(2.0 * phase));
    // The sign mirrors the 8 degree tilt, so both arms hang slightly away from the body.
    pose[side.arm].rotation = multiply(aboutY(-armForward), aboutX(side.sign * 8.0 * kDegree));
    // The elbow bends more as the arm comes forward, from 10 degrees at the back of the swing to
    // 30 at the front.
    pose[side.foreArm].rotation = aboutY(-(20.0 * kDegree + 0.5 * armForward));
    pose[side.hand].rotation = aboutY(-5.0 * kDegree);
  }
}

std::vector<Marker> markerLayout(double bodyScale) {
  std::vector<Marker> layout;
  for (const MarkerPlace& place : kMarkers) {
    // The subject is left empty here because deriveMarkers fills it in.
    layout.push_back(Marker{{}, place.name, place.bone, scaled(place.offset, bodyScale)});
    if (!place.mirrored) continue;
    std::string rightName = place.name;
    rightName[0] = 'R';
    const Vec3 o = scaled(place.offset, bodyScale);
    layout.push_back(Marker{{}, rightName, rightTwin(place.bone), {o.x, -o.y, o.z}});
  }
  return layout;
}

}  // namespace

ClipResult makeProceduralHumanoid(const std::string& subject, double frameRateHz, unsigned variant,
                                  std::size_t unlabeledCount) {
  ClipResult result;
  // Written as a negated range test so that NaN is refused too.
  if (!(frameRateHz >= kProceduralMinRateHz && frameRateHz <= kProceduralMaxRateHz)) {
    result.error = ClipError{subject, "frame rate", "must be between 1 and 2000 Hz"};
    return result;
  }
  if (unlabeledCount > kProceduralMaxUnlabeled) {
    result.error = ClipError{subject, "unlabelled points", "at most 1000"};
    return result;
  }

  const Gait gait = gaitFor(variant);
  MotionClip& clip = result.clip;
  clip.subject = subject;
  clip.frameRateHz = frameRateHz;
  const double loopSeconds = gait.strides * gait.strideSeconds;
  // Rounding to whole frames shifts the loop length slightly: variant 0 lasts 5.25 s, which at 25
  // Hz is 131.25 frames, stored as 131.
  clip.frameCount = std::max<std::size_t>(2, static_cast<std::size_t>(std::lround(loopSeconds * frameRateHz)));
  clip.cyclic = true;

  for (const BoneShape& bone : kBones) clip.segments.push_back({bone.name, bone.parent});
  const double s = gait.bodyScale;
  clip.endSites = {{kHead, scaled({0, 0, 220}, s)},
                   {kLeftHand, scaled({0, 0, -180}, s)},
                   {kRightHand, scaled({0, 0, -180}, s)},
                   {kLeftToeBase, scaled({60, 0, 0}, s)},
                   {kRightToeBase, scaled({60, 0, 0}, s)}};

  clip.poses.resize(clip.frameCount * kBoneCount);
  clip.unlabeledCount = unlabeledCount;
  clip.unlabeledSamples.resize(clip.frameCount * unlabeledCount);
  for (std::size_t frame = 0; frame < clip.frameCount; ++frame) {
    // Dividing by the frame count, not by one less, keeps u below 1. The last frame is thus one
    // step before the first, and the wrap shows no repeated pose.
    const double u = static_cast<double>(frame) / static_cast<double>(clip.frameCount);
    poseFrame(gait, u, clip.poses.data() + frame * kBoneCount);

    // Loose points circling inside the walker's circle; whole turns per loop keep it seamless.
    for (std::size_t k = 0; k < unlabeledCount; ++k) {
      // Points are spread evenly round a full turn, so four of them are 90 degrees apart. The same
      // offset shifts their height cycles.
      const double spread = 2.0 * kPi * static_cast<double>(k) / static_cast<double>(unlabeledCount);
      const double turn = gait.direction * 2.0 * kPi * 2.0 * u + spread;
      clip.unlabeledSamples[frame * unlabeledCount + k].position = {
          gait.centre.x + 300.0 * std::cos(turn), gait.centre.y + 300.0 * std::sin(turn),
          900.0 + 150.0 * std::sin(2.0 * kPi * 3.0 * u + spread)};
    }
  }

  if (auto error = deriveMarkers(clip, markerLayout(s))) {
    // On failure the partly built clip is dropped, so an error never comes with usable-looking
    // data.
    result.clip = {};
    result.error = std::move(error);
  }
  return result;
}

}  // namespace ravlo::clips
