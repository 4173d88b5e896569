// The export's shared checks and the Host entry points.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>

#include "fbsdk/host/files.h"
#include "take_export_output.h"

using namespace ORSDK2015;
using host::Status;

namespace animhost {
namespace {

// Keeps the text of one file, held in memory before it is written, to about
// 1 GB: two and a half hours of a 31-bone skeleton at 60 frames a second.
constexpr double kMaxValues = 100'000'000.0;

// Gives the shortest digits that read back as the same double: 60.0 shows as "60", 59.94 as
// "59.94". to_chars writes no terminating zero, so the string is built from the range it reports.
std::string RateText(double rate) {
  char text[64];
  const auto written = std::to_chars(text, text + sizeof(text), rate);
  return std::string(text, written.ptr);
}

using TextWriter = std::function<Status(host::Runtime&, const TakeExportRequest&, std::string&, TakeExportReport*)>;

// The output path is not touched until the writer has finished the whole text, so a refused export
// leaves an existing file as it was. The caller's report is assigned last, after the save, and
// keeps its old contents on a failure.
Status ExportToFile(Host& host, const TakeExportRequest& request, const std::filesystem::path& output,
                    TakeExportReport* report, const TextWriter& write) {
  std::string text;
  TakeExportReport made;
  if (Status written = write(host.GetRuntime(), request, text, &made); !written) return written;
  if (Status saved = host::WriteFileAtomically(output, text); !saved) return saved;
  if (report) *report = std::move(made);
  return Status::Ok();
}

}  // namespace

Status CheckFrameRate(const TakeExportRequest& request) {
  const double rate = request.frameRate;
  // 0 passes and stands for the capture rate; NaN, infinity and negative rates all fall through to
  // the error.
  if (rate == 0.0 || (std::isfinite(rate) && rate > 0.0 && rate <= kMaxExportFrameRate)) return Status::Ok();
  return Status::Error("frame rate " + RateText(rate) + " is not a number of frames a second above 0 and at most " +
                       RateText(kMaxExportFrameRate) + " (or 0 for the take's capture rate)");
}

Status MakeFrameGrid(const TakeExportRequest& request, const ExportSelection& selection, int valuesPerObject,
                     FrameGrid& grid) {
  const double rate = request.frameRate;
  std::vector<const ExportCurve*> curves;
  for (const ExportObject& object : selection.objects) {
    for (const ExportCurve& curve : object.translation) curves.push_back(&curve);
    // A marker selection fills only the translation curves, so its rotation curves add no keys to
    // the grid.
    for (const ExportCurve& curve : object.rotation) curves.push_back(&curve);
  }
  grid = FrameGrid(curves, rate);
  // Multiplied as doubles, so a huge grid cannot overflow an integer before the comparison. With
  // 31 bones of 6 values a frame has 186 values, and the value limit alone admits 537,634 frames.
  const double values = static_cast<double>(grid.GetCount()) * static_cast<double>(selection.objects.size()) *
                        static_cast<double>(valuesPerObject);
  if (grid.GetCount() > kMaxExportFrames || values > kMaxValues) {
    return Status::Error(
        InScene(request, "take \"" + request.take + "\" would give " + std::to_string(grid.GetCount()) + " frames at " +
                             RateText(grid.GetRate()) + " frames a second, more than an export writes (" +
                             std::to_string(kMaxExportFrames) + " frames, " +
                             std::to_string(static_cast<long long>(kMaxValues)) + " values)"));
  }
  return Status::Ok();
}

void AppendNumber(std::string& text, double value, int decimals) {
  if (!std::isfinite(value)) value = 0.0;
  char buffer[400];  // the longest double in fixed notation, with the decimals
  const auto written = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, decimals);
  std::string_view number(buffer, written.ptr);
  // Tested on the rounded text, not on the value: -0.0000004 at 6 decimals becomes "-0.000000" and
  // loses its sign, while "-0.500000" holds a 5 and keeps it.
  if (number.find_first_not_of("-0.") == std::string_view::npos && number.starts_with('-')) number.remove_prefix(1);
  text.append(number);
}

void AppendTimecode(std::string& text, FBTime time, double rate) {
  kLongLong ticks = time.Get();
  if (ticks < 0) {
    text += '-';
    ticks = -ticks;
  }
  const kLongLong seconds = ticks / FBTime::kTicksPerSecond;
  // Only the part below one second goes through floating point. The 1e-6 added below could lift
  // the last instant of a second to frame 30 at a rate of 30; the cap at ceil(rate) - 1 holds it
  // at 29.
  const double within = static_cast<double>(ticks % FBTime::kTicksPerSecond) / FBTime::kTicksPerSecond;
  // A frame a rounding error short of the next one is that one.
  const long long frame =
      std::min(static_cast<long long>(std::floor(within * rate + 1e-6)), static_cast<long long>(std::ceil(rate)) - 1);
  char buffer[64];
  // At 30 frames a second, 3725.5 seconds gives 01:02:05:15. Hours do not wrap at 24, and the
  // widths are minimums, so frame 100 takes three digits.
  std::snprintf(buffer, sizeof buffer, "%02lld:%02lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60,
                std::max(frame, 0LL));
  text += buffer;
}

void FillReport(const ExportSelection& selection, const FrameGrid& grid, TakeExportReport* report) {
  // valuesWithoutKey is left to the writers, which set it after this call.
  if (!report) return;
  report->frames = grid.GetCount();
  report->frameRate = grid.GetRate();
  report->captureRate = grid.GetCapture().rateHz;
  report->missingFrames = grid.GetCapture().missingFrames;
  report->firstFrameTime = grid.GetStart();
  report->names.clear();
  for (const ExportObject& object : selection.objects) report->names.push_back(object.name);
  report->warnings = selection.warnings;
}

Status ExportTakeBvh(Host& host, const TakeExportRequest& request, const std::filesystem::path& output,
                     TakeExportReport* report) {
  return ExportToFile(host, request, output, report, WriteTakeBvh);
}

Status ExportTakeCsv(Host& host, const TakeExportRequest& request, const std::filesystem::path& output,
                     TakeExportReport* report) {
  return ExportToFile(host, request, output, report, WriteTakeCsv);
}

}  // namespace animhost
