// The values of animhost run's command line are outside input: times, timed
// actions and settings must parse without harm, and what they accept must
// hold what the run relies on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "animhost/ui_action.h"
#include "config_assignment.h"
#include "panel_session.h"
#include "timeline.h"

using namespace animhost::cli;

namespace {

const ActionKinds& Kinds() {
  static const ActionKinds kinds = [] {
    ActionKinds made;
    const auto nothing = [](const std::string&) { return true; };
    made.Define("start", ActionKinds::Argument::kNone, "", "", nothing);
    made.Define("bind", ActionKinds::Argument::kOptional, "MODEL", "", nothing);
    made.Define("click", ActionKinds::Argument::kRequired, "CONTROL", "", nothing);
    return made;
  }();
  return kinds;
}

// The --ui kinds of animhost run; their actions never run here.
const ActionKinds& UIKinds() {
  static PanelSession session;
  static const ActionKinds kinds = [] {
    ActionKinds made;
    session.DefineActions(made);
    return made;
  }();
  return kinds;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  ORSDK2015::FBTime time;
  if (ParseTime(text, time) && time < ORSDK2015::FBTime(0)) std::abort();

  // A UI action that --ui takes goes on the run's timeline as an entry of its verb.
  if (animhost::UIAction action; animhost::ParseUIAction(text, action)) {
    TimedEntry asEntry;
    std::string why;
    if (!ParseTimedEntry(text, asEntry, why) || asEntry.at != action.at || !UIKinds().Check(asEntry).empty()) {
      std::abort();
    }
  }

  TimedEntry entry;
  std::string error;
  if (ParseTimedEntry(text, entry, error)) {
    if (entry.kind.empty() || entry.kind.find(':') != std::string::npos || entry.at < ORSDK2015::FBTime(0)) {
      std::abort();
    }
    if (Kinds().Check(entry).empty()) {
      Timeline timeline;
      timeline.Add(entry, Kinds());
      if (timeline.RunDue(entry.at, nullptr) != 0 || timeline.GetNextTime() != ORSDK2015::FBTime::Infinity) {
        std::abort();
      }
    }
  } else if (error.empty()) {
    std::abort();  // a refusal says why
  }

  ConfigAssignment assignment;
  error.clear();
  if (ParseConfigAssignment(text, assignment, error)) {
    const std::string& file = assignment.file;
    if (file.empty() || file == "." || file == ".." || file.find('/') != std::string::npos || assignment.key.empty() ||
        assignment.section.empty()) {
      std::abort();  // only a plain file name of the config folder, with a section and a key
    }
  } else if (error.empty()) {
    std::abort();
  }
  return 0;
}
