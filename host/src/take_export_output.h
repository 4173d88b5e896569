#pragma once
// What the BVH and CSV writers share: the frame rate and grid checks, number
// text, and the report.
#include <string>

#include "animhost/take_export.h"
#include "fbsdk/host/status.h"
#include "take_export_scene.h"
#include "take_frames.h"

namespace animhost {

// The request's frame rate is above 0 and at most kMaxExportFrameRate.
ORSDK2015::host::Status CheckFrameRate(const TakeExportRequest& request);

// The grid over the selection's keys at the request's frame rate, refused
// when the file would be too large to hold.
ORSDK2015::host::Status MakeFrameGrid(const TakeExportRequest& request, const ExportSelection& selection,
                                      int valuesPerObject, FrameGrid& grid);

// Fixed-point with the decimals; -0 is written as 0, and a value that is
// not finite (which the selection never keeps) as 0.
void AppendNumber(std::string& text, double value, int decimals);
// hours:minutes:seconds:frames, the frames counted at the rate within the
// second; "-" before a time before 0.
void AppendTimecode(std::string& text, ORSDK2015::FBTime time, double rate);

void FillReport(const ExportSelection& selection, const FrameGrid& grid, TakeExportReport* report);

}  // namespace animhost
