// A 60 s take at 120 Hz on the manual clock, ticked as the I/O loop ticks:
// every sample becomes keys, in order, across the curves' storage chunks;
// the file holds it compactly and opens to the same keys.
#include <filesystem>

#include "animhost/scene_document.h"
#include "fbsdk/host/curve_keys.h"
#include "host_test_support.h"

namespace host_test {
namespace {

using LongTake = HostFixture;

// Twelve segments are recorded while the clock moves in 1 ms steps, then the key times and values
// are compared exactly with ones computed from the sample number. Saving and reopening comes last,
// because it compares the reopened curves with the recorded ones.
TEST_F(LongTake, SixtySecondsAtOneHundredTwentyHertzKeepEveryKey) {
  constexpr int kSegments = 12, kSamples = 60 * 120;
  animhost::Host& host = TheHost();
  FBDevice& device = MakeDevice("Capture", kSegments, FBTime(FBTime::kTicksPerSecond / 120));
  ASSERT_TRUE(host.DeviceOperation(device, kOpStart));
  BindRoot(device, "Actor");
  device.RecordMode = true;
  // The clock does not move between this tick and Play, so sample 1 falls on take time 0 and
  // sample n on (n - 1) / 120 s. It comes before Record and leaves no key.
  host.RunIOTick();  // sample 1, before the take
  host.Record();
  host.Play();
  // 60,000 steps of 1 ms make 60 s. The 7,200th period ends exactly on the last step, so its
  // sample still belongs to the take.
  for (int tick = 1; tick <= 60'000; ++tick) {
    clock->Advance(kMillisecond);
    host.RunIOTick();
  }
  host.Stop();
  // Sample 1 plus 60 * 120 in the take gives 7,201.
  ASSERT_EQ(Read<int>(device, "SampleCount"), 1 + kSamples);

  FBTake& take = *host.GetRuntime().GetCurrentTake();
  for (int s = 0; s < kSegments; ++s) {
    FBModel& model = *SegmentModel(device, s);
    FBAnimationNode* translation = host::GetTakeAnimation(take, model, "Lcl Translation", 0, false);
    FBAnimationNode* rotation = host::GetTakeAnimation(take, model, "Lcl Rotation", 0, false);
    ASSERT_TRUE(translation && rotation);
    for (int c = 0; c < 3; ++c) {
      const auto moved = translation->GetFCurve(c)->GetKeys();
      const auto turned = rotation->GetFCurve(c)->GetKeys();
      // Both sizes are asserted before the loop below indexes the two key lists with k.
      ASSERT_EQ(moved.size(), static_cast<std::size_t>(kSamples));
      ASSERT_EQ(turned.size(), moved.size());
      for (int k = 0; k < kSamples; ++k) {
        // Sample k + 2 came at the first millisecond tick on its 1/120 s grid.
        const FBTime due = FBTime(FBTime::kTicksPerSecond / 120) * (k + 1);
        // The integer division rounds the due time up to a whole millisecond: key 0 is due at 8.33
        // ms and lands on 9 ms, key 1 at 16.67 ms on 17 ms, and key 2 at 25 ms stays there.
        ASSERT_EQ(moved[k].time, FBTime((due.Get() + FBTime::kTicksPerMillisecond - 1) / FBTime::kTicksPerMillisecond *
                                        FBTime::kTicksPerMillisecond))
            << "segment " << s << ", key " << k;
        // Key 0 holds sample 2, hence k + 2. A lost or doubled sample would shift the values that
        // follow.
        ASSERT_EQ(moved[k].value, SampleTranslation(k + 2, s)[c]) << "segment " << s << ", key " << k;
        ASSERT_EQ(turned[k].time, moved[k].time);
        ASSERT_EQ(turned[k].value, SampleRotation(k + 2, s)[c]);
      }
    }
  }

  const auto path = folder.path() / "long.json";
  animhost::SceneFileReport saved;
  ASSERT_TRUE(host.Save(path, &saved));
  // One key is counted per property and sample, not per component: 2 * 12 * 7,200 = 172,800,
  // although three curves are checked for each property.
  EXPECT_EQ(saved.keys, 2 * kSegments * kSamples);
  // The limit covers the whole file, 30 * 172,800 = 5,184,000 bytes, so the rest of the scene has
  // to fit in it too.
  EXPECT_LE(std::filesystem::file_size(path), static_cast<std::uintmax_t>(30 * saved.keys))
      << "at most 30 bytes a key of a model property";

  // The keys are captured before Open replaces the scene, so that they can still be compared
  // afterwards.
  std::vector<host::CurveKeys> before;
  for (const host::TakeAnimation& animation : host::GetTakeAnimations(take)) {
    for (int c = 0; c < 3; ++c) before.push_back(host::SnapshotKeys(*animation.animation->GetFCurve(c)));
  }
  ASSERT_TRUE(host.Open(path));
  std::vector<host::CurveKeys> after;
  // The current take is asked for again, since the reference above belongs to the scene before
  // Open.
  for (const host::TakeAnimation& animation : host::GetTakeAnimations(*host.GetRuntime().GetCurrentTake())) {
    for (int c = 0; c < 3; ++c) after.push_back(host::SnapshotKeys(*animation.animation->GetFCurve(c)));
  }
  // Equal sizes keep the index below valid for both lists. Curves are paired by position, so their
  // order must survive the file as well.
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < before.size(); ++i) EXPECT_TRUE(after[i] == before[i]) << "curve " << i;
}

}  // namespace
}  // namespace host_test
