#pragma once
// The device of one animhost run and what a user does to it: its operations,
// binding a model to its root template, recording, and shutting it down at
// the end. Each is also an action of the --at timeline. User-interface thread.
#include <string>

#include "animhost/host.h"
#include "console.h"
#include "fbsdk/fbdevice.h"
#include "fbsdk/fbmodel.h"
#include "timeline.h"

namespace animhost::cli {

class RunSession {
 public:
  // The device actions: init, start, stop, reset, done, bind[:MODEL],
  // unbind, record, record-stop. They act on the device given to Begin.
  void DefineActions(ActionKinds& kinds);
  // From now on the actions drive the device. Bind without a model binds
  // defaultModel when the user named it, else the model the root template
  // holds (so that a reopened scene's device binds its own model again), else
  // defaultModel.
  void Begin(Host& host, ORSDK2015::FBDevice& device, Console& console, std::string defaultModel,
             bool defaultModelGiven);

  bool Operate(ORSDK2015::kDeviceOperations operation);
  // Binds the model of that name, or a new null of that name when the scene
  // has none, to the device's root template (the first of its ModelTemplate).
  bool Bind(const std::string& modelName);
  bool BindDefault();
  bool Unbind();
  bool StartRecording();
  bool StopRecording();
  bool IsRecording() const { return mRecording; }
  // The model bound to the root template, else the device's binding root.
  ORSDK2015::FBModel* GetBindingRoot() const;
  // Ends a recording, stops the device if it was started and shuts it down
  // if it was initialised, as closing the host would; answers how many of
  // those operations failed.
  int ShutDown();
  bool WasRecorded() const { return mRecorded; }

 private:
  ORSDK2015::FBModelTemplate* RootTemplate() const;
  bool BindModel(ORSDK2015::FBModelTemplate& root, ORSDK2015::FBModel& model, bool made);

  Host* mHost = nullptr;
  ORSDK2015::FBDevice* mDevice = nullptr;
  Console* mConsole = nullptr;
  std::string mDefaultModel;
  bool mDefaultModelGiven = false;
  bool mInitialised = false;  // Init succeeded and no Done since
  bool mStarted = false;      // Start or Reset succeeded and no Stop or Done since
  bool mRecording = false;
  bool mRecorded = false;
};

}  // namespace animhost::cli
