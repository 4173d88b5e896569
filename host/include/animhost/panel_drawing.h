#pragma once
// A device's panel shown to the user: read whole at one moment, then drawn
// in the terminal in character cells or written as a standalone HTML page.
#include <filesystem>
#include <string>

#include "animhost/host.h"
#include "fbsdk/fbdevice.h"
#include "fbsdk/host/panel_view.h"
#include "fbsdk/host/status.h"

namespace animhost {

// The size of the host's device view, in pixels.
struct PanelSize {
  int width = 400;
  int height = 300;
};

// The device's panel as it is now, resolved at the size and named after the
// device. It is read through Host::UsePanel, so no panel event is half done
// in it. Fails when the device has no panel shown.
ORSDK2015::host::Status ViewDevicePanel(Host& host, ORSDK2015::FBDevice& device, ORSDK2015::host::PanelView& view,
                                        PanelSize size = {});

// How pixels become character cells.
struct TextDrawing {
  double pixelsPerColumn = 5.0;
  double pixelsPerRow = 18.0;
  bool legend = true;  // a line under the panel that explains the marks
};

// The panel in a frame of character cells, each region at its rectangle
// scaled to cells and clipped to the layout that holds it:
//   Server Address:      a label
//   [localhost______]    an edit and its text
//   [Z-Up          v]    a list and its selected item
//   [  Pause Live  ]     a push button
//   [x] Stream Bones     a check box, on ([ ] off)
//   [Settings] About __  a tab panel, its selected tab in brackets
// A disabled control has braces in place of its brackets ({x} Stream Bones,
// {localhost__}); a disabled label is shown in braces. A region's border
// frames the cells around it, with its title when asked. The drawing is at
// most 1000 columns wide and 1000 rows high. Control characters
// and malformed UTF-8 in texts show as U+FFFD. Cycles that the layout had
// to break are listed under the panel.
std::string DrawPanelText(const ORSDK2015::host::PanelView& view, const TextDrawing& drawing = {});

// A standalone HTML page that shows the panel with every region absolutely
// placed at its rectangle, controls as the page's own form elements,
// disabled ones disabled; no script, no outside resource. Every text is
// escaped.
std::string DrawPanelHtml(const ORSDK2015::host::PanelView& view);
// DrawPanelHtml into a file, written atomically.
ORSDK2015::host::Status WritePanelHtml(const ORSDK2015::host::PanelView& view, const std::filesystem::path& path);

}  // namespace animhost
