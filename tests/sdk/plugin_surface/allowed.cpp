// Everything a device plug-in calls on the host, compiled against the
// plug-in headers alone: the build breaks if the SDK stops offering one of
// them. Nothing here runs.
#include <fbsdk/fbsdk.h>

using namespace ORSDK2015;

namespace {

// Passed by name to FBObject_Register, so its signature has to match the callback type the SDK
// declares.
HIObject Creator(HIObject, const char*, void*) { return nullptr; }

void Registration() {
  static FBLibrary library;
  FBObject_Register("Boxes/Devices", "Entry", "Description", Creator, true, "Icon.tif");
  // The post-increment takes the current value as the id and moves the shared counter on, so the
  // counter must be a writable integer, not just readable.
  const int typeId = FBPlug::mGlobalTypeInfo++;
  (void)typeId;
  auto* device = new FBDevice("device");
  device->mAllocated = true;
  device->mRegisteredClassName = "Class";
  if (!device->FBCreate()) delete device;
  (void)FBGetFBObject(device->GetHIObject(), false);
  (void)device->Is(FBBox::TypeInfo);
  device->FBDelete();
}

// Plain assignments to the properties check that each one accepts the type a plug-in stores in it:
// bool, text, FBTime or a model pointer.
void DeviceState(FBDevice& device, FBModel& model, FBModelTemplate& root) {
  device.Online = true;
  device.Status = "Initialized";
  device.Information = "Started";
  device.HardwareVersionInfo = "Plugin";
  FBTime period;
  // One sample at 120 Hz, about 8.33 ms, given in seconds.
  period.SetSecondDouble(1.0 / 120.0);
  device.SamplingPeriod = period;
  device.ModelBindingRoot = &model;
  (void)device.RecordMode.Get();
  (void)device.Recording.Get();
  // The index returned by Add is what RemoveAt takes, so the two must agree on its type.
  const int index = device.ModelTemplate.Add(&root);
  device.ModelTemplate.RemoveAt(index);
  (void)device.GetObjectStatus(kFBStatusCreating);
  (void)device.DeviceOperation(kOpStart);
  device.AckOneSampleReceived();
  // The array is filled by the device and then handed to FBFree, so both calls have to accept this
  // same array type.
  FBArrayTemplate<FBModel*> roots;
  device.ModelBindingRootsList(roots);
  FBFree(roots);
}

// Builds a root with one child, binds an animation node to the child, and takes it all apart in
// reverse.
void Templates(FBDevice& device, FBModel& model) {
  auto* root = new FBModelTemplate("Ravlo", "Optical", kFBModelTemplateRoot);
  auto* child = new FBModelTemplate("Bob", "RootNode", kFBModelTemplateNull);
  root->Children.Add(child);
  (void)root->Children.Find(child);
  root->LongName = "Model";
  child->Model = &model;
  FBAnimationNode* node =
      device.AnimationNodeOutCreate(0, "Bob:Hips_Translation", "Lcl Translation", true, nullptr, nullptr, false);
  node->SetBufferType(false);
  child->Bindings.Add(node);
  // The binding goes before the node is destroyed further down, so the template is not left
  // pointing at a dead node.
  child->Bindings.RemoveAll();
  double value[3] = {1, 2, 3};
  node->WriteData(value, nullptr);
  node->ReadData(value);
  // There may be no separate node to record to; the key then goes to the node itself, which is why
  // both must have the same type.
  FBAnimationNode* target = node->GetAnimationToRecord();
  (target ? target : node)->KeyAdd(FBTime(), value, kFBInterpolationCubic, kFBTangentModeAuto);
  device.AnimationNodeDestroy(node);
  child->FBDelete();
  root->FBDelete();
}

// The marker hangs under the subject and the subject under the parent, while the bone stays
// unattached.
void Models(FBModel& parent) {
  auto* subject = new FBModelNull("Bob:RootNode");
  auto* marker = new FBModelMarker("Bob:LFHD");
  auto* bone = new FBModelSkeleton("Bob:Hips");
  subject->Show = true;
  marker->Color = FBColor(0.3, 0.9, 1.0);
  marker->Look = 1;
  parent.Children.Add(subject);
  subject->Children.Add(marker);
  (void)parent.Children.GetCount();
  (void)parent.Children[0]->LongName.Get();
  (void)FBFindModelByLabelName("Bob:RootNode");
  FBSystem system;
  FBScene* scene = system.Scene;
  // The namespace is deleted only if there is a scene and the scene knows the name; the order of
  // the tests keeps a null scene from being used.
  if (scene && scene->NamespaceExist("Bob")) scene->NamespaceDelete("Bob");
  // Detaches the marker from the subject before either one is deleted.
  subject->Children.RemoveAll();
  bone->FBDelete();
  marker->FBDelete();
  subject->FBDelete();
}

void TimeAndTransport() {
  FBSystem system;
  FBPlayerControl player;
  const FBTime now = system.SystemTime;
  (void)now;
  (void)player.IsRecording.Get();
  (void)player.IsPlaying.Get();
  // The take can be null, so everything that touches it stays inside this condition.
  if (FBTake* take = system.CurrentTake) {
    if (take->GetCurrentLayer() != 0) take->SetCurrentLayer(0);
    take->ReferenceTimeSpan = FBTimeSpan(FBTime(0), FBTime(10));
    take->LocalTimeSpan = FBTimeSpan(FBTime(0), FBTime(10));
  }
  FBReferenceTime reference;
  // This index identifies the new time reference in both SetTime and Remove, so the entry must be
  // removed last.
  const int index = reference.Add("RavloOpticalTimecode");
  FBTimeCode timecode(FBTimeCode::PAL_25);
  reference.SetTime(index, timecode.GetTime(), now);
  reference.Remove(index);
  FBVector3d rotation;
  // The result comes back through the first argument. (0, 0, 0, 1) is the identity quaternion with
  // w last, meaning no rotation.
  FBQuaternionToRotation(rotation, FBVector4d(0, 0, 0, 1));
}

// The fields inside "Bones" are written as text, double, integer and read back in that same order,
// since those calls carry no field names.
void Files(FBFbxObject& record) {
  record.FieldWriteC("NetworkAddress", "localhost");
  record.FieldWriteBegin("Bones");
  record.FieldWriteC("Bob:Hips");
  record.FieldWriteD(1.0);
  record.FieldWriteI(1);
  record.FieldWriteEnd();
  (void)record.FieldReadC("NetworkAddress");
  if (record.FieldReadBegin("Bones")) {
    (void)record.FieldReadGetCount();
    (void)record.FieldReadC();
    (void)record.FieldReadD();
    (void)record.FieldReadI();
    // Closes the block only when FieldReadBegin has opened it.
    record.FieldReadEnd();
  }
  FBConfigFile config("@RavloOpticalDevice.txt", false, false);
  // The inner Get runs first, with "801" as its default, and Set stores the result, so the return
  // type of one must suit the parameter of the other.
  config.Set("DataStream", "HostPort", config.Get("DataStream", "HostPort", "801"), nullptr);
  FBProgress progress;
  progress.Caption = "Ravlo Stream Device";
  progress.Text = "Connecting to device";
}

void Panel(FBDeviceLayout& layout) {
  // Compiles only if the layout's Device property converts to a plain FBDevice pointer.
  FBDevice* device = layout.Device;
  (void)device;
  FBSystem system;
  (void)system.OnUIIdle.GetCount();
}

}  // namespace

// Keeps the functions above from being dropped as unused.
void (*const kPluginSurface[])() = {
    Registration,
    TimeAndTransport,
    [] {
      // The table holds functions without parameters, so those that need objects are called from a
      // lambda that captures nothing and therefore converts to such a pointer.
      FBDevice device("d");
      FBModelNull model("m");
      FBModelTemplate root("r", "r", kFBModelTemplateRoot);
      DeviceState(device, model, root);
      Templates(device, model);
      Models(model);
      FBFbxObject record;
      Files(record);
      // The layout receives the device's address; the device is declared earlier and so is
      // destroyed after it.
      FBDeviceLayout layout(&device);
      Panel(layout);
    },
};
