/*
 * Turns texts of the form TIME:ACTION[:ARGUMENT] into entries, checks them against a table of
 * action kinds and runs them in order of time. Add looks a kind up once and keeps a pointer to it,
 * so the kinds must be defined first and the ActionKinds must stay alive and unchanged while the
 * timeline is used. RunDue moves mNext forward through the sorted entries, so an entry runs at
 * most once.
 */
#include "timeline.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>

using namespace ORSDK2015;

namespace animhost::cli {

// Only the first two colons split the text: "2:bind:Walk:Root" gives the time "2", the kind "bind"
// and the argument "Walk:Root". On failure entry may be partly filled, so use it only after true.
bool ParseTimedEntry(std::string_view text, TimedEntry& entry, std::string& error) {
  const std::size_t first = text.find(':');
  if (first == std::string_view::npos) {
    error = "expected TIME:ACTION, not \"" + std::string(text) + "\"";
    return false;
  }
  const std::string_view time = text.substr(0, first);
  if (!ParseTime(time, entry.at)) {
    error = "\"" + std::string(time) + "\" is not " + kTimeSyntax;
    return false;
  }
  const std::string_view rest = text.substr(first + 1);
  const std::size_t second = rest.find(':');
  // Without a second colon the length is npos, and substr then takes all that is left.
  entry.kind = std::string(rest.substr(0, second));
  // Tells "bind" from "bind:", which both have an empty argument; Check treats them differently.
  entry.hasArgument = second != std::string_view::npos;
  entry.argument = entry.hasArgument ? std::string(rest.substr(second + 1)) : std::string();
  entry.text = std::string(text);
  if (entry.kind.empty()) {
    error = "the action after \"" + std::string(time) + ":\" is missing";
    return false;
  }
  return true;
}

// Names are not compared with those already there; if one is defined twice, Find returns the
// first.
void ActionKinds::Define(std::string name, Argument argument, std::string argumentName, std::string help,
                         Action action) {
  mKinds.push_back(Kind{std::move(name), argument, std::move(argumentName), std::move(help), std::move(action)});
}

const ActionKinds::Kind* ActionKinds::Find(std::string_view name) const {
  for (const Kind& kind : mKinds) {
    if (kind.name == name) return &kind;
  }
  return nullptr;
}

// An empty answer means that the entry fits its kind; any other text says what is wrong.
std::string ActionKinds::Check(const TimedEntry& entry) const {
  const Kind* kind = Find(entry.kind);
  if (!kind) {
    std::string known;
    for (const Kind& each : mKinds) known += (known.empty() ? "" : ", ") + each.name;
    return "no action \"" + entry.kind + "\" (the actions: " + known + ")";
  }
  if (kind->argument == Argument::kNone && entry.hasArgument) return kind->name + " takes no argument";
  // Testing for an empty argument covers both "click" and "click:".
  if (kind->argument == Argument::kRequired && entry.argument.empty()) {
    return kind->name + " needs " + kind->argumentName + " (" + kind->name + ":" + kind->argumentName + ")";
  }
  if (kind->argument == Argument::kOptional && entry.hasArgument && entry.argument.empty()) {
    return kind->name + ": the " + kind->argumentName + " after \":\" is empty";
  }
  return std::string();
}

std::string ActionKinds::Help() const {
  std::string text;
  for (const Kind& kind : mKinds) {
    std::string usage = kind.name;
    if (kind.argument == Argument::kOptional) usage += "[:" + kind.argumentName + "]";
    if (kind.argument == Argument::kRequired) usage += ":" + kind.argumentName;
    char line[64];
    // Pads the usage to 18 columns: "bind[:MODEL]" has 12 characters and gets six more spaces. A
    // longer usage pushes its help text to the right.
    std::snprintf(line, sizeof(line), "  %-18s ", usage.c_str());
    text += line + kind.help + "\n";
  }
  return text;
}

void AddTimedOption(CLI::App& app, const char* option, const ActionKinds& kinds, std::vector<std::string>& texts,
                    const std::string& help) {
  app.add_option(option, texts, help)
      ->type_name("TIME:ACTION[:ARGUMENT]")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
      ->check(CLI::Validator(
          [&kinds](std::string& text) {
            // The check captures kinds by reference, so kinds must live until the command line has
            // been parsed, and only kinds defined by then are accepted.
            TimedEntry entry;
            std::string error;
            if (!ParseTimedEntry(text, entry, error)) return text + ": " + error;
            const std::string wrong = kinds.Check(entry);
            return wrong.empty() ? std::string() : text + ": " + wrong;
          },
          "", "timed action"));
}

void Timeline::Add(const TimedEntry& entry, const ActionKinds& kinds) {
  // upper_bound finds the place after entries of equal time, so ties run in the order they were
  // added: A at 2, B at 1 and C at 2 run as B, A, C. Add everything before the first RunDue,
  // because mNext is not adjusted for an insertion in front of it.
  const auto after = std::upper_bound(mEntries.begin(), mEntries.end(), entry.at,
                                      [](FBTime at, const Scheduled& scheduled) { return at < scheduled.entry.at; });
  mEntries.insert(after, Scheduled{entry, kinds.Find(entry.kind)});
}

FBTime Timeline::GetLastTime() const { return mEntries.empty() ? FBTime(0) : mEntries.back().entry.at; }

// Infinity when nothing is left, so a comparison with another time picks the other one.
FBTime Timeline::GetNextTime() const { return mNext < mEntries.size() ? mEntries[mNext].entry.at : FBTime::Infinity; }

int Timeline::RunDue(FBTime elapsed, const std::function<void(const TimedEntry&)>& announce) {
  // An entry due exactly at elapsed runs too, and a late call catches up: with entries at 1, 2 and
  // 5, an elapsed time of 3 runs the first two.
  while (mNext < mEntries.size() && mEntries[mNext].entry.at <= elapsed) {
    // mNext moves on before the action runs, so an entry that fails is not tried again by the next
    // call.
    const Scheduled& scheduled = mEntries[mNext++];
    // The announcement comes first, so that a listener such as PanelSession::BeforeEntry has
    // stored the entry when its action needs it.
    if (announce) announce(scheduled.entry);
    // An entry of unknown kind counts as a failure. The first failure ends the call, and due
    // entries after it stay in the queue.
    if (!scheduled.kind || !scheduled.kind->action(scheduled.entry.argument)) return 1;
  }
  return 0;
}

}  // namespace animhost::cli
