#pragma once
// A user's action on a device's panel, as a command line gives it:
// TIME:VERB:REGION or TIME:VERB:REGION=VALUE.
//
//   2s:click:ButtonPause              click a button (a check box flips)
//   1s:type:EditNetworkPort=8801      type the text into an edit and commit it
//   3s:select:mListAxisMapping=Z-Up   pick a list item by its text, else by its number
//   0.5s:tab:TabPanel=0               pick a tab by its text, else by its number
//
// TIME is the time since the start of the run in the command line's one time
// syntax (animhost/time_text.h): 2.5, 2s or 1500ms, from 0 to a week. REGION names the region that holds the control: a
// plain name when no other region of the panel has it, else a path such as "MainLayout/ButtonPause". VALUE is
// everything after the first "=", as it stands (an edit's text may be empty).
#include <string>
#include <string_view>

#include "animhost/host.h"
#include "fbsdk/fbdevice.h"
#include "fbsdk/fbtime.h"
#include "fbsdk/host/status.h"

namespace animhost {

struct UIAction {
  enum class Verb { kClick, kType, kSelect, kTab };
  ORSDK2015::FBTime at;  // from the start of the run
  Verb verb = Verb::kClick;
  std::string region;
  std::string value;  // the text, item or tab; empty for a click
  bool operator==(const UIAction&) const = default;
};

// Fails with a message that quotes the action and says what is wrong in it.
ORSDK2015::host::Status ParseUIAction(std::string_view text, UIAction& action);
// The action's text; it parses back to the same action.
std::string FormatUIAction(const UIAction& action);
// Does the action on the device's panel as the user's input does, through
// the control's event (fbsdk/host/panel_input.h), under the host's locks for
// panel events (Host::UsePanel). The action's time is not looked at: the
// caller runs it when it falls due. Fails, quoting the action, when the
// device has no panel shown, the region is not there or holds no control of
// the verb's kind, the control is disabled, or the item or tab is not there.
ORSDK2015::host::Status ApplyUIAction(Host& host, ORSDK2015::FBDevice& device, const UIAction& action);
// Whether the device's shown panel has the region with a control of the
// verb's kind, without acting on it; fails as ApplyUIAction would.
ORSDK2015::host::Status CheckUIAction(Host& host, ORSDK2015::FBDevice& device, const UIAction& action);

}  // namespace animhost
