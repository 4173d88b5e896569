#pragma once
// The command line of ravlo-stream-server, and loading what it names into a
// scene.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ravlo/streamserver/server.h"

namespace ravlo::streamserver {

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
  std::vector<NamedFile> bvhSubjects;  // --subject NAME=FILE.bvh
  std::vector<std::string> c3dFiles;   // --markers FILE.c3d
  std::optional<std::size_t> procedural;
  std::optional<std::size_t> unlabeled;
  std::optional<double> bvhScale;  // millimetres per BVH unit; unset: picked from the skeleton
  bool help = false;
};

extern const char* const kServerUsage;

// Parses argv[1..]; a failure names the option and what is wrong with it.
Status parseProgramOptions(const std::vector<std::string_view>& args, ProgramOptions& out);

// Fills `scene` from the files and counts of `options` (procedural subjects
// when no file is given). Notes of the readers go to `note`. A failure names
// the file and the place in it.
Status loadScene(const ProgramOptions& options, Scene& scene, const std::function<void(const std::string&)>& note);

}  // namespace ravlo::streamserver
