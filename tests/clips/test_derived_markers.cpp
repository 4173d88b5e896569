/*
 * Checks that markers attached to a clip's segments get world positions by forward kinematics, on
 * a two-segment arm with two frames. The first test derives samples and compares them with
 * hand-worked positions, the second feeds refused layouts and expects the error text with the
 * clip's markers kept, and the third builds a layout from the skeleton alone. Each test makes a
 * new arm, so no state passes between them.
 */
#include <gtest/gtest.h>

#include <numbers>

#include "ravlo/clips/derived_markers.h"

namespace ravlo::clips {
namespace {

// A two-segment arm that swings its lower part a quarter turn about up in frame 1.
MotionClip arm() {
  MotionClip clip;
  clip.subject = "Arm";
  clip.frameRateHz = 50;
  clip.frameCount = 2;
  clip.segments = {{"upper", -1}, {"lower", 0}};
  const Quat quarter = axisAngle({0, 0, 1}, std::numbers::pi / 2);
  // Poses run frame by frame with parents first, each relative to its parent: upper and lower of
  // frame 0, then of frame 1.
  clip.poses = {{{0, 0, 1000}, {}}, {{300, 0, 0}, {}}, {{0, 0, 1000}, {}}, {{300, 0, 0}, quarter}};
  clip.endSites = {{1, {250, 0, 0}}, {0, {0, 0, 0}}};
  return clip;
}

TEST(DerivedMarkers, FollowTheirSegmentsByForwardKinematics) {
  MotionClip clip = arm();
  ASSERT_FALSE(deriveMarkers(clip, {{"ignored", "ELB", 0, {300, 0, 0}}, {"", "WRI", 1, {250, 0, 20}}}));
  ASSERT_EQ(clip.markers.size(), 2u);
  EXPECT_EQ(clip.markers[1].subject, "Arm");
  EXPECT_EQ(clip.markers[1].segment, 1);
  ASSERT_EQ(clip.markerSamples.size(), 4u);
  // Arguments are frame, then marker: x is 300 + 250 = 550 and z is 1000 + 20 = 1020.
  const Vec3 still = clip.markerSample(0, 1).position;
  EXPECT_NEAR(still.x, 550, 1e-9);
  EXPECT_NEAR(still.z, 1020, 1e-9);
  const Vec3 swung = clip.markerSample(1, 1).position;
  // The quarter turn takes the offset (250, 0, 20) to (0, 250, 20), so x keeps only the 300 of the
  // joint.
  EXPECT_NEAR(swung.x, 300, 1e-9);
  EXPECT_NEAR(swung.y, 250, 1e-9);
  EXPECT_NEAR(clip.markerSample(1, 0).position.x, 300, 1e-9);
  EXPECT_FALSE(clip.markerSample(1, 0).occluded);
}

TEST(DerivedMarkers, BadLayoutsLeaveTheClipAsItWas) {
  struct Case {
    std::vector<Marker> layout;
    const char* message;
  };
  const Case cases[] = {
      {{{"", "A", 2, {}}}, "Arm: marker 0: segment index 2 is not one of the clip's 2 segments"},
      {{{"", "A", -1, {}}}, "Arm: marker 0: segment index -1 is not one of the clip's 2 segments"},
      {{{"", "A", 0, {}}, {"", "", 1, {}}}, "Arm: marker 1: marker name is empty"},
      {{{"", "A", 0, {}}, {"", "A", 1, {}}}, "Arm: marker 1: marker name 'A' is used twice"},
  };
  for (const Case& c : cases) {
    MotionClip clip = arm();
    // A valid layout goes in first, so a refused one that cleared or half-replaced it would show;
    // one marker over two frames gives the 2 samples.
    ASSERT_FALSE(deriveMarkers(clip, {{"", "KEEP", 0, {}}}));
    const auto error = deriveMarkers(clip, c.layout);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->text(), c.message);
    ASSERT_EQ(clip.markers.size(), 1u);
    EXPECT_EQ(clip.markers[0].name, "KEEP");
    EXPECT_EQ(clip.markerSamples.size(), 2u);
  }
}

TEST(DerivedMarkers, JointLayoutMarksEverySegmentAndTheEndSitesAwayFromIt) {
  const std::vector<Marker> layout = jointMarkerLayout(arm());
  ASSERT_EQ(layout.size(), 3u);              // the zero-length end site on "upper" adds nothing
  EXPECT_EQ(layout[0].name, "upperOrigin");  // never a segment's own name, which would share its key
  EXPECT_EQ(layout[1].name, "lowerOrigin");
  EXPECT_EQ(layout[2].name, "lowerEnd");
  EXPECT_EQ(layout[2].segment, 1);
  EXPECT_EQ(layout[2].offset.x, 250);
}

}  // namespace
}  // namespace ravlo::clips
