/*
 * Plays a user's actions on the device's panel during a timed run and reports them on the console.
 * Begin must come before an action runs, because the actions that DefineActions registers work
 * through the pointers it stores. Between entries the session tries to show the panel; Apply
 * carries out one UI action and redraws. Finish makes the last drawing and turns a panel that was
 * to be drawn but never appeared into a failure.
 */
#include "panel_session.h"

#include <CLI/CLI.hpp>

#include "animhost/panel_drawing.h"
#include "animhost/ui_action.h"

using namespace ORSDK2015;

namespace animhost::cli {
namespace {

struct VerbHelp {
  const char* verb;
  const char* argument;
  const char* help;
};
constexpr VerbHelp kVerbs[] = {
    {"click", "REGION", "click the button in REGION (a check box flips)"},
    {"type", "REGION=TEXT", "type TEXT into the edit in REGION and commit it (TEXT may be empty)"},
    {"select", "REGION=ITEM", "pick the list item of that text, else of that number"},
    {"tab", "REGION=TAB", "pick the tab of that text, else of that number"},
};

}  // namespace

void AddUIOption(CLI::App& app, std::vector<std::string>& texts) {
  // Each --ui takes exactly one value, and TakeAll gathers the values of repeated options into
  // texts.
  app.add_option("--ui", texts, "a user's action on the device's panel at a time of the run (repeatable; see below)")
      ->type_name("TIME:VERB:REGION[=VALUE]")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
      ->check(CLI::Validator(
          [](std::string& text) {
            // The parsed action is thrown away, since only the verdict matters here: an empty
            // string tells CLI11 that the value is valid, any other text is the error it shows.
            UIAction action;
            const host::Status parsed = ParseUIAction(text, action);
            return parsed ? std::string() : parsed.message();
          },
          "", "ui action"));
}

void PanelSession::DefineActions(ActionKinds& kinds) {
  for (const VerbHelp& verb : kVerbs) {
    // The argument is ignored because Apply parses the whole text of the entry that BeforeEntry
    // stored. The captured this means that the session must outlive the use of kinds.
    kinds.Define(verb.verb, ActionKinds::Argument::kRequired, verb.argument, verb.help,
                 [this](const std::string&) { return Apply(); });
  }
}

void PanelSession::Begin(Host& host, FBDevice& device, Console& console, bool wanted, bool draw) {
  mHost = &host;
  mDevice = &device;
  mConsole = &console;
  // Drawing needs a panel that is shown, so draw implies wanted.
  mWanted = wanted || draw;
  mDraw = draw;
}

void PanelSession::BeforeEntry(const TimedEntry& entry) {
  // This runs before mEntry is replaced, so the console line names the entry that made the panel
  // possible and not the one about to run. On the first entry it does nothing, as mEntryRan is
  // still false.
  ShowIfWanted();
  mEntry = entry;
  mEntryRan = true;
}

void PanelSession::AfterEntries() { ShowIfWanted(); }

void PanelSession::ShowIfWanted() {
  // After a success this returns at once; after a failure it tries again around the next entries,
  // and mLastFailure keeps the latest reason.
  if (!mWanted || mShown || !mEntryRan) return;
  FBDeviceLayout* panel = nullptr;
  if (const host::Status shown = mHost->ShowPanel(*mDevice, panel); !shown) {
    mLastFailure = shown.message();
    return;
  }
  mShown = true;
  mHost->NotifyUIIdle();
  mConsole->Line("panel shown after " + mEntry.text);
  Draw("panel");
}

// The UI action of the entry running, which the option's check has parsed before.
bool PanelSession::Apply() {
  UIAction action;
  if (const host::Status parsed = ParseUIAction(mEntry.text, action); !parsed) {
    mConsole->Line(parsed.message());
    return false;
  }
  // The panel as the user sees it when the action comes: refreshed on idle,
  // also when late actions run back to back.
  mHost->NotifyUIIdle();
  const host::Status applied = ApplyUIAction(*mHost, *mDevice, action);
  if (!applied) {
    // If the panel never appeared, the reason for that is added in parentheses, since it probably
    // explains why the action could not be applied.
    const bool neverShown = !mShown && !mLastFailure.empty();
    mConsole->Line(applied.message() + (neverShown ? " (" + mLastFailure + ")" : ""));
    return false;
  }
  mHost->NotifyUIIdle();
  const std::string text = FormatUIAction(action);
  mConsole->Line("ui " + text + ": done");
  Draw("panel after " + text);
  return true;
}

void PanelSession::Draw(const std::string& heading) {
  if (!mDraw) return;
  host::PanelView view;
  if (const host::Status read = ViewDevicePanel(*mHost, *mDevice, view); !read) {
    mConsole->Line("cannot draw the panel: " + read.message());
    return;
  }
  TextDrawing drawing;
  // The flag changes only once the panel has been read, so a failed attempt leaves the legend for
  // the next drawing.
  drawing.legend = !mLegendShown;  // once is enough
  mLegendShown = true;
  mConsole->Line(heading + "\n" + DrawPanelText(view, drawing));
}

bool PanelSession::Finish() {
  if (!mDraw) return true;
  if (!mShown) {
    mConsole->Line("the panel was never shown" +
                   (mLastFailure.empty() ? std::string(": no action ran") : ": " + mLastFailure));
    return false;
  }
  Draw("panel at the end");
  return true;
}

}  // namespace animhost::cli
