// Evaluation: device output nodes move the models bound to their templates.
#include "host_test_support.h"

namespace host_test {
namespace {

using Evaluation = HostFixture;

// One sample, then one evaluation.
void Frame(animhost::Host& host) {
  host.RunIOTick();
  host.RunEvaluation();
}

void ExpectAtSample(FBModel* model, int k, int segment) {
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->Translation.Get(), SampleTranslation(k, segment)) << model->LongName.Get().AsStdString();
  EXPECT_EQ(model->Rotation.Get(), SampleRotation(k, segment)) << model->LongName.Get().AsStdString();
}

TEST_F(Evaluation, MovesBoundModelsAndSkipsWhatIsGone) {
  animhost::Host& host = TheHost();
  FBDevice& device = MakeDevice("d", 3);
  ASSERT_TRUE(host.DeviceOperation(device, kOpStart));
  FBModel& root = BindRoot(device, "Mocap");
  ASSERT_EQ(root.Children.GetCount(), 3);
  EXPECT_EQ(SegmentModel(device, 1)->LongName.Get(), "HostTest:Seg1");
  EXPECT_EQ(device.Status.Get(), "Model bound");

  Frame(host);
  for (int s = 0; s < 3; ++s) ExpectAtSample(SegmentModel(device, s), 1, s);
  EXPECT_EQ(root.Translation.Get(), FBVector3d()) << "the root template binds no node";

  // Unbinding a segment leaves its model where it was.
  FBModel* unbound = SegmentModel(device, 1);
  ASSERT_TRUE(host.Bind(device, SegmentTemplate(device, 1), nullptr));
  Frame(host);
  ExpectAtSample(SegmentModel(device, 0), 2, 0);
  ExpectAtSample(unbound, 1, 1);

  // A deleted model is skipped; the others go on moving.
  host.DeleteModel(*SegmentModel(device, 2));
  EXPECT_EQ(SegmentModel(device, 2), nullptr);
  Frame(host);
  ExpectAtSample(SegmentModel(device, 0), 3, 0);

  // Rebinding moves the new model.
  FBModel* other = nullptr;
  {
    auto lock = host.LockScene();
    other = new FBModelSkeleton("Other");
  }
  ASSERT_TRUE(host.Bind(device, SegmentTemplate(device, 2), other));
  Frame(host);
  ExpectAtSample(other, 4, 2);
  ExpectAtSample(unbound, 1, 1);

  // Done destroys the nodes; evaluation goes on without them.
  ASSERT_TRUE(host.DeviceOperation(device, kOpDone));
  Frame(host);
  ExpectAtSample(other, 4, 2);
}

TEST_F(Evaluation, ABindingOutsideTheDevicesTreesIsRefused) {
  animhost::Host& host = TheHost();
  FBDevice& device = MakeDevice("d", 1);
  FBDevice& other = MakeDevice("other", 1);
  FBModelNull model("m");
  const host::Status refused = host.Bind(device, *other.ModelTemplate[0], &model);
  EXPECT_FALSE(refused);
  EXPECT_EQ(refused.message(), "template \"HostTest:Root\" is not in a template tree of device \"d\"");
  EXPECT_EQ(other.ModelTemplate[0]->Model.Get(), nullptr);
}

}  // namespace
}  // namespace host_test
