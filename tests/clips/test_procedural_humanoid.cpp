/*
 * Builds walking clips in memory with makeProceduralHumanoid and checks them only through the
 * returned ClipResult, so no recording is needed. The tests go from array layout and names to body
 * size and speed, then to the seam between the last and first frame, the floor area of each
 * variant, and refused arguments. Each test makes its own clips and shares no state with the
 * others. Positions are in millimetres with Z up.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "ravlo/clips/procedural_humanoid.h"

namespace ravlo::clips {
namespace {

double distance(const Vec3& a, const Vec3& b) { return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z); }

// A missing name is recorded as a non-fatal failure, and index 0 is returned so that the calling
// test can go on with a usable index.
std::size_t markerIndex(const MotionClip& clip, const std::string& name) {
  for (std::size_t i = 0; i < clip.markers.size(); ++i)
    if (clip.markers[i].name == name) return i;
  ADD_FAILURE() << "no marker " << name;
  return 0;
}

TEST(ProceduralHumanoid, HasAHumanoidSkeletonMarkersAndLoosePoints) {
  const ClipResult result = makeProceduralHumanoid("Walker", 120.0, 0);
  ASSERT_TRUE(result.ok()) << result.error->text();
  const MotionClip& clip = result.clip;
  EXPECT_EQ(clip.subject, "Walker");
  EXPECT_EQ(clip.segments.size(), 21u);
  EXPECT_EQ(clip.segments[0].name, "Pelvis");
  EXPECT_EQ(clip.segments[0].parent, -1);
  // Parents come before their children, so one forward pass over the segments can build global
  // transforms. The cast keeps the comparison signed, because the root's parent is -1.
  for (std::size_t i = 1; i < clip.segments.size(); ++i) EXPECT_LT(clip.segments[i].parent, static_cast<int>(i));
  EXPECT_GE(clip.durationSeconds(), 3.0);
  EXPECT_LE(clip.durationSeconds(), 8.0);
  EXPECT_EQ(clip.poses.size(), clip.frameCount * clip.segments.size());

  EXPECT_EQ(clip.markers.size(), 39u);
  std::set<std::string> names;
  for (const Marker& m : clip.markers) {
    EXPECT_EQ(m.subject, "Walker");
    names.insert(m.name);
  }
  // The set drops duplicates, so equal sizes prove that the marker names are unique.
  EXPECT_EQ(names.size(), clip.markers.size());
  for (const char* expected : {"LFHD", "RFHD", "C7", "LSHO", "RSHO", "LASI", "RKNE", "LTOE"})
    EXPECT_TRUE(names.count(expected)) << expected;
  EXPECT_EQ(clip.markerSamples.size(), clip.frameCount * clip.markers.size());
  EXPECT_EQ(clip.unlabeledCount, kProceduralUnlabeledCount);
  EXPECT_EQ(clip.unlabeledSamples.size(), clip.frameCount * clip.unlabeledCount);
}

TEST(ProceduralHumanoid, IsHumanSizedUprightAndWalks) {
  const MotionClip clip = makeProceduralHumanoid("Walker", 120.0, 0).clip;
  const std::size_t head = markerIndex(clip, "LFHD");
  const std::size_t heel = markerIndex(clip, "LHEE");
  const std::size_t knee = markerIndex(clip, "LKNE");
  const std::size_t tibia = markerIndex(clip, "LTIB");
  double lowestHeel = 1e9, travelled = 0.0;
  for (std::size_t f = 0; f < clip.frameCount; ++f) {
    EXPECT_GT(clip.markerSample(f, head).position.z, 1500.0);
    EXPECT_LT(clip.markerSample(f, head).position.z, 1900.0);
    EXPECT_GT(clip.markerSample(f, heel).position.z, -30.0);
    lowestHeel = std::min(lowestHeel, clip.markerSample(f, heel).position.z);
    // Markers on one segment keep their distance.
    EXPECT_NEAR(distance(clip.markerSample(f, knee).position, clip.markerSample(f, tibia).position), 200.0, 1e-6);
    // Frame 0 has no predecessor, and f - 1 would wrap around on an unsigned index. Segment 0 has
    // no parent, so its translation is already a global position. For a clip of 3 s, the pace
    // check below needs a summed path of more than 2400 mm.
    if (f > 0) travelled += distance(clip.pose(f, 0).translation, clip.pose(f - 1, 0).translation);
  }
  EXPECT_LT(lowestHeel, 100.0);                          // the feet come down to the floor
  EXPECT_GT(travelled / clip.durationSeconds(), 800.0);  // walking pace, millimetres per second
  EXPECT_LT(travelled / clip.durationSeconds(), 2000.0);
}

TEST(ProceduralHumanoid, LoopsWithoutAJumpAtEveryRate) {
  for (const double rate : {30.0, 120.0, 240.0}) {
    const MotionClip clip = makeProceduralHumanoid("Walker", rate, 3).clip;
    ASSERT_GT(clip.frameCount, 2u);
    double largestStep = 0.0;
    // Gives the largest move of any single point, labelled or loose, between two frames, so one
    // jumping point cannot hide in an average.
    auto step = [&](std::size_t a, std::size_t b) {
      double worst = 0.0;
      for (std::size_t m = 0; m < clip.markers.size(); ++m)
        worst = std::max(worst, distance(clip.markerSample(a, m).position, clip.markerSample(b, m).position));
      for (std::size_t k = 0; k < clip.unlabeledCount; ++k)
        worst = std::max(worst, distance(clip.unlabeledSample(a, k).position, clip.unlabeledSample(b, k).position));
      return worst;
    };
    for (std::size_t f = 1; f < clip.frameCount; ++f) largestStep = std::max(largestStep, step(f - 1, f));
    // A motionless clip would pass the seam check as 0 <= 0, so some movement is required first.
    EXPECT_GT(largestStep, 0.0);
    // The step from the last frame back to the first may exceed the largest ordinary step by 5% at
    // most: with a largest step of 10 mm, the seam may be 10.5 mm.
    EXPECT_LE(step(clip.frameCount - 1, 0), largestStep * 1.05) << "rate " << rate;
  }
}

TEST(ProceduralHumanoid, VariantsDifferAndKeepApart) {
  // The limits start inside out, so the first point sets both the minimum and the maximum on each
  // axis.
  struct Box {
    double minX = 1e18, maxX = -1e18, minY = 1e18, maxY = -1e18;
  };
  std::vector<Box> boxes;
  std::vector<MotionClip> clips;
  for (unsigned variant = 0; variant < 6; ++variant) {
    clips.push_back(makeProceduralHumanoid("S" + std::to_string(variant), 60.0, variant, 3).clip);
    // This reference is used only within the current round, because the next push_back may move
    // the clips.
    const MotionClip& clip = clips.back();
    EXPECT_EQ(clip.unlabeledCount, 3u);
    Box box;
    auto grow = [&box](const Vec3& p) {
      box.minX = std::min(box.minX, p.x), box.maxX = std::max(box.maxX, p.x);
      box.minY = std::min(box.minY, p.y), box.maxY = std::max(box.maxY, p.y);
    };
    for (const MarkerSample& s : clip.markerSamples) grow(s.position);
    for (const MarkerSample& s : clip.unlabeledSamples) grow(s.position);
    boxes.push_back(box);
  }
  for (std::size_t a = 0; a < boxes.size(); ++a)
    for (std::size_t b = a + 1; b < boxes.size(); ++b) {
      // Two boxes are apart when a gap separates them on at least one axis, for example x from 0
      // to 1000 against 1200 to 2000. Boxes that merely touch count as overlapping. Height is left
      // out, since only floor area matters.
      const bool apart = boxes[a].maxX < boxes[b].minX || boxes[b].maxX < boxes[a].minX ||
                         boxes[a].maxY < boxes[b].minY || boxes[b].maxY < boxes[a].minY;
      EXPECT_TRUE(apart) << "variants " << a << " and " << b << " overlap";
    }
  EXPECT_NE(clips[0].frameCount, clips[1].frameCount);                                        // another stride time
  EXPECT_NE(clips[0].markerSample(0, 0).position.z, clips[1].markerSample(0, 0).position.z);  // another body size
}

TEST(ProceduralHumanoid, RejectsRatesAndCountsOutOfRange) {
  // NaN needs its own case because every ordered comparison with it is false, so a plain test for
  // too low or too high would let it pass. With 0.5 refused here and 1.0 accepted below, the lower
  // limit lies between them.
  for (const double rate : {0.0, -120.0, 0.5, 5000.0, std::nan("")}) {
    const ClipResult result = makeProceduralHumanoid("Walker", rate);
    ASSERT_FALSE(result.ok()) << rate;
    EXPECT_NE(result.error->text().find("frame rate"), std::string::npos);
  }
  EXPECT_FALSE(makeProceduralHumanoid("Walker", 120.0, 0, 1'000'000).ok());
  EXPECT_TRUE(makeProceduralHumanoid("Walker", 1.0, 0, 0).ok());
}

}  // namespace
}  // namespace ravlo::clips
