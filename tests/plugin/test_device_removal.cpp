// Removal: subjects that left the stream, the models made under binding
// roots at shutdown, and the whole template tree.
#include <set>
#include <string>
#include <vector>

#include "RavloMobuOpticalDeviceTreeWalks.h"
#include "device_test_support.h"

namespace device_test {
namespace {

// Checks what goes and what stays when a streaming device gives up models and templates: subjects
// absent from the stream, binding roots on the clean-up list, or the whole template tree. Each
// test starts with Bob and Eve streaming, binds a model, changes the stream or the binding, then
// compares the scene's models and the device's maps with what should be left. A change on the
// server counts only after a frame has been sent and the device has been bound again, so the tests
// keep that order before they remove anything.
class DeviceRemoval : public DeviceTest {
 protected:
  void SetUp() override { ASSERT_TRUE(Stream({Subject("Bob"), Subject("Eve")}, 2)); }
  std::set<FBModel*> Models() {
    const std::vector<FBModel*> models = SceneModels(Runtime().GetScene());
    return {models.begin(), models.end()};
  }
  // Every key of the device's maps that belongs to the subject.
  std::vector<std::string> KeysOf(const std::string& subject) {
    // A name is listed once for each map that holds it, so a bone gives three entries (template,
    // translation node, rotation node) and a marker two. A subject with two bones and two markers
    // therefore gives 2 * 3 + 2 * 2 = 10.
    std::vector<std::string> keys;
    const auto collect = [&](const auto& map) {
      for (const auto& entry : map)
        if (SubjectNameFromLongName(entry.first) == subject) keys.push_back(entry.first);
    };
    collect(Access::BoneTemplates(*device));
    collect(Access::MarkerTemplates(*device));
    collect(Access::BoneTranslationNodes(*device));
    collect(Access::BoneRotationNodes(*device));
    collect(Access::MarkerTranslationNodes(*device));
    return keys;
  }
  void RemoveUnusedCharacters() {
    // The lock is held until the helper returns, so the whole removal runs under it.
    auto lock = TheHost().LockScene();
    device->RemoveUnusedCharacters();
  }
  FBModel* AddModel(FBModel* parent, const char* name) {
    auto lock = TheHost().LockScene();
    // With a null parent the model stays outside every binding root, yet Models() still lists it.
    auto* model = new FBModelNull(name);
    if (parent) parent->Children.Add(model);
    return model;
  }
};

TEST_F(DeviceRemoval, ASubjectThatLeftTheStreamGoesWithEverythingOfItsOwn) {
  FBModel& root = BindNewModel();
  FBModel* eve = device->mSubjectTemplates.at("Eve")->Model;
  FBModelTemplate* eveTemplate = device->mSubjectTemplates.at("Eve");
  // The name begins with "Eve" but its namespace is "Eve 1", so a removal that matched by prefix
  // would wrongly take it. It hangs under the root, not under Eve's null.
  FBModel* numbered = AddModel(&root, "Eve 1:RootNode");
  FBModel* own = AddModel(ModelOfBone("Eve:Eve_Spine"), "Eve:Prop");  // the user's, under Eve's null
  (void)own;
  const std::set<FBModel*> before = Models();
  std::set<FBModel*> eves;
  // Returning false keeps the walk going, so it visits every descendant instead of stopping at a
  // match. The callback records only the child of each pair, which is why Eve's null is added
  // separately.
  ravlo::device::FindDescendant(eve, [&](FBModel&, FBModel& child) {
    eves.insert(&child);
    return false;
  });
  eves.insert(eve);
  ASSERT_EQ(eves.size(), 6u);  // the null, two bones, two markers and the user's model
  FBModel* bobHips = ModelOfBone("Bob:Bob_Hips");

  // Eve leaves; binding again rediscovers the stream.
  server.scene().removeSubject("Eve");
  ASSERT_TRUE(SendFrame());
  Bind(&root);
  RemoveUnusedCharacters();

  std::set<FBModel*> expected;
  // All models outside Eve's subtree must survive, including the numbered one; the user's model
  // under her spine goes with her.
  for (FBModel* model : before)
    if (!eves.count(model)) expected.insert(model);
  EXPECT_EQ(Models(), expected);
  EXPECT_EQ(device->mSubjectTemplates.count("Eve"), 0u);
  EXPECT_GE(device->mRootTemplate->Children.Find(device->mSubjectTemplates.at("Bob")), 0);
  // The old pointer is only compared as an address, never followed, because its template may be
  // gone by now.
  for (int i = 0; i < device->mRootTemplate->Children.GetCount(); ++i)
    EXPECT_NE(device->mRootTemplate->Children[i], eveTemplate);
  EXPECT_TRUE(KeysOf("Eve").empty());
  EXPECT_FALSE(Runtime().GetScene().NamespaceExist("Eve"));
  EXPECT_TRUE(Runtime().GetScene().NamespaceExist("Bob"));
  EXPECT_EQ(KeysOf("Bob").size(), 10u);
  // The same pointer as before shows that Bob's model was kept, not deleted and built again.
  EXPECT_EQ(ModelOfBone("Bob:Bob_Hips"), bobHips);
  EXPECT_EQ(numbered->Parent.Get(), &root);
  EXPECT_NE(device->mSubjectTemplates.at("Unlabeled")->Model.Get(), nullptr);
  EXPECT_TRUE(device->mModelBound);

  // Bob still moves.
  server.scene().setSegmentPose("Bob", "Hips", {100.0, 0.0, 0.0}, {});
  ASSERT_TRUE(SendFrame());
  ASSERT_EQ(PullFrames(), 1);
  Evaluate();
  // The server's 100 millimetres arrive as 10 units in the scene.
  EXPECT_EQ(bobHips->Translation.Get(), FBVector3d(10.0, 0.0, 0.0));

  // Eve streams again: the next binding builds her anew.
  const int nodes = Access::AnimationNodeCount(*device);
  server.scene().addSubject(Subject("Eve"));
  ASSERT_TRUE(SendFrame());
  Bind(&root);
  EXPECT_EQ(KeysOf("Eve").size(), 10u);
  EXPECT_EQ(Access::BoneTranslationNodes(*device).at("Eve:Eve_Hips")->UserId.Get(), nodes + 2);
}

// Covers both conditions separately: first the device is bound but no subject has left, then Eve
// has left but the device is unbound.
TEST_F(DeviceRemoval, NothingGoesWhileEverySubjectStreamsOrTheDeviceIsNotBound) {
  FBModel& root = BindNewModel();
  const std::set<FBModel*> before = Models();
  RemoveUnusedCharacters();
  EXPECT_EQ(Models(), before);
  EXPECT_EQ(KeysOf("Eve").size(), 10u);

  server.scene().removeSubject("Eve");
  ASSERT_TRUE(SendFrame());
  Bind(&root);
  // Unbinding comes after the binding that saw Eve missing, so only the lack of a binding can hold
  // the removal back.
  Bind(nullptr);
  RemoveUnusedCharacters();
  EXPECT_EQ(Models(), before);
  EXPECT_EQ(device->mSubjectTemplates.count("Eve"), 1u);
}

TEST_F(DeviceRemoval, ShutdownDeletesTheBindingRootsItMadeNullsUnderWithAllTheyHold) {
  FBModel& root = BindNewModel();
  // The user's own model sits inside the binding root and is lost with it, while the one without a
  // parent is the sole survivor.
  FBModel* own = AddModel(device->mSubjectTemplates.at("Bob")->Model, "Mine");
  FBModel* elsewhere = AddModel(nullptr, "Elsewhere");
  (void)own;
  ASSERT_TRUE(Operate(kOpDone));
  EXPECT_EQ(Models(), std::set<FBModel*>{elsewhere});
  EXPECT_TRUE(Access::CleanupModels(*device).empty());
  (void)root;
}

TEST_F(DeviceRemoval, ARootThatIsNoLongerABindingRootStays) {
  FBModel& first = BindNewModel("First");
  server.scene().addSubject(Subject("Ann"));  // a null for Ann goes under Second
  ASSERT_TRUE(SendFrame());
  // Bob and Eve already have their nulls under First, so without a new subject nothing would be
  // made under Second and it would not join the clean-up list.
  FBModel& second = BindNewModel("Second");
  // The list keeps the order in which the roots were bound, and First stays on it although the
  // binding has moved on.
  ASSERT_EQ(Access::CleanupModels(*device), (std::vector<FBModel*>{&first, &second}));
  {
    auto lock = TheHost().LockScene();
    device->DeleteRavloOpticalModels();
  }
  const std::set<FBModel*> models = Models();
  EXPECT_TRUE(models.count(&first));
  EXPECT_FALSE(models.count(&second));
  // An empty clean-up list changes nothing.
  {
    auto lock = TheHost().LockScene();
    device->DeleteRavloOpticalModels();
  }
  EXPECT_EQ(Models(), models);
}

TEST_F(DeviceRemoval, ABindingRootInsideAnotherIsNotDeletedTwice) {
  FBModel& outer = BindNewModel("Outer");
  ASSERT_TRUE(Operate(kOpStop));
  ASSERT_TRUE(Start());  // the binding root is now Outer
  ASSERT_EQ(device->ModelBindingRoot.Get(), &outer);
  // Bob's null lies below Outer, so binding to it puts a model and its own descendant on the
  // clean-up list.
  FBModel* inner = device->mSubjectTemplates.at("Bob")->Model;
  server.scene().addSubject(Subject("Ann"));
  ASSERT_TRUE(SendFrame());
  Bind(inner);  // Ann's null goes under Bob's
  ASSERT_EQ(Access::CleanupModels(*device), (std::vector<FBModel*>{&outer, inner}));
  // Deleting Outer already takes Bob's null with it, so the second entry must not lead to another
  // delete.
  ASSERT_TRUE(Operate(kOpDone));
  EXPECT_TRUE(Models().empty());
}

TEST_F(DeviceRemoval, EmptyingTheTreeCanKeepTheRoot) {
  BindNewModel();
  FBModelTemplate* root = device->mRootTemplate;
  // False keeps the root template object itself, still listed in ModelTemplate, but strips its
  // children and bindings and empties the device's maps.
  device->DeleteOpticalModelTemplates(false);
  EXPECT_EQ(device->mRootTemplate, root);
  ASSERT_EQ(device->ModelTemplate.GetCount(), 1);
  EXPECT_EQ(device->ModelTemplate[0], root);
  EXPECT_EQ(root->Children.GetCount(), 0);
  EXPECT_EQ(root->Bindings.GetCount(), 0);
  EXPECT_TRUE(device->mSubjectTemplates.empty());
  EXPECT_TRUE(Access::BoneTemplates(*device).empty());
  EXPECT_TRUE(Access::MarkerTranslationNodes(*device).empty());
  EXPECT_EQ(OutputNodeCount(*device), 0);
  // The live path finds no nodes and writes nothing.
  ASSERT_EQ(PullFrames(), 1);
  Evaluate();
}

}  // namespace
}  // namespace device_test
