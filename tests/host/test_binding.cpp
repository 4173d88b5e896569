// Binding a model to a device's template: a device that refuses, or throws,
// leaves the template with the model it had.
#include "host_test_support.h"

namespace host_test {
namespace {

using Binding = HostFixture;

TEST_F(Binding, ARefusedOrFailedBindingIsRolledBack) {
  struct Case {
    const char* what;
    bool refuse;            // the device answers false
    const char* throwFrom;  // or throws from this notification
    bool bindFirst;         // the template holds a model before
    bool unbind;            // the change asked for: unbind, else bind a new model
    std::string message;
  } cases[] = {
      {"refused first binding", true, "", false, false,
       "device \"d\" refused the binding of template \"HostTest:Root\"; template \"HostTest:Root\" keeps the model "
       "it had"},
      {"refused binding of another model", true, "", true, false, "refused the binding"},
      {"refused unbinding", true, "", true, true, "device \"d\" refused the unbinding"},
      {"binding that throws", false, "ModelTemplateBindNotify", true, false,
       Described("d") +
           ": ModelTemplateBindNotify threw: ModelTemplateBindNotify failed on purpose; template \"HostTest:Root\" "
           "keeps the model it had"},
      {"unbinding that throws", false, "ModelTemplateUnBindNotify", true, true,
       Described("d") + ": ModelTemplateUnBindNotify threw"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    theHost.reset();
    animhost::Host& host = TheHost();
    FBDevice& device = MakeDevice("d", 2);
    FBModelTemplate& root = *device.ModelTemplate[0];
    FBModel* before = c.bindFirst ? &BindRoot(device, "Before") : nullptr;
    const int binds = Read<int>(device, "BindCount");
    Write(device, "RefuseBinding", c.refuse);
    WriteString(device, "ThrowFrom", c.throwFrom);

    FBModel* asked = nullptr;
    if (!c.unbind) {
      auto lock = host.LockScene();
      asked = new FBModelNull("Asked");
    }
    const host::Status bound = host.Bind(device, root, asked);
    EXPECT_FALSE(bound);
    EXPECT_NE(bound.message().find(c.message), std::string::npos) << bound.message();
    EXPECT_EQ(root.Model.Get(), before) << "the template keeps its model";
    EXPECT_EQ(Read<int>(device, "BindCount"), binds) << "the device made nothing";
    if (asked) {
      EXPECT_EQ(asked->Children.GetCount(), 0);
    }
    EXPECT_EQ(host.GetPluginFaultCount(device), c.throwFrom[0] ? 1 : 0);

    // The device takes the next binding it accepts.
    Write(device, "RefuseBinding", false);
    WriteString(device, "ThrowFrom", "");
    FBModel& accepted = BindRoot(device, "Accepted");
    EXPECT_EQ(root.Model.Get(), &accepted);
    EXPECT_EQ(accepted.Children.GetCount(), 2);
  }
}

TEST_F(Binding, ARefusalAfterThePreviousModelWasDeletedLeavesNoModel) {
  animhost::Host& host = TheHost();
  FBDevice& device = MakeDevice("d", 1);
  FBModelTemplate& root = *device.ModelTemplate[0];
  host.DeleteModel(BindRoot(device, "Gone"));
  EXPECT_EQ(root.Model.Get(), nullptr);
  Write(device, "RefuseBinding", true);
  FBModelNull asked("Asked");
  EXPECT_FALSE(host.Bind(device, root, &asked));
  EXPECT_EQ(root.Model.Get(), nullptr);
}

}  // namespace
}  // namespace host_test
