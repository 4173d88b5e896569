// The template tree: its shape, keys and node user ids, growing on later
// builds, unlabelled markers, restored devices, and the long-name helpers.
#include <string>
#include <vector>

#include "device_test_support.h"

namespace device_test {
namespace {

// The expected pairs fix three rules. Only the first colon splits, so "A:B:C" gives "A" and "B:C".
// A name without a colon is both its own subject and its own object. A colon in first place does
// not split, so ":Hips" comes back whole from both helpers, while the trailing colon of "Bob:"
// splits and leaves an empty object.
TEST(DeviceLongNames, SplitAtTheFirstColonUnlessItComesFirst) {
  struct Case {
    const char* name;
    const char* subject;
    const char* object;
  };
  for (const Case c :
       {Case{"Bob:Hips", "Bob", "Hips"}, Case{"Bob:Bob_Hips", "Bob", "Bob_Hips"}, Case{"A:B:C", "A", "B:C"},
        Case{"Hips", "Hips", "Hips"}, Case{":Hips", ":Hips", ":Hips"}, Case{"Bob:", "Bob", ""}, Case{"", "", ""}}) {
    EXPECT_EQ(SubjectNameFromLongName(c.name), c.subject) << c.name;
    EXPECT_EQ(ObjectNameFromLongName(c.name), c.object) << c.name;
  }
}

// Build takes a fresh device as far as its first templates: scene, server, device, settings,
// start, one frame, then the build itself. It returns an AssertionResult, so a failing step stops
// the calling test through ASSERT_TRUE with its own message.
class DeviceTemplates : public DeviceTest {
 protected:
  ::testing::AssertionResult Build(std::vector<server::SubjectDefinition> subjects, bool strip,
                                   bool unlabeledStreaming = true, int unlabeled = 0) {
    server.scene().setSubjects(std::move(subjects));
    // The cast needs a count of zero or more, since a negative int would become a huge size_t.
    server.scene().setUnlabeledCount(static_cast<std::size_t>(unlabeled));
    if (!server.start().ok()) return ::testing::AssertionFailure() << "no server";
    MakeDevice();
    device->EnableStrippingCharFromObject(strip);
    if (!Operate(kOpInit)) return ::testing::AssertionFailure() << "Init failed";
    PointAtServer(unlabeledStreaming);
    // The count is given twice, to the scene above and to the device here, so that both sides
    // agree on the number of unlabelled markers.
    device->SetUnlabeledMarkerCount(unlabeled);
    if (auto started = Start(); !started) return started;
    // A frame goes out before the templates are built, so that the build has the scene's subjects
    // to work from.
    if (auto sent = SendFrame(); !sent) return sent;
    device->CreateOpticalModelTemplates();
    return ::testing::AssertionSuccess();
  }
  // The three lookups use at(), which throws for a missing key, so a wrong key fails the test here
  // instead of adding an empty entry to the map.
  FBModelTemplate& BoneTemplate(const std::string& key) { return *Access::BoneTemplates(*device).at(key); }
  FBAnimationNode& TranslationNode(const std::string& key) { return *Access::BoneTranslationNodes(*device).at(key); }
  FBAnimationNode& RotationNode(const std::string& key) { return *Access::BoneRotationNodes(*device).at(key); }
};

TEST_F(DeviceTemplates, ASubjectWithTwoBonesStripped) {
  ASSERT_TRUE(Build({{"Bob", {{"Hips", ""}, {"Spine", "Hips"}}, {}}}, true));
  FBModelTemplate& root = *device->mRootTemplate;
  // The counts are asserted, not just expected, because the next lines index into the children.
  ASSERT_EQ(root.Children.GetCount(), 1);
  FBModelTemplate& bob = *root.Children[0];
  EXPECT_EQ(device->mSubjectTemplates.at("Bob"), &bob);
  // A subject's template has the subject in its Prefix and the fixed name RootNode, whereas a
  // bone's Name below carries the full key, "Bob:Hips", beside the same Prefix.
  EXPECT_EQ(bob.Prefix.Get(), "Bob");
  EXPECT_EQ(bob.Name.Get(), "RootNode");
  EXPECT_EQ(bob.GetTemplateStyle(), kFBModelTemplateNull);
  ASSERT_EQ(bob.Children.GetCount(), 1);
  FBModelTemplate& hips = BoneTemplate("Bob:Hips");
  EXPECT_EQ(bob.Children[0], &hips);
  EXPECT_EQ(hips.Prefix.Get(), "Bob");
  EXPECT_EQ(hips.Name.Get(), "Bob:Hips");
  EXPECT_EQ(hips.GetTemplateStyle(), kFBModelTemplateSkeleton);
  ASSERT_EQ(hips.Children.GetCount(), 1);
  EXPECT_EQ(hips.Children[0], &BoneTemplate("Bob:Spine"));

  struct Node {
    FBAnimationNode* node;
    const char* name;
    const char* dataType;
    int userId;
  };
  // User ids run on across bones, two for each, translation before rotation: Hips takes 0 and 1,
  // Spine 2 and 3.
  for (const Node n : {Node{&TranslationNode("Bob:Hips"), "Bob:Hips_Translation", "Lcl Translation", 0},
                       Node{&RotationNode("Bob:Hips"), "Bob:Hips_Rotation", "Lcl Rotation", 1},
                       Node{&TranslationNode("Bob:Spine"), "Bob:Spine_Translation", "Lcl Translation", 2},
                       Node{&RotationNode("Bob:Spine"), "Bob:Spine_Rotation", "Lcl Rotation", 3}}) {
    EXPECT_EQ(n.node->Name.Get(), n.name);
    EXPECT_EQ(n.node->DataType.Get(), n.dataType);
    EXPECT_EQ(n.node->UserId.Get(), n.userId) << n.name;
    EXPECT_FALSE(n.node->GetBufferType());
  }
  // The bindings keep the same order as the ids, translation first, and point at the very nodes
  // held in the device's maps.
  ASSERT_EQ(hips.Bindings.GetCount(), 2);
  EXPECT_EQ(hips.Bindings[0], &TranslationNode("Bob:Hips"));
  EXPECT_EQ(hips.Bindings[1], &RotationNode("Bob:Hips"));
  EXPECT_EQ(Access::AnimationNodeCount(*device), 4);
}

TEST_F(DeviceTemplates, KeysFollowTheStripSetting) {
  for (const bool strip : {false, true}) {
    SCOPED_TRACE(strip ? "strip" : "no strip");
    // Each pass begins anew: the previous host goes and the server stops, because Build sets the
    // scene, starts the server and makes a device again.
    host.reset();
    server.stop();
    ASSERT_TRUE(Build({{"Bob", {{"Hips", ""}}, {"LFHD"}}}, strip));
    // Without stripping, the object part keeps the subject's name in front, so the bone Hips of
    // Bob is keyed "Bob:Bob_Hips"; with stripping it is "Bob:Hips". Markers follow the same
    // pattern.
    const std::string bone = strip ? "Bob:Hips" : "Bob:Bob_Hips";
    const std::string marker = strip ? "Bob:LFHD" : "Bob:Bob_LFHD";
    EXPECT_EQ(Access::BoneTemplates(*device).count(bone), 1u);
    EXPECT_EQ(Access::MarkerTemplates(*device).count(marker), 1u);
    FBAnimationNode& markerNode = *Access::MarkerTranslationNodes(*device).at(marker);
    EXPECT_EQ(markerNode.Name.Get(), marker.c_str());
    FBModelTemplate& markerTemplate = *Access::MarkerTemplates(*device).at(marker);
    EXPECT_EQ(markerTemplate.GetTemplateStyle(), kFBModelTemplateMarker);
    // A marker has a translation and no rotation, hence one binding where a bone has two.
    ASSERT_EQ(markerTemplate.Bindings.GetCount(), 1);
    EXPECT_EQ(markerTemplate.Bindings[0], &markerNode);
  }
}

TEST_F(DeviceTemplates, ALaterBuildAddsOnlyWhatIsNew) {
  ASSERT_TRUE(Build({{"Bob", {{"Hips", ""}, {"Spine", "Hips"}}, {}}}, true));
  // The addresses are kept so that the checks after the second build can tell a template or node
  // that was left alone from one made again under the same name.
  FBAnimationNode* hips = &TranslationNode("Bob:Hips");
  FBModelTemplate* bob = device->mSubjectTemplates.at("Bob");
  server.scene().addSubject({"Eve", {{"Hips", ""}}, {"LFHD"}});
  // Eve joins while the server is running, so a further frame has to go out before the second
  // build can find her.
  ASSERT_TRUE(SendFrame());
  device->CreateOpticalModelTemplates();
  EXPECT_EQ(&TranslationNode("Bob:Hips"), hips);
  EXPECT_EQ(hips->UserId.Get(), 0);
  EXPECT_EQ(device->mSubjectTemplates.at("Bob"), bob);
  EXPECT_EQ(device->mRootTemplate->Children.GetCount(), 2);
  // Markers are built before bones: Eve's marker takes 4, her bone 5 and 6.
  EXPECT_EQ(Access::MarkerTranslationNodes(*device).at("Eve:LFHD")->UserId.Get(), 4);
  EXPECT_EQ(TranslationNode("Eve:Hips").UserId.Get(), 5);
  EXPECT_EQ(RotationNode("Eve:Hips").UserId.Get(), 6);
  // Bob's two bones hold four nodes, Eve's marker adds one and her bone two: 4 + 1 + 2 = 7.
  EXPECT_EQ(OutputNodeCount(*device), 7);
}

TEST_F(DeviceTemplates, UnlabelledMarkersNeedTheirStreamingSetting) {
  for (const bool streaming : {false, true}) {
    SCOPED_TRACE(streaming ? "streaming" : "not streaming");
    host.reset();
    server.stop();
    // Three unlabelled markers are asked for in both passes, so the streaming setting is the only
    // difference between them.
    ASSERT_TRUE(Build({Subject("Bob")}, true, streaming, 3));
    const auto unlabeled = device->mSubjectTemplates.find("Unlabeled");
    EXPECT_EQ(unlabeled != device->mSubjectTemplates.end(), streaming);
    // The keys count from zero, so with three markers "Unlabeled:2" is the last one.
    EXPECT_EQ(Access::MarkerTemplates(*device).count("Unlabeled:2"), streaming ? 1u : 0u);
    // With streaming off the iterator is end(), which must not be dereferenced below.
    if (!streaming) continue;
    FBModelTemplate& subject = *unlabeled->second;
    EXPECT_EQ(subject.Prefix.Get(), "Unlabeled");
    ASSERT_EQ(subject.Children.GetCount(), 3);
    EXPECT_EQ(subject.Children[2], Access::MarkerTemplates(*device).at("Unlabeled:2"));
    EXPECT_EQ(subject.Children[2]->Prefix.Get(), "Unlabeled");
  }
}

TEST_F(DeviceTemplates, MarkersWithoutBones) {
  ASSERT_TRUE(Build({{"Ann", {}, {"LFHD", "RFHD"}}}, true));
  EXPECT_TRUE(Access::BoneTemplates(*device).empty());
  ASSERT_EQ(device->mSubjectTemplates.at("Ann")->Children.GetCount(), 2);
  // Two markers with one translation node each make two nodes; a subject without bones still gets
  // its template and its children.
  EXPECT_EQ(Access::AnimationNodeCount(*device), 2);
}

TEST_F(DeviceTemplates, ABoneWhoseParentIsUnknownIsMappedButAttachedNowhere) {
  MakeDevice();
  FBFbxObject record;
  record.FieldWriteBegin("Bones");
  // Bob:Hips names itself as its parent, which marks a root bone. Bob:Hand names Bob:Arm, a bone
  // that has no record of its own.
  for (const auto& [key, parent] : {std::pair{"Bob:Hips", "Bob:Hips"}, std::pair{"Bob:Hand", "Bob:Arm"}}) {
    record.FieldWriteC(key);
    record.FieldWriteC("Bob");
    record.FieldWriteC(ObjectNameFromLongName(key).c_str());
    record.FieldWriteC(parent);
    for (int i = 0; i < 6; ++i) record.FieldWriteD(0.0);
    // Each bone is written as four strings, six doubles and this flag, 1 for Bob:Hips and 0 for
    // Bob:Hand. The std::string makes the comparison one of text; two bare char pointers would be
    // compared by address.
    record.FieldWriteI(std::string(key) == parent ? 1 : 0);
  }
  record.FieldWriteEnd();
  ASSERT_TRUE(device->FbxRetrieve(&record, kFbxObjectStoreData));
  // Init alone builds the templates from the retrieved records here; the device is never started.
  ASSERT_TRUE(Operate(kOpInit));
  FBModelTemplate& hand = BoneTemplate("Bob:Hand");
  // A null parent shows that the search from the root does not reach the hand, although its
  // template and nodes are in the maps.
  EXPECT_EQ(RavloSimpleDeviceOptical::FindParentTemplate(device->mRootTemplate, &hand), nullptr);
  EXPECT_EQ(RavloSimpleDeviceOptical::FindParentTemplate(device->mRootTemplate, &BoneTemplate("Bob:Hips")),
            device->mSubjectTemplates.at("Bob"));
  EXPECT_EQ(Access::BoneTranslationNodes(*device).count("Bob:Hand"), 1u);
  // Bound all the same, by its key.
  FBModel& root = BindNewModel();
  ASSERT_NE(hand.Model.Get(), nullptr);
  EXPECT_EQ(LongName(*hand.Model.Get()), "Bob:Hand");
  EXPECT_EQ(hand.Model.Get()->Parent.Get(), nullptr);
  // The parent of the Hips model is itself a child of the new root model, so one model lies
  // between them; Find gives -1 for an element that is not there.
  EXPECT_NE(root.Children.Find(BoneTemplate("Bob:Hips").Model.Get()->Parent.Get()), -1);
}

TEST_F(DeviceTemplates, ARestoredDeviceBuildsFromItsRecordsAndNamesItsRootAfterTheStoredModel) {
  struct Case {
    const char* modelName;
    const char* prefix;
    const char* name;
    const char* longName;
  };
  // The root's long name is checked apart from its Prefix and Name because it is not those two
  // joined: in the first case the Name is "Ravlo" and the long name "Actor".
  for (const Case c : {Case{"Actor", "", "Ravlo", "Actor"}, Case{"", "Ravlo", "Optical", "Optical"}}) {
    SCOPED_TRACE(c.modelName);
    host.reset();
    MakeDevice();
    FBFbxObject record;
    record.FieldWriteBegin("ModelName");
    record.FieldWriteC(c.modelName);
    record.FieldWriteEnd();
    // Eve is named only by her marker.
    record.FieldWriteBegin("SubjectNames");
    // Bob has neither bones nor markers in these records, yet being listed is enough to give him a
    // subject template.
    record.FieldWriteC("Bob");
    record.FieldWriteEnd();
    record.FieldWriteBegin("Markers");
    // A marker's record is three strings, the key, subject and object, followed by three doubles.
    for (const char* value : {"Eve:LFHD", "Eve", "LFHD"}) record.FieldWriteC(value);
    for (int i = 0; i < 3; ++i) record.FieldWriteD(1.0);
    record.FieldWriteEnd();
    ASSERT_TRUE(device->FbxRetrieve(&record, kFbxObjectStoreData));
    ASSERT_TRUE(Operate(kOpInit));
    ASSERT_NE(device->mRootTemplate, nullptr);
    EXPECT_EQ(device->mRootTemplate->Prefix.Get(), c.prefix);
    EXPECT_EQ(device->mRootTemplate->Name.Get(), c.name);
    EXPECT_EQ(LongName(*device->mRootTemplate), c.longName);
    EXPECT_EQ(device->ModelTemplate.GetCount(), 1);
    EXPECT_EQ(device->mSubjectTemplates.count("Bob"), 1u);
    EXPECT_EQ(device->mSubjectTemplates.count("Eve"), 1u);
    EXPECT_EQ(Access::MarkerTemplates(*device).count("Eve:LFHD"), 1u);
    // The reader has no connection, so everything found above came from the records and not from a
    // stream.
    EXPECT_FALSE(Reader().IsConnected());
  }
}

}  // namespace
}  // namespace device_test
