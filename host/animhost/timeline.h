#pragma once
// The timeline of animhost run: actions at times since the run began, given
// on the command line as TIME:ACTION or TIME:ACTION:ARGUMENT, TIME in the
// command line's one time syntax (animhost/time_text.h). Each option that
// takes such entries (--at for the device, others for other kinds) has its
// own table of action kinds; all of them go into one timeline.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "animhost/time_text.h"
#include "fbsdk/fbtime.h"

namespace CLI {
class App;
}

namespace animhost::cli {

using animhost::kTimeSyntax;
using animhost::ParseTime;
using animhost::TimeText;

struct TimedEntry {
  ORSDK2015::FBTime at;
  std::string kind;
  std::string argument;  // everything after the second ":", colons and all; may be empty
  bool hasArgument = false;
  std::string text;  // as given
};

// TIME:KIND or TIME:KIND:ARGUMENT; error says what is wrong.
bool ParseTimedEntry(std::string_view text, TimedEntry& entry, std::string& error);

// The action kinds of one option.
class ActionKinds {
 public:
  enum class Argument { kNone, kOptional, kRequired };
  // Does the action; false when it failed (it has said why).
  using Action = std::function<bool(const std::string& argument)>;

  // argumentName names the argument in the help ("MODEL"); help says what the
  // action does.
  void Define(std::string name, Argument argument, std::string argumentName, std::string help, Action action);
  // Empty when the entry is one of these kinds with a fitting argument,
  // otherwise what is wrong with it.
  std::string Check(const TimedEntry& entry) const;
  // One line per kind, for --help.
  std::string Help() const;

 private:
  friend class Timeline;
  struct Kind {
    std::string name;
    Argument argument;
    std::string argumentName;
    std::string help;
    Action action;
  };
  const Kind* Find(std::string_view name) const;
  std::vector<Kind> mKinds;
};

// Adds option (such as "--at") to the command: repeatable, each value a timed
// entry of kinds, checked while the command line is parsed.
void AddTimedOption(CLI::App& app, const char* option, const ActionKinds& kinds, std::vector<std::string>& texts,
                    const std::string& help);

// The entries of a run, run in time order; entries at the same time run in
// the order they were added.
class Timeline {
 public:
  // Adds a checked entry (ActionKinds::Check), before the run; kinds must
  // outlive the timeline.
  void Add(const TimedEntry& entry, const ActionKinds& kinds);
  bool IsEmpty() const { return mEntries.empty(); }
  // The time of the last entry; 0 without entries.
  ORSDK2015::FBTime GetLastTime() const;
  // When the next entry that has not run is due; FBTime::Infinity when none.
  ORSDK2015::FBTime GetNextTime() const;
  // Runs the entries due at elapsed that have not run yet, announcing each
  // first, up to the first that fails; answers 1 when one failed, else 0.
  int RunDue(ORSDK2015::FBTime elapsed, const std::function<void(const TimedEntry&)>& announce);

 private:
  struct Scheduled {
    TimedEntry entry;
    const ActionKinds::Kind* kind;
  };
  std::vector<Scheduled> mEntries;  // sorted by time, stable
  std::size_t mNext = 0;
};

}  // namespace animhost::cli
