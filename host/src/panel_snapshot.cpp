/*
 * Reads a device's panel inside Host::UsePanel, builds its view at the given size and adds the
 * device's name.
 */
#include "animhost/panel_drawing.h"

using namespace ORSDK2015;

namespace animhost {

host::Status ViewDevicePanel(Host& host, FBDevice& device, host::PanelView& view, PanelSize size) {
  return host.UsePanel(device, [&](FBDeviceLayout& panel) {
    view = host::ViewPanel(panel, size.width, size.height);
    view.name = device.Name.Get().AsStdString();
    return host::Status::Ok();
  });
}

}  // namespace animhost
