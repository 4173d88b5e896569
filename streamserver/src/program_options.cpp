/*
 * Turns the command line into ProgramOptions and builds the help text. describe() declares the
 * options for both jobs, so that what is parsed and what is printed agree. Values that already
 * have their final type are written straight into the result; names, NAME=FILE pairs and options
 * whose absence matters pass through RawOptions first. These are converted after a successful
 * parse, when the validators have made sure that the lookups and splits will work.
 */
#include "ravlo/streamserver/program_options.h"

#include <cmath>
#include <map>

#include "ravlo/cli/command_line.h"
#include "ravlo/clips/procedural_humanoid.h"

namespace ravlo::streamserver {

namespace {

// The keys must match the --timecode list in describe(): the lookup uses at(), which throws for a
// name that is missing here.
const std::map<std::string, TimecodeStandard> kStandards = {{"none", TimecodeStandard::None},
                                                            {"pal", TimecodeStandard::Pal},
                                                            {"ntsc", TimecodeStandard::Ntsc},
                                                            {"ntsc-drop", TimecodeStandard::NtscDrop},
                                                            {"film", TimecodeStandard::Film}};

// Same rule as above, for the --markers-up list.
const std::map<std::string, clips::C3dUpAxis> kUpAxes = {{"z", clips::C3dUpAxis::kZ}, {"y", clips::C3dUpAxis::kY}};

constexpr cli::ExitCode kExitCodes[] = {
    {0, "stopped by Ctrl-C or SIGTERM"},
    {1, "cannot listen (port in use, port needs privilege, address not on this machine)"},
    {2, "usage error, or a file that cannot be read or a subject that cannot be streamed"},
};

constexpr cli::Example kExamples[] = {
    {"ravlo-stream-server --port 8801", "two built-in walking humanoids at 120 Hz on 127.0.0.1:8801"},
    {"ravlo-stream-server --port 8801 --timecode pal --subject Walk=walk.bvh --markers gait.c3d",
     "a BVH skeleton and the markers of a C3D file, with PAL timecode"},
    {"ravlo-stream-server --port=0 --bind ::1 --rate 240 --procedural 4 --unlabeled 20",
     "four humanoids and 20 loose points at 240 Hz on a free IPv6 loopback port"},
};

// A number in [min, max] that is finite (NaN would pass a plain range).
CLI::Validator finiteIn(double min, double max) {
  // A validator returns an empty string to accept the text and a message to refuse it.
  return CLI::Validator(
      [min, max](std::string& text) -> std::string {
        char* end = nullptr;
        const double value = std::strtod(text.c_str(), &end);
        // The whole text must be used up: "120x" stops at the x and is refused. Empty text needs
        // its own test, because strtod then gives 0 with end already on the terminator. "1e999"
        // overflows to infinity and fails isfinite.
        if (text.empty() || *end != '\0' || !std::isfinite(value) || value < min || value > max)
          return "'" + text + "' is not a number from " + CLI::detail::to_string(min) + " to " +
                 CLI::detail::to_string(max);
        return {};
      },
      "");
}

CLI::Validator namedBvh() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        // The first equals sign splits the pair, so "Walk=a=b.bvh" is subject Walk with file
        // "a=b.bvh". "=walk.bvh" and "Walk=" are refused. The file's extension is not checked.
        const std::size_t equals = text.find('=');
        if (equals == std::string::npos || equals == 0 || equals + 1 == text.size())
          return "'" + text + "' is not NAME=FILE.bvh";
        return {};
      },
      "");
}

// The values that need turning into ProgramOptions after parsing.
struct RawOptions {
  std::string timecode = "none";
  std::string markersUp = "z";
  std::vector<std::string> subjects;
  // The zeros from here on are placeholders. They are copied into ProgramOptions only if the
  // option was given, so they never act as defaults.
  std::size_t procedural = 0;
  std::size_t unlabeled = 0;
  double scale = 0.0;
  std::size_t clientsPerAddress = 0;
};

// The app keeps references to out and raw, so both must outlive it. capture_default_str() reads
// the bound values at this moment, which means that out must still hold its defaults when this is
// called.
void describe(CLI::App& app, ProgramOptions& out, RawOptions& raw) {
  app.description(
      "Streams motion-capture subjects to stream clients over TCP. With no file it streams built-in walking "
      "humanoids. Clips loop; a clip recorded at another rate than --rate is resampled by interpolation. Stop "
      "with Ctrl-C.");
  // Clearing the description of the range check keeps its bounds out of the help line; the check
  // itself still applies.
  app.add_option("--port", out.server.port, "TCP port; 801 needs privilege, 0 picks a free one (the log says which)")
      ->check(CLI::Range(0, 65535).description(""))
      ->type_name("PORT")
      ->capture_default_str();
  app.add_option("--bind", out.server.bindAddress, "address to listen on (IPv4 or IPv6); the default is loopback only")
      ->type_name("ADDRESS")
      ->capture_default_str();
  app.add_option("--rate", out.server.frameRateHz, "frames per second, 1 to 2000")
      ->check(finiteIn(kMinProgramRateHz, kMaxProgramRateHz))
      ->type_name("HZ")
      ->capture_default_str();
  // transform() rather than check(), because it writes the list's own spelling back: "PAL" is
  // stored as "pal", which is the key that kStandards knows.
  app.add_option("--timecode", raw.timecode,
                 "timecode standard: none, pal, ntsc, ntsc-drop or film; it starts at the time of day")
      ->transform(CLI::IsMember({"none", "pal", "ntsc", "ntsc-drop", "film"}, CLI::ignore_case).description(""))
      ->type_name("STANDARD")
      ->capture_default_str();
  app.add_option("--subject", raw.subjects,
                 "stream a BVH skeleton as subject NAME, with a marker on each joint (repeatable; each NAME once)")
      ->check(namedBvh())
      ->type_name("NAME=FILE.bvh");
  app.add_option("--markers", out.c3dFiles,
                 "stream the markers of a C3D file (repeatable). Labels Subject:Marker or Subject_Marker name the "
                 "subject, which may be a --subject: its markers join that skeleton. Other labels belong to a "
                 "subject named after the file; unlabelled points stream as unlabelled markers")
      ->type_name("FILE.c3d");
  app.add_option("--markers-up", raw.markersUp, "the up axis of the --markers files: z, or y for files recorded Y-up")
      ->transform(CLI::IsMember({"z", "y"}, CLI::ignore_case).description(""))
      ->type_name("AXIS")
      ->capture_default_str();
  // No default is captured here, since it depends on whether a file is given; the text explains it
  // instead.
  app.add_option("--procedural", raw.procedural, "built-in humanoids, 0 to 64 (default 2 when no file is given)")
      ->check(CLI::Range(0, 64).description(""))
      ->type_name("N");
  // The zero is spelled as a size_t because both bounds of the range must have one type.
  app.add_option("--unlabeled", raw.unlabeled,
                 "stream N unlabelled markers, 0 to 1000: the sources' first N, then points that wander about")
      ->check(CLI::Range(std::size_t{0}, clips::kProceduralMaxUnlabeled).description(""))
      ->type_name("N");
  app.add_option("--scale", raw.scale, "millimetres per BVH unit (default: picked from the skeleton's size)")
      ->check(finiteIn(1e-6, 1e6))
      ->type_name("MM");
  app.add_option("--max-clients", out.server.maxClients, "clients served at once, 1 to 1024")
      ->check(CLI::Range(1, 1024).description(""))
      ->type_name("N")
      ->capture_default_str();
  app.add_option("--max-clients-per-address", raw.clientsPerAddress,
                 "clients from one address at once, 1 to 1024 (default: a quarter of --max-clients), so that one "
                 "peer cannot lock the others out; many local clients need it raised")
      ->check(CLI::Range(1, 1024).description(""))
      ->type_name("N");
  cli::applyConventions(app, kExitCodes, kExamples);
}

}  // namespace

// Returns the parser's message on a usage error. For help and version only the flag is set and the
// raw values are left unconverted, so the caller has to test both flags before it uses the other
// options.
Status parseProgramOptions(const std::vector<std::string_view>& args, ProgramOptions& out) {
  CLI::App app{"", kServerProgram};
  RawOptions raw;
  describe(app, out, raw);
  const cli::Parsed parsed = cli::parse(app, std::vector<std::string>(args.begin(), args.end()));
  switch (parsed.outcome) {
    case cli::Outcome::UsageError:
      return Status::failure(parsed.error);
    case cli::Outcome::Help:
      out.help = true;
      return Status::success();
    case cli::Outcome::Version:
      out.version = true;
      return Status::success();
    case cli::Outcome::Run:
      break;
  }
  out.timecode = kStandards.at(raw.timecode);
  out.c3dUpAxis = kUpAxes.at(raw.markersUp);
  for (const std::string& subject : raw.subjects) {
    // namedBvh() has already refused text without an equals sign, so find() succeeds.
    // "Walk=walk.bvh" has it at 4 and gives "Walk" and "walk.bvh".
    const std::size_t equals = subject.find('=');
    out.bvhSubjects.push_back({subject.substr(0, equals), subject.substr(equals + 1)});
  }
  // count() tells an option that was given from one left out: "--procedural 0" stores an explicit
  // 0, while leaving it out keeps the field as it was. The next three options work the same way.
  if (app.count("--procedural") > 0) out.procedural = raw.procedural;
  if (app.count("--unlabeled") > 0) out.unlabeled = raw.unlabeled;
  if (app.count("--scale") > 0) out.bvhScale = raw.scale;
  if (app.count("--max-clients-per-address") > 0) out.server.maxClientsPerAddress = raw.clientsPerAddress;
  return Status::success();
}

// Builds a second app on throwaway options, so the defaults shown are those of a fresh
// ProgramOptions and not what the user typed.
std::string serverHelpText() {
  CLI::App app{"", kServerProgram};
  ProgramOptions options;
  RawOptions raw;
  describe(app, options, raw);
  return app.help();
}

}  // namespace ravlo::streamserver
