/*
 * Checks the object model of the host: class ids, deletion and handles, names and namespaces, the
 * model tree, templates and devices. Much of it concerns what happens to references when an object
 * leaves, since models, templates, nodes and layouts point at one another. Objects made with new
 * go away through FBDelete, while those held by value are only detached by it. The tests on many
 * objects remove them out of order and then check that the rest keep their order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdk_test_support.h"

using namespace ORSDK2015;
using sdk_test::EventCounter;
using sdk_test::HostTest;

namespace {

using SceneTest = HostTest;

TEST_F(SceneTest, ClassIdentityOfTheHostClasses) {
  FBModelMarker marker("m");
  FBDevice device("d");
  FBDeviceLayout layout(&device);
  EXPECT_STREQ(marker.ClassName(), "FBModelMarker");
  EXPECT_EQ(marker.GetTypeId(), FBModelMarker::TypeInfo);
  // Is accepts the class itself and its bases up to FBPlug, while the checks below refuse a
  // sibling model class and the unrelated device branch.
  for (int id :
       {FBModelMarker::TypeInfo, FBModel::TypeInfo, FBBox::TypeInfo, FBComponent::TypeInfo, FBPlug::TypeInfo}) {
    EXPECT_TRUE(marker.Is(id)) << id;
  }
  EXPECT_FALSE(marker.Is(FBModelNull::TypeInfo));
  EXPECT_FALSE(marker.Is(FBDevice::TypeInfo));
  EXPECT_TRUE(device.Is(FBBox::TypeInfo));
  EXPECT_FALSE(device.Is(FBModel::TypeInfo));
  for (int id : {FBDeviceLayout::TypeInfo, FBLayout::TypeInfo, FBVisualComponent::TypeInfo, FBComponent::TypeInfo}) {
    EXPECT_TRUE(layout.Is(id)) << id;
  }
  // Every class has an id of its own, below the counter.
  const int ids[] = {FBPlug::TypeInfo,          FBComponent::TypeInfo,       FBBox::TypeInfo,
                     FBModel::TypeInfo,         FBModelNull::TypeInfo,       FBModelMarker::TypeInfo,
                     FBModelSkeleton::TypeInfo, FBDevice::TypeInfo,          FBModelTemplate::TypeInfo,
                     FBAnimationNode::TypeInfo, FBVisualComponent::TypeInfo, FBLayout::TypeInfo,
                     FBDeviceLayout::TypeInfo};
  // The ids need not be consecutive. It is enough that each occurs once in the list and lies below
  // the shared counter, so the next id given out cannot repeat one of these.
  for (int a : ids) {
    EXPECT_LT(a, FBPlug::mGlobalTypeInfo);
    EXPECT_EQ(std::count(std::begin(ids), std::end(ids), a), 1);
  }
}

TEST_F(SceneTest, HeapComponentsAreDeletedByFBDeleteAndHandlesGoStale) {
  auto* model = new FBModelNull("Bob:RootNode");
  EXPECT_TRUE(model->mAllocated) << "the component allocator marks what it allocates";
  // The handle is taken while the model lives, because after FBDelete the pointer may no longer be
  // used. The lookup then answers null instead of a stale address.
  const HIObject handle = model->GetHIObject();
  EXPECT_EQ(FBGetFBObject(handle), model);
  model->FBDelete();  // ASan would report a leak if this did not delete
  EXPECT_EQ(FBGetFBObject(handle), nullptr);
  EXPECT_EQ(FBGetFBObject(nullptr), nullptr);

  FBModelNull byValue("Eve:RootNode");
  EXPECT_FALSE(byValue.mAllocated);
  // The object stays on the stack with its destroying status set, but the scene no longer finds it
  // by name.
  byValue.FBDelete();  // detaches, never deletes
  EXPECT_TRUE(byValue.GetObjectStatus(kFBStatusDestroying));
  EXPECT_EQ(host::Access::FindModel(runtime->GetScene(), "Eve:RootNode"), nullptr);
}

TEST_F(SceneTest, ModelNamesAndNamespaces) {
  // The name splits at the first colon, so A:B:C gives the namespace A and the name B:C. A colon
  // in first place does not split, which leaves :Hips whole, while Bob: has an empty name.
  struct Case {
    const char* longName;
    const char* name;
    const char* space;
  } cases[] = {
      {"Bob:Hips", "Hips", "Bob"}, {"A:B:C", "B:C", "A"}, {"Hips", "Hips", ""},
      {":Hips", ":Hips", ""},      {"Bob:", "", "Bob"},
  };
  for (const Case& c : cases) {
    // Each model is destroyed at the end of its pass, so the namespace checks after the loop run
    // with none of them left.
    FBModelSkeleton model(c.longName);
    EXPECT_EQ(model.LongName.Get(), c.longName);
    EXPECT_EQ(model.LabelName.Get(), c.longName);
    EXPECT_EQ(model.Name.Get(), c.name);
    EXPECT_EQ(model.GetNamespace(), c.space);
  }
  FBScene& scene = runtime->GetScene();
  EXPECT_TRUE(scene.NamespaceExist("Bob"));
  EXPECT_TRUE(scene.NamespaceExist("A")) << "a namespace outlives its models";
  EXPECT_FALSE(scene.NamespaceExist(""));

  FBModelNull renamed("Bob 1:RootNode");
  // Setting LongName replaces namespace and name together and registers Eve. Setting Name, further
  // down, changes only the part after the colon and gives Eve:Other.
  renamed.LongName = "Eve:RootNode";
  EXPECT_EQ(renamed.Name.Get(), "RootNode");
  EXPECT_TRUE(scene.NamespaceExist("Eve"));
  renamed.Name = "Other";
  EXPECT_EQ(renamed.LongName.Get(), "Eve:Other");

  // Deleting the namespace strips it from its models, so Eve:Other becomes Other. The second call
  // is refused because nothing is left to delete.
  EXPECT_TRUE(scene.NamespaceDelete("Eve"));
  EXPECT_FALSE(scene.NamespaceExist("Eve"));
  EXPECT_EQ(renamed.LongName.Get(), "Other") << "models keep their names without the namespace";
  EXPECT_FALSE(scene.NamespaceDelete("Eve"));
}

TEST_F(SceneTest, FindModelByLabelNameTakesTheFirstCreated) {
  FBModelNull first("Bob:RootNode");
  // Two models may share a long name; the second is not renamed, as the failed search for Bob
  // 1:RootNode shows. Once the first is deleted, the search falls through to it.
  FBModelNull second("Bob:RootNode");
  EXPECT_EQ(FBFindModelByLabelName("Bob:RootNode"), &first);
  first.FBDelete();
  EXPECT_EQ(FBFindModelByLabelName("Bob:RootNode"), &second);
  EXPECT_EQ(FBFindModelByLabelName("Bob 1:RootNode"), nullptr);
  EXPECT_EQ(FBFindModelByLabelName(nullptr), nullptr);
}

// Models leave from anywhere in a large scene; those left keep their order.
TEST_F(SceneTest, TheSceneKeepsItsModelsInCreationOrderAsManyLeave) {
  std::vector<FBModel*> made;
  // Every third model, at 2, 5, 8 and so on, is a Twin. That leaves 100 to keep and 200 to delete
  // in between.
  for (int i = 0; i < 300; ++i) made.push_back(new FBModelNull(i % 3 == 2 ? "Kept:Twin" : "Bob:RootNode"));
  std::vector<FBModel*> kept;
  for (std::size_t i = 0; i < made.size(); ++i) {
    if (i % 3 == 2) {
      kept.push_back(made[i]);
    } else {
      made[i]->FBDelete();
    }
  }
  EXPECT_EQ(host::Access::Models(runtime->GetScene()), kept);
  EXPECT_EQ(FBFindModelByLabelName("Kept:Twin"), kept.front());
  EXPECT_EQ(FBFindModelByLabelName("Bob:RootNode"), nullptr);
  // With the first twin gone the name must lead to the next oldest one, so the lookup by name has
  // to keep creation order too.
  kept.front()->FBDelete();
  EXPECT_EQ(FBFindModelByLabelName("Kept:Twin"), kept[1]);
}

// Components come and go in any order: every handle check stays right, and a
// device's output nodes keep their order while most of them leave.
TEST_F(SceneTest, HandlesAndOutputNodesStayRightAsManyComeAndGo) {
  FBDevice device("d");
  std::vector<FBAnimationNode*> nodes;
  for (int i = 0; i < 2000; ++i)
    nodes.push_back(device.AnimationNodeOutCreate(i, "n", "Lcl Translation", true, nullptr, nullptr, false));
  std::vector<HIObject> handles;
  // Handles are collected before anything is destroyed, since a destroyed node can no longer be
  // asked for its own.
  for (FBAnimationNode* node : nodes) handles.push_back(node->GetHIObject());
  std::vector<bool> gone(nodes.size(), false);
  // A stride prime to the count visits each once, far from creation order.
  for (std::size_t step = 0, i = 0; step < nodes.size(); ++step, i = (i + 769) % nodes.size()) {
    // Indices divisible by 5 stay, so 400 of the 2000 nodes remain and 1600 are destroyed.
    if (i % 5 == 0) continue;
    EXPECT_TRUE(device.AnimationNodeDestroy(nodes[i]));
    gone[i] = true;
  }
  std::vector<int> kept;
  host::Access::ForEachOutputNode(device, [&kept](FBAnimationNode& node) { kept.push_back(node.UserId); });
  ASSERT_EQ(kept.size(), nodes.size() / 5);
  // UserId is the index given at creation, so nodes still in order read 0, 5, 10 and so on:
  // kept[3] is 15.
  for (std::size_t k = 0; k < kept.size(); ++k) EXPECT_EQ(kept[k], static_cast<int>(5 * k));
  EXPECT_EQ(host::Access::OutputNodeCount(device), static_cast<int>(kept.size()));
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    EXPECT_EQ(FBGetFBObject(handles[i]) == nullptr, gone[i]) << i;
  }
  // Index 1 was destroyed in the loop. A second attempt must be refused and must leave the count
  // at 400.
  EXPECT_FALSE(device.AnimationNodeDestroy(nodes[1])) << "a node already destroyed";
  EXPECT_EQ(host::Access::OutputNodeCount(device), static_cast<int>(kept.size()));
}

TEST_F(SceneTest, ModelChildrenFormATree) {
  FBModelNull root("Actor"), other("Other");
  auto* hips = new FBModelSkeleton("Bob:Hips");
  auto* spine = new FBModelSkeleton("Bob:Spine");
  EXPECT_EQ(root.Children.Add(hips), 0);
  EXPECT_EQ(root.Children.Add(hips), 0) << "adding twice keeps one entry";
  EXPECT_EQ(hips->Children.Add(spine), 0);
  EXPECT_EQ(hips->Parent, &root);
  EXPECT_EQ(spine->Parent, hips);
  // The chain is root, hips, spine. Taking root as a child of spine would close a loop, so Add
  // answers -1, as it does for a model added to itself.
  EXPECT_EQ(spine->Children.Add(&root), -1) << "a model cannot become its own descendant";
  EXPECT_EQ(spine->Children.Add(spine), -1);
  // Find looks at direct children only, and spine is a grandchild of root.
  EXPECT_LT(root.Children.Find(spine), 0);
  EXPECT_EQ(root.Children[5], nullptr);

  other.Children.Add(hips);  // moves, a model has one parent
  EXPECT_EQ(root.Children.GetCount(), 0);
  EXPECT_EQ(hips->Parent, &other);
  // Setting Parent does the same as adding to Children: the model appears in the new list and
  // leaves the old one.
  hips->Parent = &root;
  EXPECT_EQ(root.Children.Find(hips), 0);
  EXPECT_EQ(other.Children.GetCount(), 0);

  hips->FBDelete();  // the child stays, at the scene root
  EXPECT_EQ(root.Children.GetCount(), 0);
  EXPECT_EQ(spine->Parent, nullptr);
  spine->FBDelete();
}

// Find answers the index while items before it leave, by every way out of
// a list (the list keeps a hint of each item's place).
TEST_F(SceneTest, FindFollowsItemsAsOthersLeave) {
  FBModelNull root("Actor"), other("Other");
  std::vector<FBModel*> items;
  for (int i = 0; i < 6; ++i) {
    items.push_back(new FBModelMarker(("Bob:M" + std::to_string(i)).c_str()));
    ASSERT_EQ(root.Children.Add(items.back()), i);
  }
  root.Children.Remove(items[1]);  // by Remove
  root.Children.RemoveAt(0);       // by index
  other.Children.Add(items[3]);    // by moving to another list
  items[4]->FBDelete();            // by going
  // Starting from 0 1 2 3 4 5, the steps leave 0 2 3 4 5, then 2 3 4 5, then 2 4 5 and finally 2
  // 5. Item 2 is therefore at 0 and item 5 at 1.
  EXPECT_EQ(root.Children.Find(items[2]), 0);
  EXPECT_EQ(root.Children.Find(items[5]), 1);
  EXPECT_EQ(root.Children.Add(items[5]), 1) << "adding again answers its place";
  for (int gone : {0, 1, 3}) EXPECT_EQ(root.Children.Find(items[gone]), -1) << gone;
  EXPECT_EQ(other.Children.Find(items[3]), 0);
  EXPECT_EQ(root.Children.Find(nullptr), -1);
  // An item that left may come back, and it joins at the end: after 2 and 5 its index is 2. An old
  // hint of its place must not be used.
  EXPECT_EQ(root.Children.Add(items[1]), 2);
  EXPECT_EQ(root.Children.Find(items[1]), 2);
  EXPECT_EQ(root.Children[2], items[1]);
  // Item 4 was deleted above and is left out. Items 0 and 1 were only taken out of a list, which
  // does not delete them, so they are still there to delete.
  for (int i : {0, 1, 2, 3, 5}) items[static_cast<std::size_t>(i)]->FBDelete();
}

TEST_F(SceneTest, TemplatesTrackTheirModelsAndNodes) {
  FBModelTemplate root("Ravlo", "Optical", kFBModelTemplateRoot);
  FBModelTemplate subject("Bob", "RootNode", kFBModelTemplateNull);
  auto* bone = new FBModelTemplate("Bob", "Bob:Hips", kFBModelTemplateSkeleton);
  EXPECT_EQ(bone->Prefix.Get(), "Bob");
  EXPECT_EQ(bone->LongName.Get(), "Bob:Hips");
  EXPECT_EQ(bone->GetTemplateStyle(), kFBModelTemplateSkeleton);
  // Unlike a model, a template does not derive its name from the long name, so Name keeps the
  // value given to the constructor.
  bone->LongName = "Actor";
  EXPECT_EQ(bone->Name.Get(), "Bob:Hips") << "the long name of a template is set apart";

  EXPECT_EQ(root.Children.Add(&subject), 0);
  EXPECT_EQ(subject.Children.Add(bone), 0);
  EXPECT_EQ(bone->Children.Add(&root), -1);

  FBDevice device("d");
  FBAnimationNode* translation = device.AnimationNodeOutCreate(0, "Bob:Hips_Translation", "Lcl Translation");
  EXPECT_EQ(bone->Bindings.Add(translation), 0);
  // The binding is known from both ends: adding the node to the template also records the template
  // on the node.
  EXPECT_EQ(host::Access::BindingTemplate(*translation), bone);

  auto* model = new FBModelSkeleton("Bob:Hips");
  EventCounter counter;
  bone->Model.OnChange.Add(&counter, counter.Handler());
  bone->Model = model;
  EXPECT_EQ(bone->Model, model);
  EXPECT_EQ(bone->Model->LongName.Get(), "Bob:Hips");
  model->FBDelete();
  EXPECT_EQ(bone->Model, nullptr) << "a deleted model leaves the templates bound to it";
  // The assignment and the later clearing by deletion raise one OnChange between them, not two.
  EXPECT_EQ(counter.count, 1);

  // The node belongs to the device and lives on, so the template has to clear the link from it as
  // well as leave its parent's list.
  bone->FBDelete();
  EXPECT_EQ(subject.Children.GetCount(), 0);
  EXPECT_EQ(host::Access::BindingTemplate(*translation), nullptr);
}

TEST_F(SceneTest, DeviceBaseBehaviours) {
  FBDevice device("d");
  EventCounter status;
  device.OnStatusChange.Add(&status, status.Handler());
  EXPECT_TRUE(device.DeviceOperation(kOpStart));
  EXPECT_TRUE(device.Online);
  EXPECT_EQ(status.count, 1);
  device.Status = "Initialized";
  device.Information = "Version";
  EXPECT_FALSE(device.Recording.Set(true)) << "only the host sets Recording";
  EXPECT_FALSE(device.Recording);
  // This goes past the refusal that Set gives to other callers and, unlike that refused call,
  // raises a status change.
  host::Access::SetValue(device.Recording, true);
  device.SamplingPeriod = FBTime(5);  // not a state property
  // The four changes are Online, Status, Information and the Recording set by the host. The
  // refused Set and SamplingPeriod add nothing.
  EXPECT_EQ(status.count, 4);
  EXPECT_EQ(status.lastSender, static_cast<IRegister*>(&device));
  EXPECT_FALSE(device.DeviceOperation(kOpAutoDetect));
  EXPECT_FALSE(device.DeviceOperation(static_cast<kDeviceOperations>(6)));
  EXPECT_TRUE(device.Online) << "unknown operations change nothing";
  EXPECT_TRUE(device.DeviceOperation(kOpStop));
  EXPECT_FALSE(device.Online);

  for (const char* role : {"Online", "Recording", "RecordMode", "Status", "Information", "HardwareVersionInfo",
                           "SamplingPeriod", "ModelBindingRoot"}) {
    EXPECT_NE(device.PropertyFind(role), nullptr) << role;
  }

  for (int i = 0; i < 3; ++i) device.AckOneSampleReceived();
  EXPECT_EQ(host::Access::SamplesReceived(device), 3);

  double min[3] = {-1, -1, -1}, max[3] = {1, 1, 1};
  FBAnimationNode* node = device.AnimationNodeOutCreate(4, "n", "Lcl Translation", true, min, max);
  EXPECT_EQ(node->UserId, 4);
  EXPECT_EQ(host::Access::OwnerDevice(*node), &device);
  EXPECT_EQ(node->GetDataSize(), 3);
  // One value inside the range and one beyond each end: 0.5 stays, 3 is cut to 1 and -7 to -1.
  const double written[3] = {0.5, 3, -7};
  EXPECT_TRUE(node->WriteData(written));
  double read[3] = {};
  EXPECT_TRUE(node->ReadData(read));
  EXPECT_EQ(FBVector3d(read), FBVector3d(0.5, 1, -1)) << "values are bounded by min and max";
  EXPECT_FALSE(node->WriteData(nullptr));

  EXPECT_EQ(node->GetAnimationToRecord(), nullptr);
  const double key[3] = {1, 2, 3};
  EXPECT_TRUE(node->KeyAdd(FBTime(20), key, kFBInterpolationCubic, kFBTangentModeAuto));
  EXPECT_TRUE(node->KeyAdd(FBTime(10), key));
  // The keys arrive as 20, 10, 20 and end as two in order of time. Component 1 at 20 holds 3, the
  // raw value from written, so the bounds of the node do not apply to keys.
  EXPECT_TRUE(node->KeyAdd(FBTime(20), written));  // replaces the key at 20
  const auto keys = node->GetFCurve(1)->GetKeys();
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].time, FBTime(10));
  EXPECT_EQ(keys[1].value, 3.0);
  // The node has three values, so curves 0 to 2 exist and index 3 answers null.
  EXPECT_EQ(node->GetFCurve(3), nullptr);

  FBModelNull actor("Actor");
  FBModelTemplate rootTemplate("Ravlo", "Optical", kFBModelTemplateRoot);
  EXPECT_EQ(device.ModelTemplate.Add(&rootTemplate), 0);
  rootTemplate.Model = &actor;
  // The same actor is now reachable through the root template and through this property, yet the
  // list below holds it once.
  device.ModelBindingRoot = &actor;
  FBArrayTemplate<FBModel*> roots;
  device.ModelBindingRootsList(roots);
  ASSERT_EQ(roots.GetCount(), 1);
  EXPECT_EQ(roots[0], &actor);
  FBFree(roots);
  EXPECT_EQ(roots.GetCount(), 0);

  EXPECT_EQ(host::Access::OutputNodeCount(device), 1);
  FBAnimationNode stranger("s", "Number", 0);
  // A node that the device did not make is refused, so the count falls from 1 to 0 only with the
  // next call, for its own node.
  EXPECT_FALSE(device.AnimationNodeDestroy(&stranger));
  EXPECT_TRUE(device.AnimationNodeDestroy(node));
  EXPECT_EQ(host::Access::OutputNodeCount(device), 0);
}

TEST_F(SceneTest, ALayoutForgetsADeletedDevice) {
  auto* device = new FBDevice("d");
  FBDeviceLayout layout(device);
  EXPECT_EQ(layout.Device, device);
  // Set refuses even null, so the property is emptied only by the deletion below, which keeps the
  // layout from holding a pointer to a device that has gone.
  EXPECT_FALSE(layout.Device.Set(nullptr)) << "a panel keeps its device";
  device->FBDelete();
  EXPECT_EQ(layout.Device, nullptr);
}

}  // namespace
