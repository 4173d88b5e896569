#pragma once
// The command line of ravlo-stream-server, and loading what it names into a
// scene.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ravlo/clips/c3d_reader.h"
#include "ravlo/streamserver/server.h"

namespace ravlo::streamserver {

inline constexpr const char* kServerProgram = "ravlo-stream-server";
inline constexpr std::size_t kDefaultProceduralSubjects = 2;
inline constexpr double kMinProgramRateHz = 1.0;
inline constexpr double kMaxProgramRateHz = 2000.0;

struct NamedFile {
  std::string subject;
  std::string path;
};

struct ProgramOptions {
  ServerOptions server;
  TimecodeStandard timecode = TimecodeStandard::None;
  std::vector<NamedFile> bvhSubjects;                 // --subject NAME=FILE.bvh
  std::vector<std::string> c3dFiles;                  // --markers FILE.c3d
  clips::C3dUpAxis c3dUpAxis = clips::C3dUpAxis::kZ;  // --markers-up
  std::optional<std::size_t> procedural;
  std::optional<std::size_t> unlabeled;
  std::optional<double> bvhScale;  // millimetres per BVH unit; unset: picked from the skeleton
  bool help = false;
  bool version = false;
};

// Parses argv[1..]; a failure is a usage error: one line that names the
// option and what is wrong with it.
Status parseProgramOptions(const std::vector<std::string_view>& args, ProgramOptions& out);

// What --help prints.
std::string serverHelpText();

// Fills `scene` from the files and counts of `options` (procedural subjects
// when no file is given). Two skeletons of one subject name are refused; the
// labelled markers of a C3D file join the subject their labels name, a BVH
// subject included; a marker name that a subject already has is refused.
// Notes of the readers go to `note`, and one line per source (its native
// rate, frame count and duration, and how it plays at the server's rate) to
// `describe`. A failure names the file and the place in it.
Status loadScene(const ProgramOptions& options, Scene& scene, const std::function<void(const std::string&)>& note,
                 const std::function<void(const std::string&)>& describe = {});

}  // namespace ravlo::streamserver
