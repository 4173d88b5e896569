#include "ravlo/streamserver/program_options.h"

#include <charconv>
#include <cmath>
#include <ctime>
#include <memory>

#include "ravlo/clips/clip_file.h"
#include "ravlo/clips/procedural_humanoid.h"

namespace ravlo::streamserver {

const char* const kServerUsage =
    "usage: ravlo-stream-server [options]\n"
    "\n"
    "Streams motion-capture subjects to stream clients over TCP. With no file it\n"
    "streams built-in walking humanoids.\n"
    "\n"
    "  --port N                TCP port (default 801, which needs privilege)\n"
    "  --bind ADDRESS          address to listen on (default 127.0.0.1, loopback only)\n"
    "  --rate HZ               frames per second, 1 to 2000 (default 120)\n"
    "  --timecode STANDARD     none, pal, ntsc, ntsc-drop or film (default none)\n"
    "  --subject NAME=FILE.bvh stream a BVH clip as subject NAME (repeatable)\n"
    "  --markers FILE.c3d      stream the labelled and unlabelled markers of a C3D\n"
    "                          file; labels Subject:Marker or Subject_Marker\n"
    "                          (repeatable)\n"
    "  --procedural N          N built-in humanoids (default 2 when no file is given)\n"
    "  --unlabeled N           stream N unlabelled markers\n"
    "  --scale MM              millimetres per BVH unit (default: picked from the skeleton)\n"
    "  --help                  show this text\n"
    "\n"
    "Clips loop. Stop with Ctrl-C.\n";

namespace {

Status bad(std::string_view option, const std::string& why) {
  return Status::failure(std::string(option) + ": " + why);
}

bool parseUnsigned(std::string_view text, std::size_t max, std::size_t& out) {
  std::size_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value > max) return false;
  out = value;
  return true;
}

bool parseNumber(std::string_view text, double& out) {
  const std::string copy(text);
  char* end = nullptr;
  const double value = std::strtod(copy.c_str(), &end);
  if (copy.empty() || end != copy.c_str() + copy.size() || !std::isfinite(value)) return false;
  out = value;
  return true;
}

std::optional<TimecodeStandard> parseStandard(std::string_view text) {
  if (text == "none") return TimecodeStandard::None;
  if (text == "pal") return TimecodeStandard::Pal;
  if (text == "ntsc") return TimecodeStandard::Ntsc;
  if (text == "ntsc-drop") return TimecodeStandard::NtscDrop;
  if (text == "film") return TimecodeStandard::Film;
  return std::nullopt;
}

// The local time of day as a start timecode, as capture rooms usually run.
Timecode timeOfDay() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  Timecode tc;
  tc.hours = static_cast<std::uint8_t>(local.tm_hour);
  tc.minutes = static_cast<std::uint8_t>(local.tm_min);
  tc.seconds = static_cast<std::uint8_t>(std::min(local.tm_sec, 59));
  return tc;
}

Status addClip(clips::ClipResult result, Scene& scene, const std::function<void(const std::string&)>& note) {
  for (const std::string& text : result.notes) note(text);
  if (!result.ok()) return Status::failure(result.error->text());
  scene.addClip(std::make_shared<const clips::MotionClip>(std::move(result.clip)));
  return Status::success();
}

}  // namespace

Status parseProgramOptions(const std::vector<std::string_view>& args, ProgramOptions& out) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view option = args[i];
    if (option == "--help" || option == "-h") {
      out.help = true;
      continue;
    }
    if (option.substr(0, 2) != "--") return Status::failure("unexpected argument '" + std::string(option) + "'");
    if (i + 1 >= args.size()) return bad(option, "needs a value (see --help)");
    const std::string_view value = args[++i];
    std::size_t number = 0;
    if (option == "--port") {
      if (!parseUnsigned(value, 65535, number))
        return bad(option, "'" + std::string(value) + "' is not a port from 0 to 65535");
      out.server.port = static_cast<std::uint16_t>(number);
    } else if (option == "--bind") {
      out.server.bindAddress = value;
    } else if (option == "--rate") {
      double rate = 0.0;
      if (!parseNumber(value, rate) || rate < kMinProgramRateHz || rate > kMaxProgramRateHz)
        return bad(option, "'" + std::string(value) + "' is not a rate from 1 to 2000 Hz");
      out.server.frameRateHz = rate;
    } else if (option == "--timecode") {
      const auto standard = parseStandard(value);
      if (!standard) return bad(option, "'" + std::string(value) + "' is not one of none, pal, ntsc, ntsc-drop, film");
      out.timecode = *standard;
    } else if (option == "--subject") {
      const std::size_t equals = value.find('=');
      if (equals == std::string_view::npos || equals == 0 || equals + 1 == value.size())
        return bad(option, "'" + std::string(value) + "' is not NAME=FILE.bvh");
      out.bvhSubjects.push_back({std::string(value.substr(0, equals)), std::string(value.substr(equals + 1))});
    } else if (option == "--markers") {
      out.c3dFiles.emplace_back(value);
    } else if (option == "--procedural") {
      if (!parseUnsigned(value, 64, number))
        return bad(option, "'" + std::string(value) + "' is not a count from 0 to 64");
      out.procedural = number;
    } else if (option == "--unlabeled") {
      if (!parseUnsigned(value, clips::kProceduralMaxUnlabeled, number))
        return bad(option, "'" + std::string(value) + "' is not a count from 0 to " +
                               std::to_string(clips::kProceduralMaxUnlabeled));
      out.unlabeled = number;
    } else if (option == "--scale") {
      double scale = 0.0;
      if (!parseNumber(value, scale) || !(scale > 0.0))
        return bad(option, "'" + std::string(value) + "' is not a positive number");
      out.bvhScale = scale;
    } else {
      return Status::failure("unknown option '" + std::string(option) + "' (see --help)");
    }
  }
  return Status::success();
}

Status loadScene(const ProgramOptions& options, Scene& scene, const std::function<void(const std::string&)>& note) {
  scene.setSubjects({});
  for (const NamedFile& file : options.bvhSubjects) {
    clips::ClipFileOptions clipOptions;
    clipOptions.subject = file.subject;
    if (options.bvhScale) clipOptions.bvh.scaleToMillimetres = *options.bvhScale;
    if (auto s = addClip(clips::loadClipFile(file.path, clipOptions), scene, note); !s) return s;
  }
  for (const std::string& path : options.c3dFiles)
    if (auto s = addClip(clips::loadClipFile(path), scene, note); !s) return s;
  const bool anyFile = !options.bvhSubjects.empty() || !options.c3dFiles.empty();
  const std::size_t procedural = options.procedural.value_or(anyFile ? 0 : kDefaultProceduralSubjects);
  for (std::size_t i = 0; i < procedural; ++i) {
    const std::string name = "Actor" + std::to_string(i + 1);
    if (auto s = addClip(clips::makeProceduralHumanoid(name, options.server.frameRateHz, static_cast<unsigned>(i)),
                         scene, note);
        !s)
      return s;
  }
  if (options.unlabeled) scene.setUnlabeledCount(*options.unlabeled);
  scene.setTimecode(options.timecode, timeOfDay(), true);
  return Status::success();
}

}  // namespace ravlo::streamserver
