#pragma once
// What a user does on a panel with mouse and keyboard, for the host program.
// Each input checks that the control takes it (placed in a panel, enabled,
// and inside no disabled layout), sets what the input sets and fires the
// control's event, exactly as a real click or keystroke does; a refused input
// changes nothing and fires nothing. User-interface thread, with the host's
// locks held as for every panel event (animhost::Host::UsePanel).
#include <string_view>

#include "fbsdk/fbcontrols.h"
#include "fbsdk/fblayout.h"
#include "fbsdk/fbsdk_export.h"
#include "fbsdk/host/status.h"

namespace ORSDK2015::host {

// The control of a region of the panel or of a layout inside it. A plain
// region name must name one region in the whole panel; a path of names
// joined with "/" ("MainLayout/ButtonPause") names one inside another.
// Fails, naming what is wrong, for a region that is not there, a name that
// two regions share and a region that holds nothing.
FBSDK_API Status FindPanelControl(FBLayout& panel, std::string_view name, FBVisualComponent*& control);

// A click: a check box flips State between 0 and 1 first; then OnClick.
FBSDK_API Status ClickButton(FBButton& button);
// Typing the text in place of the edit's text and committing it; then
// OnChange. A text with a NUL byte is refused.
FBSDK_API Status CommitEditText(FBEdit& edit, std::string_view text);
// Picking the item at the index; then OnChange.
FBSDK_API Status SelectListItem(FBList& list, int index);
// Picking the tab at the index (only tab 0 when the panel has no items);
// then OnChange.
FBSDK_API Status SelectTab(FBTabPanel& tabs, int index);

}  // namespace ORSDK2015::host
