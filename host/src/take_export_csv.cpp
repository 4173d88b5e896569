// Marker trajectories of a take as a CSV file (see animhost/take_export.h).
#include "take_export_output.h"

using namespace ORSDK2015;
using host::Status;

namespace animhost {
namespace {

constexpr int kDecimals = 6;
constexpr int kTimeDecimals = 6;
constexpr const char* kAxes[3] = {" X", " Y", " Z"};

// A field as it stands, or quoted with its quotes doubled when it holds a
// separator, a quote or a line break.
void AppendField(std::string& text, const std::string& field) {
  // The name A"B,1 with the axis X becomes "A""B,1 X", one field to a CSV reader.
  if (field.find_first_of(",\"\r\n") == std::string::npos) {
    text += field;
    return;
  }
  text += '"';
  for (char c : field) {
    if (c == '"') text += '"';
    text += c;
  }
  text += '"';
}

}  // namespace

Status WriteTakeCsv(host::Runtime& runtime, const TakeExportRequest& request, std::string& text,
                    TakeExportReport* report) {
  // A bad rate is refused before any scene data is copied. SelectMarkers takes the scene lock
  // itself and returns copied keys, so the text below is built without holding it.
  if (Status rate = CheckFrameRate(request); !rate) return rate;
  ExportSelection selection;
  if (Status selected = SelectMarkers(runtime, request, selection); !selected) return selected;
  FrameGrid grid;
  if (Status made = MakeFrameGrid(request, selection, 3, grid); !made) return made;

  // Marker by marker, X, Y, Z within each: the same order as the header's columns, which is all
  // that ties a value to its name.
  std::vector<NearestKeyCursor> cursors;
  cursors.reserve(selection.objects.size() * 3);
  for (const ExportObject& marker : selection.objects) {
    for (const ExportCurve& curve : marker.translation) cursors.emplace_back(curve);
  }

  text.clear();
  text.reserve(static_cast<std::size_t>(grid.GetCount()) * (cursors.size() * 11 + 32));
  text += "Frame,Time,Timecode";
  for (const ExportObject& marker : selection.objects) {
    for (const char* axis : kAxes) {
      text += ',';
      AppendField(text, marker.name + axis);
    }
  }
  text += '\n';
  long long empty = 0;
  for (long long frame = 0; frame < grid.GetCount(); ++frame) {
    const FBTime time = grid.TimeOf(frame);
    text += std::to_string(frame);
    text += ',';
    // Time counts from the first frame of the grid and so starts at 0, while the timecode beside
    // it shows the take's own time.
    AppendNumber(text, (time - grid.GetStart()).GetSecondDouble(), kTimeDecimals);
    text += ',';
    AppendTimecode(text, time, grid.GetRate());
    for (NearestKeyCursor& cursor : cursors) {
      // The comma is written before the key is looked up, so a gap leaves an empty field and later
      // columns stay in place. Two markers give 9 fields on every line, gaps or not.
      text += ',';
      double value = 0.0;
      if (cursor.KeyAt(time, grid.GetTolerance(), value)) {
        AppendNumber(text, value, kDecimals);
      } else {
        ++empty;
      }
    }
    text += '\n';
  }
  FillReport(selection, grid, report);
  if (report) report->valuesWithoutKey = empty;
  return Status::Ok();
}

}  // namespace animhost
