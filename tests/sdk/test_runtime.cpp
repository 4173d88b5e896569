/*
 * Checks the state a host runtime owns and how handles such as FBSystem, FBTake and FBProgress
 * reach it. A handle binds to the runtime that is current when it is made, so several tests depend
 * on the order in which runtimes and handles are created and destroyed. Time comes from a manual
 * clock that the tests set or advance, which makes exact comparisons possible. Two tests add
 * threads: one reads curves while they are being keyed, the other runs user interface, I/O and
 * evaluation work on one device.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fbsdk/host/take_animation.h"
#include "sdk_test_support.h"

using namespace ORSDK2015;
using sdk_test::EventCounter;
using sdk_test::HostTest;
using sdk_test::TemporaryFolder;

namespace {

using RuntimeTest = HostTest;

// The clock is taken by value and moved on, so a caller that passes its own shared pointer keeps a
// reference and can still drive the time of the runtime built from these options.
host::RuntimeOptions ManualOptions(const TemporaryFolder& folder, std::shared_ptr<host::ManualClock> clock) {
  host::RuntimeOptions options;
  options.configFolder = folder.path();
  options.clock = std::move(clock);
  return options;
}

TEST_F(RuntimeTest, HostObjectsSeeTheRuntimeTheyWereMadeIn) {
  EXPECT_EQ(host::Runtime::Current(), runtime.get());
  FBSystem system;
  FBPlayerControl player;
  clock->Set(FBTime(100));
  // Reading the property asks the clock each time: 100 after Set, then 100 + 50 = 150 after
  // Advance, with the same FBSystem object.
  EXPECT_EQ(system.SystemTime, FBTime(100));
  clock->Advance(FBTime(50));
  EXPECT_EQ(system.SystemTime.Get(), FBTime(150));
  EXPECT_FALSE(system.SystemTime.Set(FBTime(1))) << "system time is the host's";
  runtime->SetLocalTime(FBTime(7));
  EXPECT_EQ(system.LocalTime, FBTime(7));
  EXPECT_EQ(system.Scene, &runtime->GetScene());
  runtime->SetPlaying(true);
  EXPECT_TRUE(player.IsPlaying);
  EXPECT_FALSE(player.IsRecording);

  // A second runtime becomes current; the first one's objects stay with it.
  TemporaryFolder otherFolder;
  auto otherClock = std::make_shared<host::ManualClock>(FBTime(9000));
  {
    host::Runtime other(ManualOptions(otherFolder, otherClock));
    EXPECT_EQ(host::Runtime::Current(), &other);
    FBSystem otherSystem;
    EXPECT_EQ(otherSystem.SystemTime, FBTime(9000));
    // The older handle still reads 150, not 9000, although another runtime is current now. Models
    // are kept apart in the same way: the one made here is found in the other scene only.
    EXPECT_EQ(system.SystemTime, FBTime(150));
    FBModelNull model("Bob:RootNode");
    EXPECT_EQ(host::Access::FindModel(other.GetScene(), "Bob:RootNode"), &model);
    EXPECT_EQ(host::Access::FindModel(runtime->GetScene(), "Bob:RootNode"), nullptr);
    runtime->MakeCurrent();
    EXPECT_EQ(host::Runtime::Current(), runtime.get());
    // The inner runtime has to be current again when the block ends. Otherwise the check after the
    // block would pass without its destructor having restored anything.
    other.MakeCurrent();
  }
  EXPECT_EQ(host::Runtime::Current(), runtime.get()) << "destroying the current runtime restores the one before";

  runtime.reset();
  EXPECT_EQ(host::Runtime::Current(), nullptr);
  EXPECT_EQ(system.SystemTime, FBTime(150)) << "a handle keeps its runtime's clock";
  // This handle is made while no runtime exists, so it has nothing to bind to and answers with
  // defaults: time zero, no take and no scene. Contrast it with the older handle above, which
  // still reads 150.
  FBSystem orphan;
  EXPECT_EQ(orphan.SystemTime, FBTime());
  EXPECT_EQ(orphan.CurrentTake, nullptr);
  EXPECT_EQ(orphan.Scene, nullptr);
  FBReferenceTime noReference;
  EXPECT_EQ(noReference.Add("tc"), -1);
  // With no runtime there is no log to write to, and setting the text must simply pass.
  FBProgress quiet;
  quiet.Text = "nobody listens";
}

TEST_F(RuntimeTest, DestroyingTheRuntimeDeletesWhatIsLeftInIt) {
  // The device, template, node and model are left undeleted on purpose and are linked to each
  // other, so the runtime has to take them down whatever order their references suggest.
  auto* device = new FBDevice("d");
  auto* tpl = new FBModelTemplate("Ravlo", "Optical", kFBModelTemplateRoot);
  device->ModelTemplate.Add(tpl);
  device->AnimationNodeOutCreate(0, "n", "Lcl Translation");
  auto* model = new FBModelNull("Bob:RootNode");
  tpl->Model = model;
  FBModelNull byValue("Kept");
  EXPECT_EQ(runtime->GetDevices(), std::vector<FBDevice*>{device});
  runtime.reset();  // ASan reports a leak if anything was left
  EXPECT_EQ(byValue.Name.Get(), "Kept") << "objects held by value stay usable";
  // A write after the runtime has gone checks that the setter does not depend on it.
  byValue.Show = true;
}

TEST_F(RuntimeTest, TakesAndLayers) {
  FBSystem system;
  FBTake* take = system.CurrentTake;
  ASSERT_NE(take, nullptr);
  EXPECT_EQ(take->Name.Get(), "Take 001");
  EXPECT_EQ(take->GetLayerCount(), 1);
  // CreateNewLayer returns the index of the new layer. Starting from the one base layer it gives 1
  // and then 2, so index 3 is out of range; the refused call leaves layer 2 current.
  EXPECT_EQ(take->CreateNewLayer(), 1);
  EXPECT_EQ(take->CreateNewLayer(), 2);
  EXPECT_TRUE(take->SetCurrentLayer(2));
  EXPECT_FALSE(take->SetCurrentLayer(3));
  EXPECT_EQ(take->GetCurrentLayer(), 2);
  take->LocalTimeSpan = FBTimeSpan(FBTime(1), FBTime(2));
  EXPECT_EQ(FBTimeSpan(take->LocalTimeSpan).GetStop(), FBTime(2));

  FBTake* second = runtime->AddTake("Take 002");
  // The property and the runtime are two ways to the same state: the assignment shows up in
  // GetCurrentTake, and a null take is refused because there is one current already.
  system.CurrentTake = second;
  EXPECT_EQ(runtime->GetCurrentTake(), second);
  EXPECT_FALSE(runtime->SetCurrentTake(nullptr));
  EXPECT_EQ(runtime->GetTakes().size(), 2u);
}

TEST_F(RuntimeTest, TakeAnimationsBelongToAModelPropertyAndLayer) {
  FBTake* take = runtime->GetCurrentTake();
  auto* model = new FBModelSkeleton("Bob:Hips");
  // The last argument says whether a missing animation may be made. With false the call only
  // looks, so nothing exists yet for the next call to find.
  EXPECT_EQ(host::GetTakeAnimation(*take, *model, "Lcl Translation", 0, false), nullptr);
  FBAnimationNode* base = host::GetTakeAnimation(*take, *model, "Lcl Translation", 0, true);
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(base->GetDataSize(), 3);
  EXPECT_EQ(host::GetTakeAnimation(*take, *model, "Lcl Translation", 0, true), base);
  // Even with creation allowed, the layer itself must exist first. The same request succeeds once
  // CreateNewLayer has added layer 1.
  EXPECT_EQ(host::GetTakeAnimation(*take, *model, "Lcl Translation", 1, true), nullptr) << "no layer 1 yet";
  take->CreateNewLayer();
  FBAnimationNode* upper = host::GetTakeAnimation(*take, *model, "Lcl Translation", 1, true);
  ASSERT_NE(upper, nullptr);
  EXPECT_NE(upper, base);
  EXPECT_NE(host::GetTakeAnimation(*take, *model, "Lcl Rotation", 0, true), base);
  const double value[3] = {1, 2, 3};
  upper->KeyAdd(FBTime(10), value);
  FBTake* other = runtime->AddTake("Take 002");
  EXPECT_EQ(host::GetTakeAnimation(*other, *model, "Lcl Translation", 0, false), nullptr) << "takes keep their own";

  const auto listed = host::GetTakeAnimations(*take);
  // The three entries are translation on layer 0, translation on layer 1 and rotation on layer 0.
  // The refused request for layer 1 and the lookup in the other take added none, and upper comes
  // second, as it was made.
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[1].animation, upper);
  EXPECT_EQ(listed[1].layer, 1);
  EXPECT_EQ(listed[1].property, "Lcl Translation");
  EXPECT_EQ(listed[1].model, model);

  // A deleted model's animations leave the list; a device still holding one
  // may go on using it until recording ends.
  model->FBDelete();
  EXPECT_TRUE(host::GetTakeAnimations(*take).empty());
  // The node outlives its model and takes a second key, at 20 beside the one at 10, so each of its
  // curves now has two.
  upper->KeyAdd(FBTime(20), value);
  EXPECT_EQ(upper->GetFCurve(2)->GetKeyCount(), 2);
  auto* successor = new FBModelSkeleton("Bob:Hips");
  // Animations follow the model object and not its name: a new model called Bob:Hips does not
  // inherit what the deleted one had.
  EXPECT_EQ(host::GetTakeAnimation(*take, *successor, "Lcl Translation", 1, false), nullptr);
}

// One call keys many nodes as KeyAdd would key each: the take's animations
// (which share a lock), nodes of their own between them, sizes 1 to 4, keys
// appended and keys that replace an earlier one; while another thread reads
// the curves.
TEST_F(RuntimeTest, KeysAddKeysEveryNodeAsKeyAddDoes) {
  FBTake* take = runtime->GetCurrentTake();
  std::vector<FBAnimationNode*> batched, single;
  std::vector<std::unique_ptr<FBAnimationNode>> own;
  for (int m = 0; m < 40; ++m) {
    auto* model = new FBModelSkeleton(("Bob:Bone" + std::to_string(m)).c_str());
    auto* twin = new FBModelSkeleton(("Twin:Bone" + std::to_string(m)).c_str());
    for (const char* property : {"Lcl Translation", "Lcl Rotation"}) {
      batched.push_back(host::GetTakeAnimation(*take, *model, property, 0, true));
      single.push_back(host::GetTakeAnimation(*take, *twin, property, 0, true));
    }
    // This holds for m = 3, 13, 23 and 33 and adds a one-value and a four-value node each time.
    // With 40 models of two properties, each list ends up with 80 + 8 = 88 nodes.
    if (m % 10 == 3) {
      for (const char* type : {"Number", "Vector4"}) {
        // Both lists grow in the same step, so index n names matching nodes in each. The
        // comparison at the end relies on that.
        for (auto* nodes : {&batched, &single}) {
          own.push_back(std::make_unique<FBAnimationNode>("own", type, 0));
          nodes->push_back(own.back().get());
        }
      }
    }
  }
  std::atomic<bool> done{false};
  std::atomic<long long> read{0};
  // The sum is not checked; the thread is there to read curves while they change. The list of
  // nodes is complete before it starts and does not change afterwards, so it needs no lock.
  std::thread reader([&] {
    while (!done) {
      for (FBAnimationNode* node : batched) read += node->GetFCurve(0)->GetKeyCount();
    }
  });
  std::vector<FBAnimationNodeKey> keys(batched.size());
  // Frame 99 writes at 49, frame 199 at 149 and so on. That happens 25 times in 2500 frames, so 25
  // keys are replaced, times such as 99 stay empty, and each curve ends with 2475 keys.
  for (int frame = 0; frame < 2500; ++frame) {
    // Every 100th frame goes back to replace the key of frame - 50.
    const int at = frame % 100 == 99 ? frame - 50 : frame;
    for (std::size_t n = 0; n < batched.size(); ++n) {
      keys[n].node = batched[n];
      // The value tells frame, node and component apart: frame 2, node 3, component 1 gives 20 + 3
      // + 0.25 = 23.25. All four slots are filled whatever the size of the node.
      for (int i = 0; i < 4; ++i) keys[n].data[i] = frame * 10.0 + static_cast<double>(n) + i * 0.25;
      single[n]->KeyAdd(FBTime(at), keys[n].data);
    }
    FBAnimationNode::KeysAdd(FBTime(at), keys.data(), keys.size());
  }
  done = true;
  // The thread is joined before the assertions below, since a failing ASSERT returns from the test
  // and destroying a joinable thread ends the process.
  reader.join();
  for (std::size_t n = 0; n < batched.size(); ++n) {
    ASSERT_EQ(batched[n]->GetDataSize(), single[n]->GetDataSize());
    for (int c = 0; c < batched[n]->GetDataSize(); ++c) {
      const std::vector<FBFCurveKey> got = batched[n]->GetFCurve(c)->GetKeys();
      const std::vector<FBFCurveKey> want = single[n]->GetFCurve(c)->GetKeys();
      ASSERT_EQ(got.size(), want.size()) << "node " << n << " component " << c;
      for (std::size_t k = 0; k < got.size(); ++k) {
        ASSERT_EQ(got[k].time, want[k].time) << "node " << n << " component " << c << " key " << k;
        ASSERT_EQ(got[k].value, want[k].value) << "node " << n << " component " << c << " key " << k;
      }
    }
  }
  FBAnimationNode::KeysAdd(FBTime(1), nullptr, 0);  // nothing to key
}

TEST_F(RuntimeTest, StructureChangesAreCounted) {
  FBDevice device("d");
  FBModelTemplate root("Test", "Root", kFBModelTemplateRoot);
  FBModelNull model("m");
  // Read after the three objects are built, so that making them does not count as a change.
  std::uint64_t before = host::GetStructureVersion();
  // Each call compares with the version seen by the call before and then stores the new one, so a
  // result covers just the steps since the last check.
  const auto changed = [&before] {
    const std::uint64_t now = host::GetStructureVersion();
    const bool moved = now != before;
    before = now;
    return moved;
  };
  device.ModelTemplate.Add(&root);
  EXPECT_TRUE(changed()) << "a template added";
  FBAnimationNode* node = device.AnimationNodeOutCreate(0, "n", "Lcl Translation");
  EXPECT_TRUE(changed()) << "an output node made";
  root.Bindings.Add(node);
  EXPECT_TRUE(changed()) << "a node bound to a template";
  root.Model = &model;
  EXPECT_TRUE(changed()) << "a model bound";
  // Neither a property value nor node data may move the version, or it would change with every
  // sample streamed.
  model.Translation = FBVector3d(1, 2, 3);
  node->WriteData(FBVector3d(1, 2, 3));
  EXPECT_FALSE(changed()) << "values are not structure";
  device.AnimationNodeDestroy(node);
  EXPECT_TRUE(changed()) << "an output node destroyed";
}

TEST_F(RuntimeTest, ReferenceTimeIndicesStayPut) {
  FBReferenceTime first, second;
  const int a = first.Add("RavloOpticalTimecode");
  const int b = second.Add("Other");
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  EXPECT_NE(a, b);
  // Removing the entry of the first handle must not shift the index held by the second, which is
  // used right afterwards.
  EXPECT_TRUE(first.Remove(a));
  EXPECT_FALSE(first.Remove(a));
  EXPECT_TRUE(second.SetTime(b, FBTime(10), FBTime(20)));
  EXPECT_FALSE(first.SetTime(a, FBTime(1), FBTime(2)));
  EXPECT_FALSE(first.SetTime(-1, FBTime(1), FBTime(2)));
  // The runtime lists entries from both handles. The removed one is gone, and the failed SetTime
  // calls brought nothing back.
  const auto entries = runtime->GetReferenceTimes();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].index, b);
  EXPECT_EQ(entries[0].name, "Other");
  EXPECT_TRUE(entries[0].timeSet);
  EXPECT_EQ(entries[0].referenceTime, FBTime(10));
  EXPECT_EQ(entries[0].systemTime, FBTime(20));
}

TEST_F(RuntimeTest, TheProgressLogKeepsEverythingShown) {
  using Kind = host::ProgressRecord::Kind;
  {
    // The inner scope closes the first progress: opened, caption, two texts, percent and closed
    // make six records. The second adds opened and closed, which gives the eight expected.
    FBProgress progress;
    progress.Caption = "Ravlo Stream Device";
    progress.Text = "Connecting to device";
    progress.Text = "Connecting to device";
    progress.Percent = 50;
    EXPECT_EQ(progress.Text.Get(), "Connecting to device");
  }
  { FBProgress next; }
  const auto log = runtime->GetProgressLog();
  ASSERT_EQ(log.size(), 8u);
  const Kind kinds[] = {Kind::kOpened,  Kind::kCaption, Kind::kText,  Kind::kText,
                        Kind::kPercent, Kind::kClosed,  Kind::kOpened};
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(log[i].kind, kinds[i]) << i;
    EXPECT_EQ(log[i].progressId, 1);
  }
  EXPECT_EQ(log[1].text, "Ravlo Stream Device");
  EXPECT_EQ(log[3].text, "Connecting to device") << "a text shown twice is recorded twice";
  EXPECT_EQ(log[4].percent, 50);
  EXPECT_EQ(log[6].progressId, 2);
}

TEST_F(RuntimeTest, UIIdleReachesEveryHandle) {
  FBSystem one, two;
  EventCounter counter;
  one.OnUIIdle.Add(&counter, counter.Handler());
  EXPECT_EQ(two.OnUIIdle.GetCount(), 1) << "every FBSystem shares the host's idle event";
  runtime->NotifyUIIdle();
  runtime->NotifyUIIdle();
  EXPECT_EQ(counter.count, 2);
  EXPECT_EQ(counter.lastType, kFBEventUIIdle);
  // Removing through the second handle undoes what was added through the first, so the count stays
  // at 2 on the third idle.
  two.OnUIIdle.Remove(&counter, counter.Handler());
  runtime->NotifyUIIdle();
  EXPECT_EQ(counter.count, 2);
}

// The three host contexts at once: the user-interface thread changes the
// device's state, the I/O thread reads it, acknowledges samples and records
// keys, evaluation writes node values that the I/O thread reads back.
TEST_F(RuntimeTest, ThreeContextsShareADevice) {
  FBDevice device("d");
  FBAnimationNode* node = device.AnimationNodeOutCreate(0, "n", "Lcl Translation");
  FBSystem system;
  constexpr int kFrames = 2000;
  std::atomic<bool> running{true};

  std::thread io([&] {
    int keys = 0;
    while (running) {
      if (!device.Online) continue;
      double value[3];
      node->ReadData(value);
      // The writer stores the same number in all three components, so unequal values mean that a
      // read mixed two writes.
      if (value[0] != value[1] || value[1] != value[2]) ADD_FAILURE() << "torn node value";
      // The time grows by one with each pass, so no key replaces another. One key and one
      // acknowledgement per pass make the two totals comparable at the end.
      node->KeyAdd(FBTime(++keys), value);
      device.AckOneSampleReceived();
      (void)system.SystemTime.Get();
    }
  });
  std::thread evaluation([&] {
    for (int frame = 0; frame < kFrames; ++frame) {
      const double value[3] = {double(frame), double(frame), double(frame)};
      node->WriteData(value);
      clock->Advance(FBTime(1));
    }
  });
  for (int i = 0; i < kFrames; ++i) {
    // Online toggles up to i = 1000 and stays true from there on, so the I/O thread is sure to
    // find the device online after this loop.
    device.Online = i % 2 == 0 || i > kFrames / 2;
    device.Status = i % 2 ? "odd" : "even";
    (void)device.Information.Get();
  }
  evaluation.join();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The I/O thread may not have had a turn while the device was online. Waiting for one sample
  // keeps the final comparison from being 0 against 0, and the deadline stops a hang.
  while (host::Access::SamplesReceived(device) == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  running = false;
  io.join();
  EXPECT_EQ(host::Access::SamplesReceived(device), node->GetFCurve(0)->GetKeyCount());
  EXPECT_EQ(system.SystemTime, FBTime(kFrames));
}

}  // namespace
