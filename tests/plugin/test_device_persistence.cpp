// The device's scene-file record: what it stores, reading it back, damaged
// and missing blocks, and a scene saved and opened again without a server.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "device_test_support.h"
#include "fbsdk/host/access.h"
#include "fbsdk/host/fbx_record.h"

namespace device_test {
namespace {

// The names of a record's fields, in order.
std::vector<std::string> FieldNames(const FBFbxObject& record) {
  // A block counts once here, under its own name, however many values it holds, so a whole "Bones"
  // block of 44 values adds a single name.
  std::vector<std::string> names;
  for (const host::FbxField& field : host::Access::Record(record).fields) names.push_back(field.name);
  return names;
}

// Appends one bone entry of 11 values to the block the caller has opened with FieldWriteBegin:
// four texts, six doubles and the root flag. The doubles count up from `value`, translation first
// and rotation after it, so 20.0 gives translation 20, 21, 22 and rotation 23, 24, 25.
void WriteBone(FBFbxObject& record, const char* key, const char* subject, const char* segment, const char* parent,
               double value, int isRoot) {
  for (const char* text : {key, subject, segment, parent}) record.FieldWriteC(text);
  for (int i = 0; i < 6; ++i) record.FieldWriteD(value + i);
  record.FieldWriteI(isRoot);
}

// Every model of the scene with its parent, by name.
std::vector<std::string> ModelTree(FBScene& scene) {
  std::vector<std::string> tree;
  for (FBModel* model : SceneModels(scene)) {
    const FBModel* parent = model->Parent.Get();
    tree.push_back(LongName(*model) + " < " + (parent ? LongName(*parent) : std::string("scene")));
  }
  // Sorting makes two trees comparable whatever order the models were made in; the order of
  // siblings is checked separately, through ChildNames.
  std::sort(tree.begin(), tree.end());
  return tree;
}

// The long names of a model's children, in list order.
std::vector<std::string> ChildNames(const FBModel* model) {
  std::vector<std::string> names;
  // A null model gives an empty list, so a missing model shows up as a failed comparison and not
  // as a crash.
  for (int i = 0; model && i < model->Children.GetCount(); ++i) names.push_back(LongName(*model->Children[i]));
  return names;
}

class DevicePersistence : public DeviceTest {
 protected:
  // Both lookups use `at`, which throws on an unknown key and never adds an entry, so a check
  // cannot change the map it inspects.
  OpticalSkeletonData& Bone(const std::string& key) { return *Reader().mSkeletonData.at(key); }
  OpticalMarkerData& Marker(const std::string& key) { return *Reader().mMarkerData.at(key); }
  // With the server back, one Start streams Bob into the models of the
  // scene, and the scene's models are still `tree`.
  void ExpectOneStartStreamsInto(const std::vector<std::string>& tree) {
    // The server's 100.0 must arrive as 10.0 on the model, since the device scales translations by
    // a tenth on their way from the stream to the scene.
    server.scene().setSegmentPose("Bob", "Hips", {100.0, 0.0, 0.0}, {});
    // A failed ASSERT in this helper returns from the helper only; the calling test goes on after
    // it.
    ASSERT_TRUE(Start());
    EXPECT_TRUE(device->Online) << "live with one Start";
    EXPECT_EQ(device->Status.Get(), " ");
    ASSERT_TRUE(SendFrame());
    ASSERT_EQ(PullFrames(), 1);
    Evaluate();
    EXPECT_EQ(ModelOfBone("Bob:Bob_Hips")->Translation.Get()[0], 10.0);
    // Comparing names with parents catches a second set of models as well as one that was moved to
    // another parent.
    EXPECT_EQ(ModelTree(Runtime().GetScene()), tree);
  }
  // Saves the scene to `path`, stops the device and the server, and opens
  // the scene in a new host that tells its notices and their details to
  // `notices`; `device` is the reopened scene's.
  ::testing::AssertionResult SaveAndReopenOffline(const std::filesystem::path& path,
                                                  std::vector<std::string>& notices) {
    // The scene is saved while the device is still live, so the file holds the streaming state and
    // not that of a stopped device.
    if (!TheHost().Save(path) || !Operate(kOpStop)) return ::testing::AssertionFailure() << "save and stop";
    // With the server down before the new host exists, whatever the reopened device knows can only
    // have come from the file.
    server.stop();
    animhost::HostOptions options = Options();
    // Notices and their details go into one list in order of arrival. A test that compares the
    // whole list therefore also shows that nothing else was reported.
    options.onNotice = [&notices](const std::string& notice) { notices.push_back(notice); };
    options.onNoticeDetail = [&notices](const std::string& detail) { notices.push_back(detail); };
    // From here on the scene is another one. Callers compare names and texts taken before this
    // call, because model and template pointers from the old host do not belong to the new scene.
    host = std::make_unique<animhost::Host>(options);
    if (const host::Status opened = TheHost().Open(path); !opened)
      return ::testing::AssertionFailure() << opened.message();
    device = static_cast<RavloSimpleDeviceOptical*>(TheHost().GetDevices().at(0));
    // With no server to answer, connection attempts would otherwise run through their usual
    // retries. This has to follow the assignment of `device`, because Reader() gives the reader of
    // the current device.
    RavloDataReaderTestAccess::ShortenConnectRetries(Reader());
    return ::testing::AssertionSuccess();
  }
};

TEST_F(DevicePersistence, StoresItsSettingsModelSubjectsAndRecordsInOrder) {
  ASSERT_TRUE(Stream({Subject("Bob"), Subject("Eve")}));
  server.scene().setSegmentPose("Bob", "Spine", {1.5, -2.25, 3.0}, {0.0, 0.0, 0.0, 1.0});
  // Occlusion is set on one bone to show that it stays out of the record: the original still has
  // it after the round trip, and the restored bone does not.
  server.scene().setSegmentOccluded("Bob", "Hips", true, false);
  ASSERT_TRUE(SendFrame());
  FBModel& root = BindNewModel("Actor");
  ASSERT_EQ(PullFrames(), 1);
  device->SetAxisMapping(AXIS_MAPPING_Z_UP);

  FBFbxObject record;
  ASSERT_TRUE(device->FbxStore(&record, kFbxObjectStoreData));
  EXPECT_EQ(device->Status.Get(), "Saving the device information");
  // The host's part, the template bindings, follows the device's own.
  EXPECT_EQ(FieldNames(record), (std::vector<std::string>{"NetworkAddress", "NetworkPort", "UnlabeledMarkerCount",
                                                          "ModelName", "SubjectNames", "Bones", "Markers",
                                                          "UnlabeledMarkerSlots", "AxisMapping", "TemplateBindings"}));
  EXPECT_STREQ(record.FieldReadC("NetworkAddress"), "127.0.0.1");
  EXPECT_STREQ(record.FieldReadC("NetworkPort"), std::to_string(server.port()).c_str());
  EXPECT_STREQ(record.FieldReadC("UnlabeledMarkerCount"), "100");
  EXPECT_STREQ(record.FieldReadC("AxisMapping"), "1");
  // After FieldReadBegin, each FieldReadC without a name takes the next value of the block, so the
  // reads below must follow the order of writing.
  ASSERT_TRUE(record.FieldReadBegin("ModelName"));
  EXPECT_EQ(record.FieldReadGetCount(), 1);
  EXPECT_EQ(std::string(record.FieldReadC()), LongName(root));
  ASSERT_TRUE(record.FieldReadBegin("SubjectNames"));
  EXPECT_EQ(record.FieldReadGetCount(), 2);
  EXPECT_STREQ(record.FieldReadC(), "Bob");
  EXPECT_STREQ(record.FieldReadC(), "Eve");
  ASSERT_TRUE(record.FieldReadBegin("Bones"));
  // Two subjects with two bones each make four entries of 11 values, the layout WriteBone writes.
  EXPECT_EQ(record.FieldReadGetCount(), 4 * 11);
  ASSERT_TRUE(record.FieldReadBegin("Markers"));
  // Four markers of six values each: key, subject and marker name, then three coordinates.
  EXPECT_EQ(record.FieldReadGetCount(), 4 * 6);

  // Read back into a new device: every record exactly as stored, occlusion cleared.
  RavloSimpleDeviceOptical& original = *device;
  MakeDevice();
  ASSERT_TRUE(device->FbxRetrieve(&record, kFbxObjectStoreData));
  EXPECT_TRUE(Access::RestoredFromScene(*device));
  EXPECT_EQ(Access::ModelName(*device), "Actor");
  EXPECT_STREQ(device->GetNetworkPort(), original.GetNetworkPort());
  EXPECT_EQ(device->mAxisMapping, AXIS_MAPPING_Z_UP);
  EXPECT_STREQ(device->PropertyFind("UpAxis")->AsString(), "Z-Up");
  EXPECT_EQ(Reader().mSubjectNames, (std::vector<std::string>{"Bob", "Eve"}));
  RavloDataReader& before = *Access::Reader(original);
  // Equal sizes, together with a successful lookup of every old key in the loop, prove that both
  // maps hold the same keys.
  ASSERT_EQ(Reader().mSkeletonData.size(), before.mSkeletonData.size());
  for (const auto& [key, bone] : before.mSkeletonData) {
    SCOPED_TRACE(key);
    const OpticalSkeletonData& restored = Bone(key);
    EXPECT_EQ(restored.subjectName, bone->subjectName);
    EXPECT_EQ(restored.segmentName, bone->segmentName);
    EXPECT_EQ(restored.parentKey, bone->parentKey);
    EXPECT_EQ(restored.isRoot, bone->isRoot);
    EXPECT_FALSE(restored.occluded);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(restored.translation[i], bone->translation[i]);
      EXPECT_EQ(restored.rotation[i], bone->rotation[i]);
    }
  }
  EXPECT_TRUE(before.mSkeletonData.at("Bob:Bob_Hips")->occluded);
  // The record keeps the stream's own units: the server's -2.25 comes back as it was, without the
  // scaling that models get.
  EXPECT_EQ(Bone("Bob:Bob_Spine").translation[1], -2.25);
  ASSERT_EQ(Reader().mMarkerData.size(), before.mMarkerData.size());
  for (const auto& [key, marker] : before.mMarkerData) {
    EXPECT_EQ(Marker(key).markerName, marker->markerName) << key;
    EXPECT_EQ(Marker(key).subjectName, marker->subjectName) << key;
  }
  EXPECT_TRUE(Reader().mUnlabeledMarkerData.empty());
}

TEST_F(DevicePersistence, OnlyTheDataPhaseCarriesTheRecord) {
  MakeDevice();
  for (const kFbxObjectStore phase : {kFbxObjectStoreBegin, kFbxObjectStoreEnd}) {
    // The status is overwritten in each round, so the text expected below cannot be left over from
    // the round before.
    device->Status = "before";
    FBFbxObject record;
    ASSERT_TRUE(device->FbxStore(&record, phase));
    EXPECT_EQ(device->Status.Get(), "Saving the device information");
    EXPECT_TRUE(FieldNames(record).empty());
    // The address is put in by hand to give the retrieve something to pick up; the device must
    // still show its default "localhost" afterwards.
    record.FieldWriteC("NetworkAddress", "10.9.9.9");
    ASSERT_TRUE(device->FbxRetrieve(&record, phase));
    EXPECT_STREQ(device->GetNetworkAddress(), "localhost");
    EXPECT_FALSE(Access::RestoredFromScene(*device));
  }
}

TEST_F(DevicePersistence, WithoutAReaderStoresEmptyTextsAndRefusesToRead) {
  MakeDevice();
  ASSERT_TRUE(Operate(kOpInit));
  Access::DropReader(*device);
  FBFbxObject record;
  ASSERT_TRUE(device->FbxStore(&record, kFbxObjectStoreData));
  // Compared with a full record, "Bones", "Markers", "UnlabeledMarkerSlots" and "TemplateBindings"
  // are left out, while the settings are still written as empty texts and "SubjectNames" as a
  // block with no values.
  EXPECT_EQ(FieldNames(record), (std::vector<std::string>{"NetworkAddress", "NetworkPort", "UnlabeledMarkerCount",
                                                          "ModelName", "SubjectNames", "AxisMapping"}));
  EXPECT_STREQ(record.FieldReadC("NetworkAddress"), "");
  EXPECT_STREQ(record.FieldReadC("UnlabeledMarkerCount"), "");
  ASSERT_TRUE(record.FieldReadBegin("ModelName"));
  EXPECT_STREQ(record.FieldReadC(), "");
  ASSERT_TRUE(record.FieldReadBegin("SubjectNames"));
  EXPECT_EQ(record.FieldReadGetCount(), 0);
  // The record itself can be read; the call fails because there is no reader to take the values.
  EXPECT_FALSE(device->FbxRetrieve(&record, kFbxObjectStoreData));
}

TEST_F(DevicePersistence, BlocksAreReadByWholeEntries) {
  MakeDevice();
  {
    // The device first gets one old bone and one old marker. Their absence at the end shows that a
    // block replaces the reader's entries and does not add to them.
    FBFbxObject seed;
    seed.FieldWriteBegin("Bones");
    WriteBone(seed, "Old:Bone", "Old", "Bone", "Old:Bone", 0.0, 1);
    seed.FieldWriteEnd();
    seed.FieldWriteBegin("Markers");
    for (const char* text : {"Old:M", "Old", "M"}) seed.FieldWriteC(text);
    for (int i = 0; i < 3; ++i) seed.FieldWriteD(1.0);
    seed.FieldWriteEnd();
    ASSERT_TRUE(device->FbxRetrieve(&seed, kFbxObjectStoreData));
  }
  FBFbxObject record;
  record.FieldWriteBegin("Bones");
  WriteBone(record, "Bob:Hips", "Bob", "Hips", "Bob:Hips", 10.0, 1);
  // The root flag is -1 here to show that not every nonzero value means root: 1 reads back as true
  // and -1 as false.
  WriteBone(record, "Bob:Spine", "Bob", "Spine", "Bob:Hips", 20.0, -1);
  record.FieldWriteC("Bob:Cut");  // 23 values: the last entry is cut off
  record.FieldWriteEnd();
  record.FieldWriteBegin("Markers");
  for (const char* text : {"Bob:LFHD", "Bob", "LFHD"}) record.FieldWriteC(text);
  record.FieldWriteD(1.0);
  record.FieldWriteD(2.0);  // 5 values
  record.FieldWriteEnd();
  ASSERT_TRUE(device->FbxRetrieve(&record, kFbxObjectStoreData));

  // 23 values hold two whole entries of 11, and the one value left over is dropped. "Old:Bone" is
  // gone as well, or the size would be 3.
  ASSERT_EQ(Reader().mSkeletonData.size(), 2u);
  EXPECT_TRUE(Bone("Bob:Hips").isRoot);
  EXPECT_FALSE(Bone("Bob:Spine").isRoot);
  EXPECT_EQ(Bone("Bob:Spine").parentKey, "Bob:Hips");
  EXPECT_EQ(Bone("Bob:Spine").translation[0], 20.0);
  // The last rotation value is the sixth double of the entry, 20.0 + 5.
  EXPECT_EQ(Bone("Bob:Spine").rotation[2], 25.0);
  // Five values are less than one entry of six, so nothing is read, yet the block's presence alone
  // has removed "Old:M".
  EXPECT_TRUE(Reader().mMarkerData.empty());
  // No "ModelName" block: the default name.
  EXPECT_EQ(Access::ModelName(*device), "RavloOptical");
}

TEST_F(DevicePersistence, AFieldTheRecordLacksKeepsTheReadersValue) {
  MakeDevice();
  device->SetNetworkAddress("10.0.0.7");
  device->SetNetworkPort("8801");
  device->SetUnlabeledMarkerCount(12);
  Reader().mSubjectNames = {"Bob"};
  FBFbxObject record;
  // Only the port is in this record, so every other check below compares with a value set above or
  // with the default.
  record.FieldWriteC("NetworkPort", "9001");
  ASSERT_TRUE(device->FbxRetrieve(&record, kFbxObjectStoreData));
  EXPECT_STREQ(device->GetNetworkAddress(), "10.0.0.7");
  EXPECT_STREQ(device->GetNetworkPort(), "9001");
  EXPECT_STREQ(device->GetUnlabelledMarkerCount(), "12");
  // A missing "SubjectNames" block leaves the subjects alone, unlike a missing "ModelName" block,
  // which sets the default name.
  EXPECT_EQ(Reader().mSubjectNames, std::vector<std::string>{"Bob"});
  EXPECT_EQ(device->mAxisMapping, AXIS_MAPPING_Y_UP);

  FBFbxObject noDigits;
  // A text without digits is not treated like a missing field: the count becomes 0 and does not
  // stay at 12.
  noDigits.FieldWriteC("UnlabeledMarkerCount", "many");
  ASSERT_TRUE(device->FbxRetrieve(&noDigits, kFbxObjectStoreData));
  EXPECT_STREQ(device->GetUnlabelledMarkerCount(), "0");
  ASSERT_NE(Setting("UnlabeledMarkerCount"), nullptr);
  EXPECT_EQ(*Setting("UnlabeledMarkerCount"), "0");

  FBFbxObject noAxis;
  // An axis value out of range does not fail the retrieve. The device falls back to Y-Up and says
  // so in its Information text.
  noAxis.FieldWriteC("AxisMapping", "7");
  ASSERT_TRUE(device->FbxRetrieve(&noAxis, kFbxObjectStoreData));
  EXPECT_EQ(device->mAxisMapping, AXIS_MAPPING_Y_UP);
  EXPECT_EQ(device->Information.Get(), "AxisMapping 7 is neither 0 (Y-Up) nor 1 (Z-Up): Y-Up is used");
}

TEST_F(DevicePersistence, AnUnboundDeviceStoresAnEmptyModelNameAndReopensWithoutABindingRoot) {
  ASSERT_TRUE(Stream({Subject("Bob")}));
  const std::filesystem::path scene = folder.path() / "unbound.json";
  ASSERT_TRUE(TheHost().Save(scene));
  ASSERT_TRUE(TheHost().Open(scene));
  ASSERT_EQ(TheHost().GetDevices().size(), 1u);
  // Opening the scene brings its own device, so the fixture's pointer has to be fetched again
  // before any further use.
  device = static_cast<RavloSimpleDeviceOptical*>(TheHost().GetDevices()[0]);
  // A stored empty name stays empty. It differs from a record with no "ModelName" block, which
  // gives "RavloOptical".
  EXPECT_EQ(Access::ModelName(*device), "");
  ASSERT_TRUE(Operate(kOpInit));
  EXPECT_EQ(device->ModelBindingRoot.Get(), nullptr);
  EXPECT_EQ(LongName(*device->mRootTemplate), "Optical");
}

TEST_F(DevicePersistence, ASavedSceneReopensWithItsTreeAndModelWithoutAServer) {
  ASSERT_TRUE(Stream({Subject("Bob")}, 2));
  device->SetUnlabeledMarkerCount(2);
  BindNewModel("Actor");
  ASSERT_EQ(PullFrames(), 1);
  // The count is taken now because `device` points at the reopened scene's device later on.
  const std::size_t bones = Access::BoneTemplates(*device).size();
  const std::filesystem::path scene = folder.path() / "take.json";
  animhost::SceneFileReport saved;
  ASSERT_TRUE(TheHost().Save(scene, &saved));
  EXPECT_TRUE(saved.warnings.empty());
  server.stop();

  const host::Status opened = TheHost().Open(scene);
  ASSERT_TRUE(opened) << opened.message();
  ASSERT_EQ(TheHost().GetDevices().size(), 1u);
  device = static_cast<RavloSimpleDeviceOptical*>(TheHost().GetDevices()[0]);
  ASSERT_TRUE(Operate(kOpInit));
  EXPECT_STREQ(device->GetNetworkPort(), std::to_string(server.port()).c_str());
  EXPECT_STREQ(device->GetUnlabelledMarkerCount(), "2");
  ASSERT_NE(device->mRootTemplate, nullptr);
  EXPECT_EQ(LongName(*device->mRootTemplate), "Actor");
  EXPECT_EQ(Access::BoneTemplates(*device).size(), bones);
  EXPECT_EQ(device->mSubjectTemplates.count("Bob"), 1u);
  FBModel* reopened = device->ModelBindingRoot;
  ASSERT_NE(reopened, nullptr);
  EXPECT_EQ(LongName(*reopened), "Actor");

  // Init alone has built the templates and found the binding root; after this bind every bone
  // template must have a model.
  Bind(reopened);
  EXPECT_TRUE(device->mModelBound);
  for (const auto& [key, bone] : Access::BoneTemplates(*device)) EXPECT_NE(bone->Model.Get(), nullptr) << key;
}

// Reopened without a server: Init rebuilds the tree and the host binds it as
// it was, so that binding the model again makes no second models, saving
// gives the file back unchanged, and the device streams again once a server
// is there.
TEST_F(DevicePersistence, AReopenedSceneRebindsToItsOwnModelsAndSavesAsItWasSaved) {
  ASSERT_TRUE(Stream({Subject("Bob"), Subject("Eve")}, 0, false));
  server.scene().setSegmentPose("Bob", "Hips", {10.0, 20.0, 30.0}, {});
  ASSERT_TRUE(SendFrame());
  BindNewModel("Actor");
  ASSERT_EQ(PullFrames(), 1);
  Evaluate();
  const std::vector<std::string> tree = ModelTree(Runtime().GetScene());
  std::map<std::string, std::string> bound;  // bone and marker keys, and their models
  for (const auto* templates : {&Access::BoneTemplates(*device), &Access::MarkerTemplates(*device)}) {
    // Bones and markers share one map, and appending keeps both model names if a key occurs in
    // both.
    for (const auto& [key, bone] : *templates) bound[key] += LongName(*bone->Model.Get()) + ";";
  }
  const std::filesystem::path first = folder.path() / "first.json";
  std::vector<std::string> notices;
  ASSERT_TRUE(SaveAndReopenOffline(first, notices));
  // Saved again before Init: nothing is lost.
  const std::filesystem::path unopened = folder.path() / "unopened.json";
  ASSERT_TRUE(TheHost().Save(unopened));
  EXPECT_EQ(sdk_test::ReadText(unopened), sdk_test::ReadText(first));
  ASSERT_TRUE(Operate(kOpInit));
  // Eleven bindings are the root plus, for each of the two subjects, its null, two bones and two
  // markers: 1 + 2 * 5.
  EXPECT_EQ(notices, std::vector<std::string>{"device \"Ravlo Stream Device\": restored 11 of 11 template bindings "
                                              "from the scene"});
  std::map<std::string, std::string> restored;
  for (const auto* templates : {&Access::BoneTemplates(*device), &Access::MarkerTemplates(*device)}) {
    for (const auto& [key, bone] : *templates) {
      // A template without a model is recorded as "none;", so the comparison names the key that
      // was not restored.
      restored[key] += bone->Model.Get() ? LongName(*bone->Model.Get()) + ";" : std::string("none;");
    }
  }
  EXPECT_EQ(restored, bound);
  const std::filesystem::path second = folder.path() / "second.json";
  ASSERT_TRUE(TheHost().Save(second));
  EXPECT_EQ(sdk_test::ReadText(second), sdk_test::ReadText(first));

  FBModel* actor = device->ModelBindingRoot;
  ASSERT_NE(actor, nullptr);
  Bind(actor);
  EXPECT_EQ(device->Status.Get(), "Model bound, good to go.");
  EXPECT_EQ(ModelTree(Runtime().GetScene()), tree);
  // Evaluating with no stream must not move the models away from their saved poses, or the third
  // file would differ from the first.
  Evaluate();
  const std::filesystem::path third = folder.path() / "third.json";
  ASSERT_TRUE(TheHost().Save(third));
  EXPECT_EQ(sdk_test::ReadText(third), sdk_test::ReadText(first));

  // The server is back: Start streams into the same models.
  ExpectOneStartStreamsInto(tree);
}

// Binding puts the models in the order the stream lists subjects, markers
// and segments (not in key order), around a model of the user's own; a
// reopened scene, whose records come back in key order, binds again in the
// order it was saved in.
TEST_F(DevicePersistence, ModelsFollowTheStreamsOrderAndAReopenedSceneKeepsIt) {
  // Every list here runs against key order: Zed comes before Amy, Beta before Alpha and ZZ before
  // AA. Sorting by key anywhere would show as a swapped pair.
  const server::SubjectDefinition zed{"Zed", {{"Root", ""}, {"Beta", "Root"}, {"Alpha", "Root"}}, {"ZZ", "AA"}};
  ASSERT_TRUE(Stream({zed, Subject("Amy")}, 0, false));
  FBModel* actor = nullptr;
  {
    // The scene lock covers the making of the models only and is released at the end of this
    // block, before Bind runs.
    auto lock = TheHost().LockScene();
    actor = new FBModelNull("Actor");
    actor->Children.Add(new FBModelNull("Camera"));
  }
  Bind(actor);
  // The lambda reaches `device` through `this` at each call, so the second call checks the
  // reopened device and not the first one.
  const auto expectStreamOrder = [this] {
    EXPECT_EQ(ChildNames(device->mRootTemplate->Model),
              (std::vector<std::string>{"Camera", "Zed:RootNode", "Amy:RootNode"}));
    // Under a subject's null the markers come first and the root segment after them.
    EXPECT_EQ(ChildNames(device->mSubjectTemplates.at("Zed")->Model),
              (std::vector<std::string>{"Zed:Zed_ZZ", "Zed:Zed_AA", "Zed:Zed_Root"}));
    EXPECT_EQ(ChildNames(ModelOfBone("Zed:Zed_Root")), (std::vector<std::string>{"Zed:Zed_Beta", "Zed:Zed_Alpha"}));
  };
  expectStreamOrder();

  std::vector<std::string> notices;
  ASSERT_TRUE(SaveAndReopenOffline(folder.path() / "ordered.json", notices));
  ASSERT_TRUE(Operate(kOpInit));
  ASSERT_NE(device->ModelBindingRoot, nullptr);
  Bind(device->ModelBindingRoot);
  EXPECT_EQ(device->Status.Get(), "Model bound, good to go.");
  expectStreamOrder();
}

// With unlabelled markers too: the record keeps how many slots the tree had,
// so Init rebuilds them and the host binds every template again; the scene
// saves as it was; one Start streams into the restored models with no bind,
// and a bind afterwards makes no second "Unlabeled" null.
TEST_F(DevicePersistence, UnlabeledMarkersSurviveAReopenAndOneStartStreams) {
  ASSERT_TRUE(ReadyToStart({Subject("Bob")}, 3));
  device->SetUnlabeledMarkerCount(3);
  ASSERT_TRUE(Start());
  ASSERT_TRUE(SendFrame());
  BindNewModel("Actor");
  ASSERT_EQ(PullFrames(), 1);
  Evaluate();
  const std::vector<std::string> tree = ModelTree(Runtime().GetScene());
  // Exactly one unlabelled null must exist before saving; without this check, the later
  // comparisons with `tree` could pass on a scene that had none or two.
  ASSERT_EQ(std::count(tree.begin(), tree.end(), "Unlabeled:RootNode < Actor"), 1) << ::testing::PrintToString(tree);
  const std::filesystem::path first = folder.path() / "first.json";
  std::vector<std::string> notices;
  ASSERT_TRUE(SaveAndReopenOffline(first, notices));
  ASSERT_TRUE(Operate(kOpInit));
  // Bob's null, two bones, two markers; the unlabelled null and its three
  // markers; the root.
  EXPECT_EQ(notices, std::vector<std::string>{"device \"Ravlo Stream Device\": restored 10 of 10 template bindings "
                                              "from the scene"});
  const std::filesystem::path second = folder.path() / "second.json";
  ASSERT_TRUE(TheHost().Save(second));
  EXPECT_EQ(sdk_test::ReadText(second), sdk_test::ReadText(first));

  ExpectOneStartStreamsInto(tree);

  // The bind comes last on purpose: the streaming above has to work on the restored bindings
  // alone.
  Bind(device->mRootTemplate->Model.Get());
  EXPECT_EQ(ModelTree(Runtime().GetScene()), tree) << "no second \"Unlabeled\" null, no new marker";
}

}  // namespace
}  // namespace device_test
