#pragma once
// The device's panel during animhost run: the --ui actions on it, showing it
// once an action of the run made that possible, and drawing it in the
// terminal (--panel) after each UI action and at the end. User-interface
// thread.
#include <string>
#include <vector>

#include "animhost/host.h"
#include "console.h"
#include "fbsdk/fbdevice.h"
#include "timeline.h"

namespace CLI {
class App;
}

namespace animhost::cli {

// Adds --ui TIME:VERB:REGION[=VALUE] to the command: repeatable, each value
// checked as a UI action (animhost/ui_action.h) while the command line is
// parsed.
void AddUIOption(CLI::App& app, std::vector<std::string>& texts);

class PanelSession {
 public:
  // The UI verbs click, type, select and tab, as timeline kinds whose
  // argument is REGION[=VALUE]. They act on the device given to Begin.
  void DefineActions(ActionKinds& kinds);
  // wanted: the run shows the panel (it has UI actions or draws it); draw:
  // the run draws it.
  void Begin(Host& host, ORSDK2015::FBDevice& device, Console& console, bool wanted, bool draw);
  // The timeline is about to run the entry: first shows the panel, when it
  // is wanted, not shown yet and the entry before made that possible.
  void BeforeEntry(const TimedEntry& entry);
  // The entries due have run: the same for the last of them.
  void AfterEntries();
  // The drawing at the end. False, saying why, when the run was to draw the
  // panel and could never show it.
  bool Finish();

 private:
  void ShowIfWanted();
  bool Apply();
  void Draw(const std::string& heading);

  Host* mHost = nullptr;
  ORSDK2015::FBDevice* mDevice = nullptr;
  Console* mConsole = nullptr;
  bool mWanted = false;
  bool mDraw = false;
  bool mShown = false;
  bool mLegendShown = false;
  bool mEntryRan = false;    // mEntry has run
  TimedEntry mEntry;         // the entry running, or the last one that ran
  std::string mLastFailure;  // why the panel could not be shown, the last time it was tried
};

}  // namespace animhost::cli
