#pragma once
// Take export: the recorded animation of a model tree as files that other
// tools read, BVH for a skeleton and CSV for marker trajectories.
//
// What is read. The take is found by its name, the root model by its long
// name. Only the take's base layer (0) is read: recording writes there.
//
// BVH (ExportTakeBvh)
// - Joints: the skeleton models (FBModelSkeleton) below the root, or the root
//   itself when it is one; a joint's children are its skeleton children, in
//   list order (the device puts them in the stream's segment order; a scene
//   saved before it did keeps them in key order). Models of other kinds between the root and the bones (a
//   subject null, say) are passed through; other models below a bone (its
//   markers) are left out. A BVH file has one root joint, so a root with more
//   than one bone chain below it is refused: name the chain's top bone. The
//   file begins at the top bone: where the models above it (the subject
//   null) stand is not part of it.
// - Joint names: the stream's segment names. The device names a bone model
//   "Subject:Object", with the subject as namespace ("Walk", or "Walk 1" when
//   that name was taken) and an object part that repeats the subject
//   ("Walk_Hips") unless its strip setting is on ("Hips"). A joint is named by
//   the object part of its model's long name, less the "Subject_" after its
//   last ":" when every joint's object part carries the same one (Subject
//   being the namespace, or the namespace without its " N"): "Walk:Walk_Hips",
//   "Walk 1:Walk_Hips" and "Walk:Hips" all give "Hips". When those names are
//   not unique, the long names are used. A BVH name is one word: whitespace,
//   control characters and braces in a name become "_", and an empty name is
//   "_" (with a warning).
// - Axes: the scene's, in the rest pose as in the motion. The optical device
//   keys a root segment in the axes of its coordinate-frame setting but every
//   segment below it in the stream's own (X forward, Y left, Z up). With its
//   Y-Up setting (the request's up 'y') every joint's frame is turned by that
//   setting's mapping, (x, y, z) -> (x, z, -y): a joint's local translation
//   T below the top bone becomes M T and its rotation R becomes M R M^T, the
//   top bone's rotation R M^T. Every joint lies and points where it did, and
//   with all rotations at zero the OFFSETs stand the skeleton up in the
//   scene's axes, as the motion does. With Z-Up ('z') the values are written
//   as keyed.
// - Rest offsets: the root joint's OFFSET is 0 0 0; every other joint's is its
//   local translation (in those axes) in the first exported frame, so that a
//   reader that ignores position channels below the root still gets the bone
//   lengths. Leaf joints end in an "End Site" with OFFSET 0 0 0 (the take does
//   not know where a chain ends).
// - Channels: every joint has "Xposition Yposition Zposition Zrotation
//   Yrotation Xrotation". Positions are the local translation less the OFFSET
//   (zero while a bone keeps its length); rotations are the local Euler
//   angles, in degrees, order XYZ (about X first, then Y, then Z; BVH lists
//   the outermost rotation first): as keyed, or turned as above.
// - Units are the scene's: for the optical device, translations in
//   centimetres (the stream's millimetres x 0.1).
//
// CSV (ExportTakeCsv)
// - The marker models (FBModelMarker) below the root, in tree order (the
//   device orders its models as the stream lists them), that have
//   translation keys in the take; markers without keys (unlabelled markers,
//   which are never recorded) are left out.
// - Marker names: the stream's full names, "Subject:Marker". The subject is
//   the model's namespace, less its " N" when the object part carries the
//   subject as "Subject_"; the marker is the object part less that
//   "Subject_" after its last ":". So "Walk:Walk_LFHD", "Walk 1:Walk_LFHD"
//   and, with the strip setting on, "Walk:LFHD" all give "Walk:LFHD". When
//   those names are not unique, the long names are used. Names are quoted
//   when they hold a comma, a quote or a line break.
// - Header "Frame,Time,Timecode,NAME X,NAME Y,NAME Z,..."; then one row per
//   frame: the frame number from 0, its time in seconds from the first
//   frame, its time on the take's time line as hours:minutes:seconds:frames
//   (frames at the file's rate), and each marker's keyed local translation,
//   in scene units (the device keys a marker's global position, in
//   centimetres). A marker without a key at a frame (occluded there) has
//   empty cells.
//
// Frames (both formats). By default at the take's capture rate, read from
// its keys (animhost/take_timing.h): a frame for every captured frame, each
// with its own keys, and a frame for each one missing from the capture. At
// another rate (the request's), frame i lies at earliest + i / rate, from
// the earliest key of the exported models to the last frame at or before
// the latest. A curve's sample at a frame is its key within half a capture
// period of the frame's time; values are not blended between keys, since a
// blend of two captured poses is a pose that was never captured. Where a
// curve has no such key, a CSV cell is empty and a BVH value is that of the
// curve's nearest key (a BVH frame has every value); a curve without keys
// holds its model's current value. Keys and values that are not finite
// numbers are left out, with a warning: no file holds a number that is not
// finite.
//
// Threads: the user-interface thread. The scene lock is held while the scene
// is read, not while the file is written. An export is refused while the host
// records, since the take is still growing.
#include <filesystem>
#include <string>
#include <vector>

#include "animhost/host.h"
#include "fbsdk/fbtime.h"
#include "fbsdk/host/runtime.h"
#include "fbsdk/host/status.h"

namespace animhost {

struct TakeExportRequest {
  std::string take;       // the take's name
  std::string rootModel;  // the root model's long name
  // Frames a second, above 0 and at most kMaxExportFrameRate; 0 means the
  // take's capture rate, frame for frame.
  double frameRate = 0.0;
  // The device's coordinate-frame setting when the take was recorded: 'y'
  // (Y-Up) turns the joints below the top bone, which the device keys in
  // the stream's own axes, into the scene's (see BVH above); 'z' (Z-Up, the
  // stream's axes throughout) writes the values as keyed. BVH only.
  char up = 'y';
  // Names the scene in messages (its file, say); may be empty.
  std::string source;
};

inline constexpr double kMaxExportFrameRate = 1000.0;
inline constexpr long long kMaxExportFrames = 10'000'000;

struct TakeExportReport {
  long long frames = 0;
  double frameRate = 0.0;
  double captureRate = 0.0;     // the take's, from its keys; 0 for a single key time
  long long missingFrames = 0;  // frames of the capture that no key holds
  // CSV: cells left empty (a marker without a key at a frame). BVH: values
  // taken from a curve's nearest key, which has none at that frame.
  long long valuesWithoutKey = 0;
  ORSDK2015::FBTime firstFrameTime;  // local time of frame 0
  // Joints in file order, or markers in column order, as named in the file.
  std::vector<std::string> names;
  // What the export decided on its own (a name changed, keys passed over).
  std::vector<std::string> warnings;
};

// Writes the BVH or CSV file atomically (a temporary file renamed over it).
// A failure names the scene (the request's source), the take, the model or
// the file, and writes nothing.
ORSDK2015::host::Status ExportTakeBvh(Host& host, const TakeExportRequest& request, const std::filesystem::path& output,
                                      TakeExportReport* report = nullptr);
ORSDK2015::host::Status ExportTakeCsv(Host& host, const TakeExportRequest& request, const std::filesystem::path& output,
                                      TakeExportReport* report = nullptr);

// The same as text, from a runtime.
ORSDK2015::host::Status WriteTakeBvh(ORSDK2015::host::Runtime& runtime, const TakeExportRequest& request,
                                     std::string& text, TakeExportReport* report = nullptr);
ORSDK2015::host::Status WriteTakeCsv(ORSDK2015::host::Runtime& runtime, const TakeExportRequest& request,
                                     std::string& text, TakeExportReport* report = nullptr);

}  // namespace animhost
