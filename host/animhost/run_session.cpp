/*
 * Carries out what a user does to one device during a run and prints the outcome of each step.
 * DefineActions offers the same methods to the timeline; they use the pointers that Begin stores,
 * so Begin must come before the first action runs. Operate keeps mInitialised and mStarted up to
 * date and the recording methods keep mRecording. ShutDown reads these three flags to decide what
 * is left to undo.
 */
#include "run_session.h"

#include "fbsdk/fbtemplate.h"
#include "fbsdk/host/access.h"

using namespace ORSDK2015;

namespace animhost::cli {
namespace {

const char* OperationName(kDeviceOperations operation) {
  switch (operation) {
    case kOpInit:
      return "Init";
    case kOpStart:
      return "Start";
    case kOpAutoDetect:
      return "AutoDetect";
    case kOpStop:
      return "Stop";
    case kOpReset:
      return "Reset";
    case kOpDone:
      return "Done";
  }
  return "?";
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

void RunSession::DefineActions(ActionKinds& kinds) {
  using Argument = ActionKinds::Argument;
  // Makes one action per operation. The inner lambda copies op because the parameter is gone by
  // the time the action runs; it also holds this, so the session must outlive the use of kinds.
  const auto operation = [this](kDeviceOperations op) {
    return [this, op](const std::string&) { return Operate(op); };
  };
  kinds.Define("init", Argument::kNone, "", "Init the device", operation(kOpInit));
  kinds.Define("start", Argument::kNone, "", "Start it (blocks while it connects)", operation(kOpStart));
  kinds.Define("stop", Argument::kNone, "", "Stop it", operation(kOpStop));
  kinds.Define("reset", Argument::kNone, "", "Reset it (Stop, then Start)", operation(kOpReset));
  kinds.Define("done", Argument::kNone, "", "Done: shut it down", operation(kOpDone));
  // An empty model stands for a plain "bind", because ActionKinds::Check refuses "bind:" with
  // nothing after the colon.
  kinds.Define("bind", Argument::kOptional, "MODEL",
               "bind MODEL to its root template: the model of that name, else a new null (default: --model, else "
               "the model the root template holds, else \"Mocap\")",
               [this](const std::string& model) { return model.empty() ? BindDefault() : Bind(model); });
  kinds.Define("unbind", Argument::kNone, "", "unbind its root template",
               [this](const std::string&) { return Unbind(); });
  kinds.Define("record", Argument::kNone, "", "record into the current take, the device in record mode",
               [this](const std::string&) { return StartRecording(); });
  kinds.Define("record-stop", Argument::kNone, "", "stop recording",
               [this](const std::string&) { return StopRecording(); });
}

void RunSession::Begin(Host& host, FBDevice& device, Console& console, std::string defaultModel,
                       bool defaultModelGiven) {
  mHost = &host;
  mDevice = &device;
  mConsole = &console;
  mDefaultModel = std::move(defaultModel);
  mDefaultModelGiven = defaultModelGiven;
}

bool RunSession::Operate(kDeviceOperations operation) {
  const bool succeeded = mHost->DeviceOperation(*mDevice, operation);
  mConsole->Line(std::string(OperationName(operation)) + (succeeded ? " succeeded" : " failed"));
  switch (operation) {
    case kOpInit:
      // A later Init that fails does not cancel an earlier success, so ShutDown still sends the
      // Done that is owed.
      mInitialised = mInitialised || succeeded;
      break;
    case kOpStart:
    case kOpReset:
      // Reset ends in a Start, so its result replaces the old state: after a failed Reset the
      // device counts as not started and ShutDown sends it no Stop.
      mStarted = succeeded;
      break;
    case kOpStop:
      // Cleared even when Stop failed, so ShutDown does not try a second time; Done below treats
      // both flags the same way.
      mStarted = false;
      break;
    case kOpDone:
      mInitialised = mStarted = false;
      break;
    case kOpAutoDetect:
      break;
  }
  return succeeded;
}

// Null when the device offers no template, which callers have to test for.
FBModelTemplate* RunSession::RootTemplate() const {
  return mDevice->ModelTemplate.GetCount() > 0 ? mDevice->ModelTemplate[0] : nullptr;
}

bool RunSession::Bind(const std::string& modelName) {
  FBModelTemplate* root = RootTemplate();
  if (!root) {
    mConsole->Line("bind failed: the device offers no model template (is it initialised?)");
    return false;
  }
  FBModel* model = nullptr;
  bool made = false;
  {
    // One lock covers both the search and the creation, so the scene cannot change between them
    // under the same lock. The block ends before BindModel, which therefore runs without it.
    auto lock = mHost->LockScene();
    model = host::Access::FindModel(mHost->GetRuntime().GetScene(), modelName.c_str());
    if (!model) {
      model = new FBModelNull(modelName.c_str());
      model->Show = true;
      made = true;
    }
  }
  return BindModel(*root, *model, made);
}

bool RunSession::BindDefault() {
  FBModelTemplate* root = RootTemplate();
  FBModel* held = root ? root->Model.Get() : nullptr;
  // A name given by the user beats the model held by the template, and that one beats the default
  // name. Without a template held is null as well, so Bind gets the call and reports the problem.
  if (mDefaultModelGiven || !held) return Bind(mDefaultModel);
  return BindModel(*root, *held, false);
}

bool RunSession::BindModel(FBModelTemplate& root, FBModel& model, bool made) {
  // Both names are copied before the bind, so the message shows them as they were when it was
  // asked for.
  const std::string templateName = root.LongName.Get().AsStdString();
  const std::string modelName = model.LongName.Get().AsStdString();
  if (const auto bound = mHost->Bind(*mDevice, root, &model); !bound) {
    mConsole->Line("bind failed: " + bound.message());
    return false;
  }
  mConsole->Line("bound " + std::string(made ? "new null " : "model ") + Quoted(modelName) + " to template " +
                 Quoted(templateName));
  return true;
}

bool RunSession::Unbind() {
  FBModelTemplate* root = RootTemplate();
  if (!root) {
    mConsole->Line("unbind failed: the device offers no model template");
    return false;
  }
  // Unbinding is the same host call as binding, with null for the model.
  if (const auto unbound = mHost->Bind(*mDevice, *root, nullptr); !unbound) {
    mConsole->Line("unbind failed: " + unbound.message());
    return false;
  }
  mConsole->Line("unbound template " + Quoted(root->LongName.Get().AsStdString()));
  return true;
}

bool RunSession::StartRecording() {
  if (mRecording) {
    mConsole->Line("record failed: already recording");
    return false;
  }
  // The device enters record mode before the host starts to record and play, so it is already in
  // that mode when playback begins.
  mDevice->RecordMode = true;
  mHost->Record();
  mHost->Play();
  // StopRecording clears mRecording but leaves mRecorded set, so WasRecorded still answers true
  // after the recording has ended.
  mRecording = mRecorded = true;
  mConsole->Line("recording into take " + Quoted(mHost->GetRuntime().GetCurrentTake()->Name.Get().AsStdString()));
  return true;
}

bool RunSession::StopRecording() {
  if (!mRecording) {
    mConsole->Line("record-stop failed: not recording");
    return false;
  }
  mHost->Stop();
  mRecording = false;
  // The keys are counted after the host has stopped, not while the recording goes on.
  mConsole->Line("recording stopped: " + std::to_string(CountTakeKeys(*mHost->GetRuntime().GetCurrentTake())) +
                 " keys");
  return true;
}

// Falls back to the device's binding root both when there is no template and when the template
// holds no model; the result can still be null.
FBModel* RunSession::GetBindingRoot() const {
  FBModelTemplate* root = RootTemplate();
  FBModel* model = root ? root->Model.Get() : nullptr;
  return model ? model : mDevice->ModelBindingRoot.Get();
}

// The order matters: the recording ends while the device still runs, then the device stops, then
// the host's loops, and Done comes last. Only Stop and Done count as failures, so the answer is 0,
// 1 or 2. Operate clears the flags as it goes, so a second call sends neither operation again.
int RunSession::ShutDown() {
  int failed = 0;
  if (mRecording) StopRecording();
  if (mStarted && !Operate(kOpStop)) ++failed;
  mHost->StopLoops();
  if (mInitialised && !Operate(kOpDone)) ++failed;
  return failed;
}

}  // namespace animhost::cli
