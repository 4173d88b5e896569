// The host's part of a device's scene-file record: which models its templates
// were bound to, written by the device base, read back, and restored into a
// tree that the device built again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fbsdk/host/template_bindings.h"
#include "sdk_test_support.h"

using namespace ORSDK2015;

namespace {

using TemplateBindings = sdk_test::HostTest;

// The child goes to the end of its parent's list, so the order of the calls decides the order of
// siblings, which is what Tree varies.
FBModelTemplate* AddChild(FBModelTemplate& parent, const char* prefix, const char* name, FBModelTemplateStyle style) {
  auto* child = new FBModelTemplate(prefix, name, style);
  parent.Children.Add(child);
  return child;
}

// A device's tree as the optical device makes it: a subject with a bone chain
// and a marker named like its first bone, and a second subject.
struct Tree {
  // Both orders build the same templates, but siblings change places: Bob before Zed and marker
  // before hips, or the reverse. The marker and the hips share prefix and name, so only their
  // style tells them apart. Zed has to exist in either branch before its own child is added at the
  // end.
  explicit Tree(FBDevice& device, bool otherOrder) {
    root = new FBModelTemplate("Ravlo", "Optical", kFBModelTemplateRoot);
    device.ModelTemplate.Add(root);
    if (otherOrder) zed = AddChild(*root, "Zed", "RootNode", kFBModelTemplateNull);
    bob = AddChild(*root, "Bob", "RootNode", kFBModelTemplateNull);
    if (!otherOrder) {
      marker = AddChild(*bob, "Bob", "Bob:Hips", kFBModelTemplateMarker);
      zed = AddChild(*root, "Zed", "RootNode", kFBModelTemplateNull);
    }
    hips = AddChild(*bob, "Bob", "Bob:Hips", kFBModelTemplateSkeleton);
    spine = AddChild(*hips, "Bob", "Bob:Spine", kFBModelTemplateSkeleton);
    if (otherOrder) marker = AddChild(*bob, "Bob", "Bob:Hips", kFBModelTemplateMarker);
    AddChild(*zed, "Zed", "Zed:LFHD", kFBModelTemplateMarker);
  }
  FBModelTemplate *root, *bob, *marker, *hips, *spine, *zed;
};

// Puts each entry on one line as parent, style, prefix, name and model, so that a failed
// comparison is readable. For example, "1 5 Bob|Bob:Hips -> " is a child of entry 1 with style 5
// and no model.
std::vector<std::string> Texts(const host::StoredTemplateBindings& bindings) {
  std::vector<std::string> texts;
  for (const host::StoredTemplate& stored : bindings) {
    texts.push_back(std::to_string(stored.parent) + " " + std::to_string(stored.style) + " " + stored.prefix + "|" +
                    stored.name + " -> " + stored.model);
  }
  return texts;
}

TEST_F(TemplateBindings, StoredBindingsComeBackIntoATreeBuiltAgainInAnotherOrder) {
  FBDevice saved("Saved");
  Tree before(saved, false);
  auto* actor = new FBModelNull("Actor");
  auto* subject = new FBModelNull("Bob:RootNode");
  auto* spine = new FBModelSkeleton("Bob:Spine");
  auto* marker = new FBModelMarker("Bob:Hips");
  // The hips and the second subject stay unbound on purpose: the first still has a bound template
  // below it, the second has none.
  before.root->Model = actor;
  before.bob->Model = subject;
  before.spine->Model = spine;
  before.marker->Model = marker;

  FBFbxObject record;
  // Stands for a value the device wrote itself; storing the bindings must add a field after it and
  // leave it as it is.
  record.FieldWriteC("DeviceField", "first");
  ASSERT_TRUE(saved.FbxStore(&record, kFbxObjectStoreData));
  // Parents first, siblings by name, prefix and style; the unbound hips only
  // lead to the spine, the unbound second subject is left out, and the root is
  // found by its index alone.
  host::StoredTemplateBindings stored;
  ASSERT_TRUE(host::ReadTemplateBindings(record, stored));
  // A parent number is the position of an earlier entry in this list. The spine's 3 points to the
  // hips entry, which is stored without a model only so that the spine can be reached through it.
  EXPECT_EQ(Texts(stored), (std::vector<std::string>{"-1 3 | -> Actor", "0 1 Bob|RootNode -> Bob:RootNode",
                                                     "1 2 Bob|Bob:Hips -> Bob:Hips", "1 5 Bob|Bob:Hips -> ",
                                                     "3 5 Bob|Bob:Spine -> Bob:Spine"}));
  ASSERT_EQ(host::Access::Record(record).fields.size(), 2u);
  EXPECT_EQ(host::Access::Record(record).fields[0].name, "DeviceField");

  FBDevice reopened("Reopened");
  // The record arrives before the device has any templates, so the bindings have to wait in the
  // device until the tree is built and they are taken out.
  ASSERT_TRUE(reopened.FbxRetrieve(&record, kFbxObjectStoreData));
  Tree after(reopened, true);
  after.root->LongName = "Actor";  // a device may name its root anew
  const host::PendingTemplateBindings pending = host::Access::TakeStoredTemplateBindings(reopened);
  EXPECT_TRUE(pending.problem.empty());
  // Counted before the restore, so that the later comparison shows existing models were found and
  // none were created.
  const std::size_t models = host::Access::Models(runtime->GetScene()).size();
  const host::TemplateBindingRestore restore =
      host::RestoreTemplateBindings(reopened, pending.bindings, runtime->GetScene());
  // The root, Bob, the marker and the spine. The hips entry names no model, so it counts neither
  // as restored nor as skipped.
  EXPECT_EQ(restore.restored, 4);
  EXPECT_TRUE(restore.skipped.empty());
  EXPECT_EQ(after.root->Model.Get(), actor);
  EXPECT_EQ(after.bob->Model.Get(), subject);
  EXPECT_EQ(after.marker->Model.Get(), marker);
  EXPECT_EQ(after.hips->Model.Get(), nullptr);
  EXPECT_EQ(after.spine->Model.Get(), spine);
  EXPECT_EQ(after.zed->Model.Get(), nullptr);
  EXPECT_EQ(host::Access::Models(runtime->GetScene()).size(), models);
  EXPECT_TRUE(host::Access::TakeStoredTemplateBindings(reopened).bindings.empty()) << "restored once";

  // The same bindings store the same values, whatever the order of the tree.
  FBFbxObject again;
  // The pending bindings were taken above, so these values come from the restored tree. This
  // device writes no field of its own, which puts the bindings at index 0 here but at index 1 in
  // the first record.
  ASSERT_TRUE(reopened.FbxStore(&again, kFbxObjectStoreData));
  EXPECT_EQ(host::Access::Record(again).fields[0].values, host::Access::Record(record).fields[1].values);
}

TEST_F(TemplateBindings, WhatIsNotRestoredIsSkippedWithItsReasonAndNoModelIsMade) {
  FBDevice device("Device");
  Tree tree(device, false);
  // Creating a model is enough to enter it in the scene, where the restore looks it up by name;
  // the pointer is not needed.
  new FBModelNull("Bob:RootNode");
  // A negative parent selects a root template as -1 minus its index: -1 is the first root, and -3
  // is root 2, which this single tree lacks. The first entry names no model, so it gives neither a
  // restored binding nor a message.
  const host::StoredTemplateBindings stored = {
      {-1, 3, "", "", ""},
      {0, 1, "Bob", "RootNode", "Bob:RootNode"},
      {1, 5, "Bob", "Bob:Neck", "Bob:Neck"},      // no such template
      {0, 1, "Eve", "RootNode", "Eve:RootNode"},  // nor this one
      {3, 2, "Eve", "Eve:LFHD", "Eve:LFHD"},      // below a template that is not there
      {1, 2, "Bob", "Bob:Hips", "Bob:Gone"},      // no such model
      {-3, 3, "", "", "Other"},                   // no third tree
  };
  const std::size_t models = host::Access::Models(runtime->GetScene()).size();
  const host::TemplateBindingRestore restore = host::RestoreTemplateBindings(device, stored, runtime->GetScene());
  EXPECT_EQ(restore.restored, 1);
  // Reasons come in the order of the entries, and a failed entry does not stop the ones after it.
  // The entry below Eve fails as well, because its parent was not found.
  EXPECT_EQ(restore.skipped,
            (std::vector<std::string>{"template \"Bob:Neck\" (prefix \"Bob\") is not in the device's template trees",
                                      "template \"RootNode\" (prefix \"Eve\") is not in the device's template trees",
                                      "template \"Eve:LFHD\" (prefix \"Eve\") is not in the device's template trees",
                                      "template \"Bob:Hips\" (prefix \"Bob\"): the scene has no model \"Bob:Gone\"",
                                      "root template 2 is not in the device's template trees"}));
  EXPECT_EQ(tree.bob->Model.Get()->LongName.Get(), "Bob:RootNode");
  EXPECT_EQ(tree.marker->Model.Get(), nullptr);
  EXPECT_EQ(host::Access::Models(runtime->GetScene()).size(), models);
}

// Each case is read twice, once by ReadTemplateBindings and once through a device, and both must
// keep the same entries and report the same problem.
TEST_F(TemplateBindings, ADamagedFieldKeepsTheEntriesBeforeTheDamage) {
  using Values = std::vector<host::FbxValue>;
  // One whole entry is five values in a fixed order: parent, style, prefix, name and model.
  const Values good = {kLongLong{-1}, kLongLong{3}, std::string(), std::string(), std::string("Actor")};
  // Copies the good entry before appending, so the cases do not affect each other.
  const auto with = [&good](Values more) {
    Values values = good;
    values.insert(values.end(), more.begin(), more.end());
    return values;
  };
  struct Case {
    Values values;
    std::size_t kept;
    std::string message;  // "" when the field reads whole
  };
  // Entries and values both count from 0, so entry 1 covers values 1 * 5 = 5 to 9. A parent of 1
  // there would be the entry itself, which is not earlier, and a style of 1 << 40 is refused
  // because it does not fit an int.
  const std::string entry1 = "TemplateBindings entry 1 (values 5 to 9): ";
  const Case cases[] = {
      {good, 1, ""},
      {{}, 0, ""},
      {with({std::string("0"), kLongLong{1}, std::string("B"), std::string("R"), std::string("M")}), 1,
       entry1 + "its parent is not an integer"},
      {with({kLongLong{1}, kLongLong{1}, std::string("B"), std::string("R"), std::string("M")}), 1,
       entry1 + "its parent is not an earlier entry"},
      {with({kLongLong{0}, 1.5, std::string("B"), std::string("R"), std::string("M")}), 1,
       entry1 + "its style is not an integer"},
      {with({kLongLong{0}, kLongLong{1} << 40, std::string("B"), std::string("R"), std::string("M")}), 1,
       entry1 + "its style is not an integer"},
      {with({kLongLong{0}, kLongLong{1}, std::string("B"), kLongLong{7}, std::string("M")}), 1,
       entry1 + "its prefix, name and model are not all texts"},
      {with({kLongLong{0}, kLongLong{1}}), 1, "TemplateBindings: 7 values are not whole entries of 5; the last 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    FBFbxObject record;
    // Adds the field directly, since the bindings writer takes typed entries and could not produce
    // wrong kinds or a partial entry.
    host::Access::Record(record).fields.push_back(host::FbxField{"TemplateBindings", c.values});
    host::StoredTemplateBindings read;
    const host::Status status = host::ReadTemplateBindings(record, read);
    EXPECT_EQ(read.size(), c.kept);
    // This is the check that counts for the whole fields, because an empty expected message is a
    // prefix of any text.
    EXPECT_EQ(status.ok(), c.message.empty());
    EXPECT_EQ(status.message().rfind(c.message, 0), 0u) << status.message();

    FBDevice device("Device");
    // Retrieving succeeds even when the field is damaged; the problem is handed over together with
    // the bindings that could be read.
    ASSERT_TRUE(device.FbxRetrieve(&record, kFbxObjectStoreData));
    const host::PendingTemplateBindings pending = host::Access::TakeStoredTemplateBindings(device);
    EXPECT_EQ(pending.bindings.size(), c.kept);
    EXPECT_EQ(pending.problem, status.message());
  }
}

TEST_F(TemplateBindings, OnlyTheDataPhaseCarriesThemAndBindingsNotRestoredAreStoredAsRead) {
  FBDevice device("Device");
  FBFbxObject record;
  host::WriteTemplateBindings({{-1, 3, "", "", "Actor"}}, record);
  // In the begin and end phases the field is ignored on reading, although the record has it, and
  // nothing is written on storing.
  for (const kFbxObjectStore phase : {kFbxObjectStoreBegin, kFbxObjectStoreEnd}) {
    ASSERT_TRUE(device.FbxRetrieve(&record, phase));
    FBFbxObject stored;
    ASSERT_TRUE(device.FbxStore(&stored, phase));
    EXPECT_TRUE(host::Access::Record(stored).fields.empty());
  }
  EXPECT_TRUE(host::Access::TakeStoredTemplateBindings(device).bindings.empty());

  // Read and saved again before the device built its tree: nothing is lost.
  ASSERT_TRUE(device.FbxRetrieve(&record, kFbxObjectStoreData));
  FBFbxObject again;
  // The device has no templates yet, so the values can come only from the bindings still pending
  // from the retrieve.
  ASSERT_TRUE(device.FbxStore(&again, kFbxObjectStoreData));
  EXPECT_EQ(host::Access::Record(again).fields[0].values, host::Access::Record(record).fields[0].values);
}

}  // namespace
