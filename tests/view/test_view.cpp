// The view's parts below the browser: which requests it answers, the
// evaluation's hand-off, and where the structure puts the points.
#include <gtest/gtest.h>
#include <poll.h>

#include <string>

#include "host_test_support.h"
#include "live_tap.h"
#include "pass_pace.h"
#include "request_check.h"
#include "view_structure.h"

using namespace ORSDK2015;
using animhost::view::LiveTap;
using animhost::view::PassPace;
using animhost::view::PointKind;
using animhost::view::RequestCheck;

namespace {

TEST(ViewRequests, OnlyPagesOfTheAddressServedAreAnswered) {
  const RequestCheck loopback("127.0.0.1", 8780);
  const RequestCheck network("192.168.1.20", 8780);
  struct Case {
    const RequestCheck& check;
    const char* host;
    const char* origin;
    bool answered;
  };
  const Case cases[] = {
      {loopback, "127.0.0.1:8780", "", true},
      {loopback, "localhost:8780", "http://localhost:8780", true},
      {loopback, "LOCALHOST:8780", "http://127.0.0.1:8780", true},
      {loopback, "[::1]:8780", "", true},
      {loopback, "", "", false},                                      // no Host
      {loopback, "127.0.0.1:8781", "", false},                        // another port
      {loopback, "evil.example:8780", "", false},                     // a rebound name
      {loopback, "127.0.0.1:8780", "http://evil.example", false},     // another site's page
      {loopback, "127.0.0.1:8780", "https://127.0.0.1:8780", false},  // another scheme
      {loopback, "127.0.0.1:8780", "http://127.0.0.1:8780.evil", false},
      {loopback, "127.0.0.1:8780", "null", false},
      {network, "192.168.1.20:8780", "http://192.168.1.20:8780", true},
      {network, "localhost:8780", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.check.Refusal(c.host, c.origin).empty(), c.answered) << c.host << " " << c.origin;
  }
  EXPECT_EQ(loopback.GetUrl(), "http://127.0.0.1:8780/");
  EXPECT_EQ(RequestCheck("::1", 80).GetUrl(), "http://[::1]:80/");
}

class ViewTap : public host_test::HostFixture {};

bool IsReadable(int descriptor) {
  pollfd wait{descriptor, POLLIN, 0};
  return poll(&wait, 1, 0) == 1;
}

TEST_F(ViewTap, ThePageGetsTheNewestPassAndNothingWhileNoneWatches) {
  FBDevice& device = MakeDevice("Mocap", 3);
  BindRoot(device, "Actor");
  animhost::Host& host = TheHost();
  host.RunIOTick();
  LiveTap tap('y');
  host.SetEvaluationTap(&tap);
  host.RunEvaluation();
  EXPECT_EQ(tap.TakeNewest(), nullptr);
  EXPECT_FALSE(IsReadable(tap.GetWakeDescriptor()));

  tap.AddWatcher();
  ASSERT_TRUE(tap.Park());
  host.RunEvaluation();
  host.RunIOTick();
  host.RunEvaluation();
  ASSERT_TRUE(IsReadable(tap.GetWakeDescriptor()));  // the parked reader is woken, once
  tap.ClearWake();
  EXPECT_FALSE(IsReadable(tap.GetWakeDescriptor()));
  EXPECT_FALSE(tap.Park());  // a pass waits: no need to be woken
  const animhost::view::PassSnapshot* pass = tap.TakeNewest();
  ASSERT_NE(pass, nullptr);
  EXPECT_EQ(pass->pass, 2u);  // the second of two, not a queue of both
  EXPECT_EQ(tap.TakeNewest(), nullptr);
  ASSERT_NE(pass->structure, nullptr);
  ASSERT_EQ(pass->structure->points.size(), 3u);
  // Every segment's translation as the evaluation copied it into its model.
  {
    auto lock = host.LockScene();
    for (const animhost::view::ViewNode& node : pass->structure->nodes) {
      if (node.point < 0) continue;
      ASSERT_GE(node.translationValue, 0);
      EXPECT_EQ(pass->values[node.translationValue], node.model->Translation.Get());
    }
  }
  EXPECT_EQ(pass->structure->up, 'y');

  // The device's axis setting changed: the next pass has a new structure in that axis.
  const std::uint32_t before = pass->structure->id;
  tap.SetUp('z');
  host.RunEvaluation();
  EXPECT_FALSE(IsReadable(tap.GetWakeDescriptor()));  // a reader that is not parked is not woken
  pass = tap.TakeNewest();
  ASSERT_NE(pass, nullptr);
  EXPECT_EQ(pass->structure->up, 'z');
  EXPECT_NE(pass->structure->id, before);
  host.SetEvaluationTap(nullptr);
}

// The view's thread looks for a pass shortly before it is due and then at
// short steps; it waits to be woken when passes are too close, irregular or late.
TEST(ViewPassPace, LooksWhenTheNextPassIsDueAndWaitsWhenPassesAreNotSteady) {
  using std::chrono::microseconds;
  using std::chrono::milliseconds;
  const PassPace::Clock::time_point start{std::chrono::seconds(100)};
  const auto at = [&](microseconds offset) { return start + offset; };
  const microseconds period(16'667);

  PassPace pace;
  pace.Saw(1, at(microseconds(0)));
  EXPECT_EQ(pace.NextLook(at(microseconds(10))), std::nullopt);  // one pass keeps no pace yet
  pace.Saw(2, at(period));
  EXPECT_EQ(pace.GetPeriod(), period);
  const auto due = at(2 * period);
  EXPECT_EQ(pace.NextLook(at(period + microseconds(300))), due - PassPace::kEarly);
  const auto stepping = due - PassPace::kEarly + microseconds(1);
  EXPECT_EQ(pace.NextLook(stepping), stepping + PassPace::kStep);
  const auto late = due + PassPace::kLate - microseconds(1);
  EXPECT_EQ(pace.NextLook(late), late + PassPace::kStep);
  EXPECT_EQ(pace.NextLook(due + PassPace::kLate), std::nullopt);  // overdue: wait to be woken

  const auto third = at(2 * period + milliseconds(8));
  pace.Saw(3, third);  // one pass 8 ms late moves the pace an eighth of it
  const PassPace::Clock::duration smoothed = pace.GetPeriod();
  EXPECT_EQ(smoothed, period + milliseconds(1));
  pace.Saw(5, third + 2 * milliseconds(20));  // one missed: the interval counts two
  EXPECT_EQ(pace.GetPeriod(), smoothed + (milliseconds(20) - smoothed) / 8);
  const auto sixth = third + milliseconds(40) + milliseconds(200);
  pace.Saw(6, sixth);  // a pause, or a new rate: the next interval tells which
  EXPECT_EQ(pace.NextLook(sixth + microseconds(1)), std::nullopt);
  pace.Saw(7, sixth + milliseconds(40));
  EXPECT_EQ(pace.GetPeriod(), milliseconds(40));

  struct Case {
    const char* what;
    std::uint64_t second;
    microseconds interval;
  };
  const Case unsteady[] = {
      {"two passes written at once", 2, microseconds(0)},
      {"passes a second apart and more", 2, microseconds(1'500'000)},
      {"too many passes missed to tell", 7, microseconds(100'000)},
      {"the same pass again", 1, microseconds(16'667)},
  };
  for (const Case& c : unsteady) {
    PassPace fresh;
    fresh.Saw(1, at(microseconds(0)));
    fresh.Saw(c.second, at(c.interval));
    EXPECT_EQ(fresh.NextLook(at(c.interval + microseconds(1))), std::nullopt) << c.what;
  }
}

TEST_F(ViewTap, PointsAreWhereTheirParentsTurnAndMoveThem) {
  animhost::Host& host = TheHost();
  auto lock = host.LockScene();
  auto* subject = new FBModelNull("Bob:RootNode");
  subject->Translation = FBVector3d(10, 0, 0);
  subject->Rotation = FBVector3d(0, 0, 90);
  auto* hips = new FBModelSkeleton("Bob:Hips");
  hips->Parent = subject;
  hips->Translation = FBVector3d(5, 0, 0);
  auto* spine = new FBModelSkeleton("Bob:Spine");
  spine->Parent = hips;
  spine->Translation = FBVector3d(0, 2, 0);
  spine->Rotation = FBVector3d(90, 0, 0);
  auto* marker = new FBModelMarker("Bob:Head");
  marker->Parent = spine;
  marker->Translation = FBVector3d(0, 1, 0);
  auto* unlabelled = new FBModelNull("Unlabeled:RootNode");
  auto* loose = new FBModelMarker("Unlabeled:0");
  loose->Parent = unlabelled;
  loose->Translation = FBVector3d(1, 2, 3);

  const auto structure = animhost::view::BuildViewStructure(
      host.GetRuntime().GetScene(), [](const FBModel&, bool) { return -1; }, 7, 'z');
  ASSERT_EQ(structure.points.size(), 4u);
  ASSERT_EQ(structure.subjects.size(), 2u);
  EXPECT_EQ(structure.subjects[0].name, "Bob");
  EXPECT_EQ(structure.subjects[1].name, "Unlabeled");
  const PointKind kinds[] = {PointKind::kJoint, PointKind::kJoint, PointKind::kMarker, PointKind::kUnlabelled};
  const int parents[] = {-1, 0, -1, -1};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(structure.points[i].kind, kinds[i]) << structure.points[i].name;
    EXPECT_EQ(structure.points[i].parentJoint, parents[i]) << structure.points[i].name;
  }
  float positions[12];
  animhost::view::ComputePositions(structure, {}, positions);
  // Bob turns a quarter about Z at (10, 0, 0): his +X is the scene's +Y.
  const float expected[12] = {10, 5, 0,  // Hips
                              8,  5, 0,  // Spine: (0, 2, 0) turned
                              8,  5, 1,  // Head: (0, 1, 0) turned about X by the spine, then about Z by Bob
                              1,  2, 3};
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(positions[i], expected[i], 1e-5) << i;
  const std::string json = animhost::view::StructureJson(structure);
  EXPECT_NE(json.find("\"up\":\"z\""), std::string::npos);
  EXPECT_NE(json.find("{\"name\":\"Bob:Spine\",\"kind\":\"joint\",\"subject\":0,\"parent\":0}"), std::string::npos);
}

}  // namespace
