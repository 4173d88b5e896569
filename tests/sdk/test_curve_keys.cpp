// FCurve keys: order, replacement, and snapshots that keep their keys while
// the curve goes on changing.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "fbsdk/fbanimation.h"
#include "fbsdk/host/curve_keys.h"

using namespace ORSDK2015;

namespace {

using Reference = std::map<kLongLong, double>;

// Walking the map yields each time once and in rising order, which is the order ReplaceKeys
// accepts.
std::vector<FBFCurveKey> KeysOf(const Reference& reference) {
  std::vector<FBFCurveKey> keys;
  for (const auto& [time, value] : reference) keys.push_back({FBTime(time), value});
  return keys;
}

void ExpectSame(const std::vector<FBFCurveKey>& actual, const Reference& expected, const char* what) {
  // A failed ASSERT leaves only this helper and the calling test goes on. Checking the sizes first
  // keeps want from running past the end of the map.
  ASSERT_EQ(actual.size(), expected.size()) << what;
  auto want = expected.begin();
  for (std::size_t i = 0; i < actual.size(); ++i, ++want) {
    ASSERT_EQ(actual[i].time.Get(), want->first) << what << " at key " << i;
    ASSERT_EQ(actual[i].value, want->second) << what << " at key " << i;
  }
}

TEST(CurveKeys, AppendsComeBackInOrderAcrossChunks) {
  // Counts just below, at and above powers of two put the last key on either side of a possible
  // chunk boundary; 1 covers a lone key.
  for (int count : {1, 63, 64, 1023, 1024, 1025, 4097}) {
    FBFCurve curve;
    Reference reference;
    for (int k = 0; k < count; ++k) {
      curve.KeyAdd(FBTime(10 * k), k * 0.5, kFBInterpolationLinear, kFBTangentModeUser);
      reference[10 * k] = k * 0.5;
    }
    EXPECT_EQ(curve.GetKeyCount(), count);
    ExpectSame(curve.GetKeys(), reference, "appended");
    EXPECT_EQ(curve.GetKeys().back().interpolation, kFBInterpolationLinear);
    const host::CurveKeys snapshot = host::SnapshotKeys(curve);
    ExpectSame(snapshot.ToVector(), reference, "snapshot");
    // Times are 10 * k, so with 64 keys the last one is at 630.
    EXPECT_EQ(snapshot.Back().time, FBTime(10 * (count - 1)));
  }
}

// Random adds (mostly appends, some earlier times, some replacements) with
// snapshots among them: every snapshot keeps exactly the keys it was taken
// with, whatever the curve does afterwards, and so does a curve made from one.
TEST(CurveKeys, SnapshotsAndCopiesKeepTheirKeysWhileTheCurveChanges) {
  // The fixed seed makes every run draw the same sequence, so a failure can be repeated.
  std::mt19937 random(7);
  FBFCurve curve;
  Reference reference;
  std::vector<std::pair<host::CurveKeys, Reference>> snapshots;
  auto adopted = std::make_unique<FBFCurve>();
  Reference adoptedReference;
  kLongLong next = 0;
  for (int step = 0; step < 20000; ++step) {
    const unsigned what = random() % 100;
    kLongLong time = 0;
    // About 80 of 100 steps append, 10 pick some time up to the latest and 10 hit an existing key.
    // An empty map has to append, since the modulo by its size below would divide by zero.
    if (what < 80 || reference.empty()) {
      // Advancing by 1 to 3 leaves gaps, so a random earlier time can be a new key as well as a
      // replacement.
      next += 1 + random() % 3;
      time = next;
    } else if (what < 90) {
      time = static_cast<kLongLong>(random() % static_cast<unsigned>(next + 1));  // earlier, or a replacement
    } else {
      auto at = reference.begin();
      std::advance(at, random() % reference.size());
      time = at->first;  // a replacement
    }
    // The step number is a different value each time, so a key left over from before a replacement
    // cannot pass for the new one.
    const double value = step;
    curve.KeyAdd(FBTime(time), value, kFBInterpolationCubic, kFBTangentModeAuto);
    reference[time] = value;
    if (step % 1500 == 0) snapshots.emplace_back(host::SnapshotKeys(curve), reference);
    // 6000 is a multiple of 1500, so back() is the snapshot taken just above, at index 4. The last
    // check of this test reads that one again after the adopted curve is destroyed.
    if (step == 6000) {
      ASSERT_TRUE(host::ReplaceKeys(*adopted, snapshots.back().first));
      adoptedReference = snapshots.back().second;
    }
    // Odd steps append one past the copy's last time. Even steps write one past its first time,
    // which never changes, so after the first of them they replace the same key near the front.
    if (step > 6000 && step % 7 == 0) {
      // The copy changes on its own, at the end and inside.
      const kLongLong own = step % 2 ? adoptedReference.rbegin()->first + 1 : adoptedReference.begin()->first + 1;
      adopted->KeyAdd(FBTime(own), -value, kFBInterpolationCubic, kFBTangentModeAuto);
      adoptedReference[own] = -value;
    }
  }
  ExpectSame(curve.GetKeys(), reference, "the curve");
  for (const auto& [snapshot, taken] : snapshots) ExpectSame(snapshot.ToVector(), taken, "a snapshot");
  ExpectSame(adopted->GetKeys(), adoptedReference, "the curve made from a snapshot");
  adopted.reset();
  ExpectSame(snapshots[4].first.ToVector(), snapshots[4].second, "a snapshot after its copy went");
}

// A curve prepared for recording takes its first keys straight into the
// chunk made for it: whatever comes first after that, the keys are the same
// as on a curve that was never prepared.
TEST(CurveKeys, APreparedCurveHoldsWhatAnyOtherWould) {
  struct Step {
    enum Kind { kAppend, kEarlier, kSnapshot, kClear, kReserve, kPrepare } kind;
    int count;
  };
  const std::vector<std::vector<Step>> cases = {
      {{Step::kSnapshot, 0}, {Step::kAppend, 3}},
      {{Step::kAppend, 1}, {Step::kSnapshot, 0}, {Step::kAppend, 2}},
      {{Step::kAppend, 5}, {Step::kEarlier, 1}, {Step::kAppend, 5}},
      {{Step::kAppend, 2500}, {Step::kSnapshot, 0}, {Step::kAppend, 10}},
      {{Step::kAppend, 4}, {Step::kClear, 0}, {Step::kAppend, 4}},
      {{Step::kReserve, 100}, {Step::kAppend, 150}},
      {{Step::kPrepare, 0}, {Step::kAppend, 2}, {Step::kPrepare, 0}, {Step::kAppend, 2}},
      {{Step::kEarlier, 1}, {Step::kAppend, 3}},
  };
  for (std::size_t c = 0; c < cases.size(); ++c) {
    SCOPED_TRACE("case " + std::to_string(c));
    for (const bool prepared : {false, true}) {
      FBFCurve curve;
      if (prepared) host::PrepareForKeys(curve);
      Reference reference;
      std::vector<std::pair<host::CurveKeys, Reference>> snapshots;
      kLongLong next = 100;
      for (const Step& step : cases[c]) {
        switch (step.kind) {
          case Step::kAppend:
            for (int k = 0; k < step.count; ++k, next += 10) {
              curve.KeyAdd(FBTime(next), next * 0.5, kFBInterpolationCubic, kFBTangentModeAuto);
              reference[next] = next * 0.5;
            }
            break;
          case Step::kEarlier:
            curve.KeyAdd(FBTime(next - 15), -1.0, kFBInterpolationCubic, kFBTangentModeAuto);
            reference[next - 15] = -1.0;
            break;
          case Step::kSnapshot:
            snapshots.emplace_back(host::SnapshotKeys(curve), reference);
            break;
          case Step::kClear:
            curve.KeysClear();
            reference.clear();
            break;
          case Step::kReserve:
            curve.Reserve(step.count);
            break;
          case Step::kPrepare:
            host::PrepareForKeys(curve);
            break;
        }
        ExpectSame(curve.GetKeys(), reference, prepared ? "prepared" : "not prepared");
      }
      ExpectSame(host::SnapshotKeys(curve).ToVector(), reference, "its snapshot");
      for (const auto& [snapshot, taken] : snapshots) ExpectSame(snapshot.ToVector(), taken, "an earlier snapshot");
    }
  }
}

TEST(CurveKeys, KeysOutOfOrderAreRefused) {
  FBFCurve curve;
  curve.KeyAdd(FBTime(1), 1.0, kFBInterpolationCubic, kFBTangentModeAuto);
  // Two keys at the same time already count as out of order: times must rise strictly.
  const std::vector<FBFCurveKey> unordered = {{FBTime(5), 0.0}, {FBTime(5), 1.0}};
  EXPECT_FALSE(host::ReplaceKeys(curve, host::CurveKeys(unordered)));
  EXPECT_EQ(curve.GetKeyCount(), 1) << "a refused list changes nothing";
  const Reference two = {{2, 0.5}, {3, 0.25}};
  EXPECT_TRUE(host::ReplaceKeys(curve, host::CurveKeys(KeysOf(two))));
  ExpectSame(curve.GetKeys(), two, "replaced");
  curve.KeysClear();
  EXPECT_EQ(curve.GetKeyCount(), 0);
  EXPECT_TRUE(host::SnapshotKeys(curve).IsEmpty());
}

// Curves that record together must not all need a new chunk in the same
// sample: the boundaries between their chunks are spread out.
TEST(CurveKeys, CurvesMadeTogetherStartNewChunksAtDifferentKeys) {
  constexpr int kCurves = 2880, kKeys = 2500;
  std::vector<FBFCurve> curves(kCurves);
  // Entry k counts the curves that start a later chunk at key k.
  std::vector<int> newChunksAt(kKeys, 0);
  for (FBFCurve& curve : curves) {
    for (int k = 0; k < kKeys; ++k) curve.KeyAdd(FBTime(k), k, kFBInterpolationCubic, kFBTangentModeAuto);
    const host::CurveKeys keys = host::SnapshotKeys(curve);
    std::size_t first = 0;
    for (std::size_t c = 0; c < keys.GetChunkCount(); ++c) {
      // The first chunk is skipped because it starts at key 0 in every curve. Chunks of 100 and
      // 200 keys followed by a third would count at 100 and 300.
      if (c > 0) ++newChunksAt[first];
      first += keys.GetChunk(c).size();
    }
  }
  // If all curves split at the same keys, the peak would be 2880 instead of at most 4.
  EXPECT_LE(*std::max_element(newChunksAt.begin(), newChunksAt.end()), 4);
}

// One thread records, another saves: no snapshot sees a key change under it.
TEST(CurveKeys, SnapshotsWhileAnotherThreadAddsKeys) {
  FBFCurve curve;
  std::atomic<bool> done{false};
  std::thread recorder([&] {
    for (int k = 0; k < 30000; ++k) {
      curve.KeyAdd(FBTime(k), k, kFBInterpolationCubic, kFBTangentModeAuto);
      // Time k / 2 already has a key, so this replaces one inside the curve and the final count
      // stays at 30000.
      if (k % 100 == 0) curve.KeyAdd(FBTime(k / 2), -1.0, kFBInterpolationCubic, kFBTangentModeAuto);
    }
    done = true;
  });
  int checked = 0;
  // The second condition makes at least one check happen even if the recorder finishes first.
  while (!done || checked == 0) {
    const host::CurveKeys keys = host::SnapshotKeys(curve);
    const std::vector<FBFCurveKey> first = keys.ToVector();
    // Yielding gives the recorder a chance to change the curve between the two reads of the same
    // snapshot.
    std::this_thread::yield();
    // These are EXPECT and not ASSERT, because returning early would destroy a thread that is not
    // yet joined and so end the process.
    EXPECT_EQ(keys.ToVector().size(), first.size());
    EXPECT_TRUE(keys == host::CurveKeys(first));
    ++checked;
  }
  recorder.join();
  EXPECT_EQ(curve.GetKeyCount(), 30000);
}

// Recording threads take rooms for new chunks while another thread drops
// whole takes, giving theirs back: every key reads back as written, rooms
// prepared before recording never come from the heap, and every room taken
// is given back once its curves are gone, their blocks to be cut again.
TEST(CurveKeys, RoomsForRecordedKeysAreTakenAndGivenBackAcrossThreads) {
  constexpr int kThreads = 4, kTakes = 6, kCurves = 120, kKeys = 2200;
  const host::KeyRoomFigures before = host::GetKeyRoomFigures();
  std::atomic<int> wrong{0};
  std::vector<std::thread> recorders;
  for (int t = 0; t < kThreads; ++t) {
    recorders.emplace_back([&, t] {
      for (int take = 0; take < kTakes; ++take) {
        auto curves = std::make_unique<FBFCurve[]>(kCurves);
        for (int c = 0; c < kCurves; ++c) host::PrepareForKeys(curves[c]);
        for (int k = 0; k < kKeys; ++k) {
          for (int c = 0; c < kCurves; ++c)
            curves[c].KeyAdd(FBTime(k), t * 1e6 + c * 1e3 + k, kFBInterpolationCubic, kFBTangentModeAuto);
        }
        for (int c = 0; c < kCurves; ++c) {
          const std::vector<FBFCurveKey> keys = curves[c].GetKeys();
          for (int k = 0; k < kKeys; ++k) {
            if (keys[k].time != FBTime(k) || keys[k].value != t * 1e6 + c * 1e3 + k) ++wrong;
          }
        }
        // Another thread drops the take, as a user deleting it would.
        std::thread([dropped = std::move(curves)]() mutable { dropped.reset(); }).join();
      }
    });
  }
  for (std::thread& recorder : recorders) recorder.join();
  EXPECT_EQ(wrong.load(), 0);
  const host::KeyRoomFigures after = host::GetKeyRoomFigures();
  EXPECT_GE(after.roomsTaken - before.roomsTaken, std::uint64_t{kThreads * kTakes * kCurves})
      << "the first chunk of every curve comes from a touched block";
  EXPECT_EQ(after.roomsTaken - before.roomsTaken, after.roomsGivenBack - before.roomsGivenBack)
      << "a room not given back is lost for good";
  EXPECT_GE(after.blocksRecycled - before.blocksRecycled + 1, after.blocksCut - before.blocksCut)
      << "every block but the one being cut is ready again once its rooms are back";
}

}  // namespace
