// The view's parts below the browser: which requests it answers, the
// evaluation's hand-off, and where the structure puts the points.
#include <gtest/gtest.h>
#include <poll.h>

#include <string>

#include "host_test_support.h"
#include "live_tap.h"
#include "request_check.h"
#include "view_structure.h"

using namespace ORSDK2015;
using animhost::view::LiveTap;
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
  host.RunEvaluation();
  host.RunIOTick();
  host.RunEvaluation();
  ASSERT_TRUE(IsReadable(tap.GetWakeDescriptor()));
  tap.ClearWake();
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
  tap.ClearWake();
  pass = tap.TakeNewest();
  ASSERT_NE(pass, nullptr);
  EXPECT_EQ(pass->structure->up, 'z');
  EXPECT_NE(pass->structure->id, before);
  host.SetEvaluationTap(nullptr);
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
