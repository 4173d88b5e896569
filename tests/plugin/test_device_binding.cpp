// Binding: the models found or made for every template, their names and
// places, numbered subject nulls, binding again, unbinding, show and hide.
#include <string>
#include <utility>
#include <vector>

#include "device_test_support.h"

namespace device_test {
namespace {

// Each bone is given as its name and its parent's name, so this is one chain, Hips to Spine to
// Head, with LFHD as the single labelled marker. The tests check model parents against that chain.
server::SubjectDefinition Bob() { return {"Bob", {{"Hips", ""}, {"Spine", "Hips"}, {"Head", "Spine"}}, {"LFHD"}}; }

// StreamStripped leaves a started device that has been sent one frame, and the tests then bind a
// root model with BindNewModel or Bind. MakeModel puts models in the scene that a binding must
// find or pass over, and ModelCount shows whether it made new ones.
class DeviceBinding : public DeviceTest {
 protected:
  // Streams the subjects with the strip setting and two unlabelled markers.
  ::testing::AssertionResult StreamStripped(std::vector<server::SubjectDefinition> subjects, bool strip = true) {
    server.scene().setSubjects(std::move(subjects));
    server.scene().setUnlabeledCount(2);
    if (!server.start().ok()) return ::testing::AssertionFailure() << "the server did not start";
    MakeDevice();
    // Set before Init and before the first frame, so that every name the tests check comes from
    // one setting.
    device->EnableStrippingCharFromObject(strip);
    if (!Operate(kOpInit)) return ::testing::AssertionFailure() << "Init failed";
    PointAtServer();
    device->SetUnlabeledMarkerCount(2);
    // Start explains its own failure, so its result is handed on unchanged instead of being
    // replaced by a shorter text.
    if (auto started = Start(); !started) return started;
    return SendFrame();
  }
  // A null parent leaves the model unattached, which is how the tests place one outside the
  // binding root. The model is returned so that calls can be nested to build a deeper branch.
  FBModel* MakeModel(FBModel* parent, FBModel* made) {
    auto lock = TheHost().LockScene();
    if (parent) parent->Children.Add(made);
    return made;
  }
  // Counts the models of the whole scene, so a model made in the wrong place shows up as well.
  std::size_t ModelCount() { return SceneModels(Runtime().GetScene()).size(); }
};

TEST_F(DeviceBinding, MakesANullPerSubjectAMarkerPerMarkerAndASkeletonPerBone) {
  ASSERT_TRUE(StreamStripped({Bob()}));
  FBModel& root = BindNewModel();
  EXPECT_EQ(device->Status.Get(), "Model bound, good to go.");
  EXPECT_TRUE(device->mModelBound);
  EXPECT_TRUE(device->Online);
  // The clean-up list holds the root alone, although the binding made nulls, markers and bones
  // below it.
  ASSERT_EQ(Access::CleanupModels(*device), std::vector<FBModel*>{&root});

  FBModel* bob = device->mSubjectTemplates.at("Bob")->Model;
  FBModel* unlabeled = device->mSubjectTemplates.at("Unlabeled")->Model;
  ASSERT_NE(bob, nullptr);
  ASSERT_NE(unlabeled, nullptr);
  EXPECT_TRUE(bob->Is(FBModelNull::TypeInfo));
  EXPECT_EQ(LongName(*bob), "Bob:RootNode");
  EXPECT_EQ(LongName(*unlabeled), "Unlabeled:RootNode");
  EXPECT_EQ(bob->Parent.Get(), &root);
  EXPECT_EQ(unlabeled->Parent.Get(), &root);

  FBModel* lfhd = ModelOfMarker("Bob:LFHD");
  // An ASSERT because the static_cast below is valid only for a marker.
  ASSERT_TRUE(lfhd->Is(FBModelMarker::TypeInfo));
  EXPECT_EQ(LongName(*lfhd), "Bob:LFHD");
  EXPECT_EQ(lfhd->Parent.Get(), bob);
  auto& marker = *static_cast<FBModelMarker*>(lfhd);
  EXPECT_EQ(marker.Color.Get(), FBColor(0.3, 0.9, 1.0));
  EXPECT_EQ(marker.Look.Get(), 1);
  // Unlabelled markers are keyed by index from 0 below a subject template of their own, so with a
  // count of 2 this is the second and last.
  EXPECT_EQ(LongName(*ModelOfMarker("Unlabeled:1")), "Unlabeled:1");
  EXPECT_EQ(ModelOfMarker("Unlabeled:1")->Parent.Get(), unlabeled);

  // Bones are attached to their parent bone's model by the same binding.
  FBModel* hips = ModelOfBone("Bob:Hips");
  FBModel* spine = ModelOfBone("Bob:Spine");
  FBModel* head = ModelOfBone("Bob:Head");
  ASSERT_TRUE(hips->Is(FBModelSkeleton::TypeInfo));
  EXPECT_EQ(LongName(*hips), "Bob:Hips");
  EXPECT_EQ(hips->Parent.Get(), bob);
  EXPECT_EQ(spine->Parent.Get(), hips);
  EXPECT_EQ(head->Parent.Get(), spine);
  for (FBModel* model : {bob, lfhd, hips, spine, head}) EXPECT_TRUE(model->Show) << LongName(*model);
}

// Head lies four levels below the root (Bob's null, Hips, Spine, Head), so finding it again takes
// a search at each level. Equal counts and equal pointers together show that nothing was
// duplicated or replaced.
TEST_F(DeviceBinding, ASecondBindingFindsWhatTheFirstMadeEvenDeepDown) {
  ASSERT_TRUE(StreamStripped({Bob()}));
  FBModel& root = BindNewModel();
  const std::size_t models = ModelCount();
  FBModel* head = ModelOfBone("Bob:Head");
  FBModel* lfhd = ModelOfMarker("Bob:LFHD");
  Bind(&root);
  EXPECT_EQ(ModelCount(), models);
  EXPECT_EQ(ModelOfBone("Bob:Head"), head);
  EXPECT_EQ(ModelOfMarker("Bob:LFHD"), lfhd);
  EXPECT_EQ(Access::CleanupModels(*device).size(), 1u);
}

// With 2 names taken, Bob and Bob 1 exist and the new null becomes Bob 2. With 101 taken,
// everything from Bob to Bob 100 exists; the numbering still stops at 100, so the new null shares
// a name already in use.
TEST_F(DeviceBinding, SubjectNullsTakeTheFirstFreeNumberUpToAHundred) {
  struct Case {
    int taken;  // Bob:RootNode and Bob 1:RootNode to Bob (taken - 1):RootNode exist
    const char* expected;
  };
  for (const Case c : {Case{0, "Bob:RootNode"}, Case{2, "Bob 2:RootNode"}, Case{101, "Bob 100:RootNode"}}) {
    SCOPED_TRACE(c.expected);
    // Each case needs a scene of its own, since nulls left from the case before would take numbers
    // too. StreamStripped then starts the server and makes the device again.
    host.reset();
    server.stop();
    ASSERT_TRUE(StreamStripped({{"Bob", {}, {"LFHD"}}}));
    for (int n = 0; n < c.taken; ++n) {
      const std::string name = n == 0 ? "Bob:RootNode" : "Bob " + std::to_string(n) + ":RootNode";
      MakeModel(nullptr, new FBModelNull(name.c_str()));
    }
    FBModel& root = BindNewModel();
    FBModel* bob = device->mSubjectTemplates.at("Bob")->Model;
    ASSERT_NE(bob, nullptr);
    EXPECT_EQ(LongName(*bob), c.expected);
    // In the last case the name alone cannot tell the new null from the one made above; its place
    // under the root does.
    EXPECT_EQ(bob->Parent.Get(), &root);
  }
}

// The binding goes through the root's children in order and does not hold on to the model bound
// before. A subject's name, with or without a number, counts as a match, but a longer name that
// merely begins the same way does not.
TEST_F(DeviceBinding, ABoundSubjectMovesToTheFirstChildThatStandsForIt) {
  ASSERT_TRUE(StreamStripped({{"Bob", {}, {"LFHD"}}}));
  FBModel& root = BindNewModel();
  FBModel* first = device->mSubjectTemplates.at("Bob")->Model;
  // Bobby is not Bob; Bob 3 is, and comes before the null made first.
  FBModel* bobby = MakeModel(nullptr, new FBModelNull("Bobby:RootNode"));
  FBModel* bob3 = MakeModel(nullptr, new FBModelNull("Bob 3:RootNode"));
  {
    // Removing the first null and adding it last puts Bob 3 ahead of it. The inner scope releases
    // the scene lock before Bind runs.
    auto lock = TheHost().LockScene();
    root.Children.Remove(first);
    root.Children.Add(bobby);
    root.Children.Add(bob3);
    root.Children.Add(first);
  }
  Bind(&root);
  EXPECT_EQ(device->mSubjectTemplates.at("Bob")->Model.Get(), bob3);
}

TEST_F(DeviceBinding, MarkerModelsTakeTheNumberedSubjectAndTheStripSetting) {
  for (const bool strip : {true, false}) {
    SCOPED_TRACE(strip ? "strip" : "no strip");
    host.reset();
    server.stop();
    ASSERT_TRUE(StreamStripped({{"Bob", {}, {"LFHD"}}}, strip));
    // Takes the plain name, so the subject's null must become Bob 1. The markers follow that
    // number in their model names, while their template keys keep the plain subject name.
    MakeModel(nullptr, new FBModelNull("Bob:RootNode"));
    BindNewModel();
    EXPECT_EQ(LongName(*ModelOfMarker(strip ? "Bob:LFHD" : "Bob:Bob_LFHD")), strip ? "Bob 1:LFHD" : "Bob 1:Bob_LFHD");
  }
}

TEST_F(DeviceBinding, AMarkerIsFoundOnlyAsAMarkerChildOfItsParentModelTheFirstByName) {
  ASSERT_TRUE(StreamStripped({{"Bob", {}, {"LFHD", "RFHD", "LBHD"}}}));
  FBModel& root = BindNewModel();
  FBModel* bob = device->mSubjectTemplates.at("Bob")->Model;
  // Only the models go; the marker templates stay, so the next binding has to find or make a model
  // for each of the three again.
  for (const char* key : {"Bob:LFHD", "Bob:RFHD", "Bob:LBHD"}) {
    auto lock = TheHost().LockScene();
    ModelOfMarker(key)->FBDelete();
  }
  // Right name and right parent, but a null and not a marker.
  FBModel* notAMarker = MakeModel(bob, new FBModelNull("Bob:LFHD"));
  // Right name and type, but one level too deep, below Props and not directly below Bob.
  FBModel* tooDeep = MakeModel(MakeModel(bob, new FBModelNull("Bob:Props")), new FBModelMarker("Bob:RFHD"));
  FBModel* first = MakeModel(bob, new FBModelMarker("Bob:LBHD"));
  MakeModel(bob, new FBModelMarker("Bob:LBHD"));
  // Counted after the decoys are in place, so the difference at the end is what the binding alone
  // made: LFHD and RFHD, while LBHD reuses a marker.
  const std::size_t models = ModelCount();
  Bind(&root);
  EXPECT_EQ(ModelOfMarker("Bob:LBHD"), first);
  for (const auto& [key, passedOver] : {std::pair{"Bob:LFHD", notAMarker}, std::pair{"Bob:RFHD", tooDeep}}) {
    FBModel* made = ModelOfMarker(key);
    EXPECT_NE(made, passedOver) << key;
    EXPECT_TRUE(made->Is(FBModelMarker::TypeInfo)) << key;
    // The new marker gets the plain key as its name even though the passed-over model already has
    // it; markers are not numbered as subject nulls are.
    EXPECT_EQ(LongName(*made), key);
    EXPECT_EQ(made->Parent.Get(), bob) << key;
  }
  EXPECT_EQ(ModelCount(), models + 2);
}

TEST_F(DeviceBinding, AMarkerWithoutAParentModelIsBoundByItsKey) {
  ASSERT_TRUE(StreamStripped({{"Bob", {}, {"LFHD", "RFHD"}}}));
  // Made without a parent, so a search below Bob's null would miss it; it can be found only by its
  // full name, which equals the template's key.
  FBModel* existing = MakeModel(nullptr, new FBModelMarker("Bob:LFHD"));
  // Both marker templates leave their subject: no parent template to search under.
  device->CreateOpticalModelTemplates();
  FBModelTemplate* bob = device->mSubjectTemplates.at("Bob");
  {
    auto lock = TheHost().LockScene();
    bob->Children.RemoveAll();
  }
  BindNewModel();
  EXPECT_EQ(ModelOfMarker("Bob:LFHD"), existing);
  FBModel* made = ModelOfMarker("Bob:RFHD");
  EXPECT_EQ(LongName(*made), "Bob:RFHD");
  // With no parent template there is no model to attach to, so the new marker stays at the top of
  // the scene.
  EXPECT_EQ(made->Parent.Get(), nullptr);
}

// Unlabeled2 is an ordinary subject with a named marker, yet it follows the unlabelled switch and
// not the marker switch. The Show calls and the Enable calls both change the models at once.
TEST_F(DeviceBinding, TheStreamingSwitchesShowAndHideTheirOwnKind) {
  ASSERT_TRUE(StreamStripped({Bob(), {"Unlabeled2", {}, {"M1"}}}));
  BindNewModel();
  FBModel* hips = ModelOfBone("Bob:Hips");
  FBModel* lfhd = ModelOfMarker("Bob:LFHD");
  FBModel* slot = ModelOfMarker("Unlabeled:0");
  FBModel* unlabeledSubject = ModelOfMarker("Unlabeled2:M1");
  ASSERT_EQ(LongName(*unlabeledSubject), "Unlabeled2:M1");

  device->ShowMarkers(false);
  EXPECT_FALSE(lfhd->Show);
  EXPECT_TRUE(slot->Show);
  EXPECT_TRUE(unlabeledSubject->Show);
  device->ShowUnlabeledMarkers(false);
  EXPECT_FALSE(slot->Show);
  EXPECT_FALSE(unlabeledSubject->Show);
  EXPECT_TRUE(hips->Show);
  device->EnableBoneStreaming(false);
  EXPECT_FALSE(hips->Show);
  device->EnableBoneStreaming(true);
  device->EnableMarkerStreaming(true);
  EXPECT_TRUE(hips->Show);
  EXPECT_TRUE(lfhd->Show);
  EXPECT_FALSE(slot->Show);

  // A binding shows each kind as its setting says.
  device->EnableUnlabeledMarkerStreaming(false);
  // Hides the bones for now but leaves their streaming setting on, as set above, so the binding
  // shows them again. The unlabelled markers have their setting off and stay hidden.
  device->ShowBones(false);
  Bind(device->mRootTemplate->Model);
  EXPECT_TRUE(hips->Show);
  EXPECT_FALSE(slot->Show);
}

TEST_F(DeviceBinding, UnbindingKeepsEveryBindingButClosesTheLivePath) {
  ASSERT_TRUE(StreamStripped({Bob()}));
  FBModel& root = BindNewModel();
  FBModel* hips = ModelOfBone("Bob:Hips");
  Bind(nullptr);
  EXPECT_FALSE(device->mModelBound);
  EXPECT_EQ(ModelOfBone("Bob:Hips"), hips);
  EXPECT_EQ(device->mSubjectTemplates.at("Bob")->Model.Get()->Parent.Get(), &root);
  // The frame is still received and pulled, but the bone's output node keeps its default value
  // because the unbound device writes no poses.
  server.scene().setSegmentPose("Bob", "Spine", {100.0, 0.0, 0.0}, {});
  ASSERT_TRUE(SendFrame());
  ASSERT_EQ(PullFrames(), 1);
  Evaluate();
  EXPECT_EQ(ValueOf(*Access::BoneTranslationNodes(*device).at("Bob:Spine")), FBVector3d());
  // Binding again opens it, and the live flag is left as it is.
  device->Online = false;
  Bind(&root);
  EXPECT_TRUE(device->mModelBound);
  EXPECT_FALSE(device->Online);
}

// The starting model is not compared itself: top is named X but is not returned, and shallow, with
// no children, gives null. From top the search finishes Branch and all below it before reaching
// shallow, so deep wins.
TEST_F(DeviceBinding, FindModelRecursiveTakesTheFirstInDepthFirstOrder) {
  ASSERT_TRUE(StreamStripped({Bob()}));
  FBModel* top = MakeModel(nullptr, new FBModelNull("X"));
  FBModel* branch = MakeModel(top, new FBModelNull("Branch"));
  FBModel* deep = MakeModel(branch, new FBModelNull("X"));
  FBModel* shallow = MakeModel(top, new FBModelNull("X"));
  FBString name("X");
  EXPECT_EQ(RavloSimpleDeviceOptical::FindModelRecursive(name, top), deep);
  EXPECT_EQ(RavloSimpleDeviceOptical::FindModelRecursive(name, branch), deep);
  EXPECT_EQ(RavloSimpleDeviceOptical::FindModelRecursive(name, shallow), nullptr);
  EXPECT_EQ(RavloSimpleDeviceOptical::FindModelRecursive(name, nullptr), nullptr);
}

TEST_F(DeviceBinding, AModelBoundToAnInnerTemplateIsTheUsersAndChangesNothing) {
  ASSERT_TRUE(StreamStripped({Bob()}));
  FBModel& root = BindNewModel();
  FBModelTemplate* rootTemplate = device->mRootTemplate;
  FBModel* own = MakeModel(nullptr, new FBModelSkeleton("Mine"));
  // The second argument names the template to bind, here one inside the tree. The root template,
  // its index and its model must all stay as they were.
  Bind(own, Access::BoneTemplates(*device).at("Bob:Spine"));
  EXPECT_EQ(device->mRootTemplate, rootTemplate);
  EXPECT_EQ(Access::RootTemplateIndex(*device), 0);
  EXPECT_EQ(ModelOfBone("Bob:Spine"), own);
  EXPECT_EQ(rootTemplate->Model.Get(), &root);
  // Shutting down deletes each template once.
  EXPECT_TRUE(Operate(kOpDone));
  EXPECT_EQ(OutputNodeCount(*device), 0);
}

}  // namespace
}  // namespace device_test
