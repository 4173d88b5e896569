/*
 * Builds the text the probe prints about a client's current frame, and small wording helpers for
 * its status lines. The listings query the client afresh on each call and keep nothing between
 * calls, so a caller can compare two results to notice a change. Names pass through the display
 * filter before they are put into a line, and each listing ends with a newline that the caller may
 * have to remove.
 */
#include "stream_listing.h"

#include <algorithm>
#include <cstdarg>

#include "ravlo/cli/display_text.h"

namespace ravlo::probe {

namespace {

constexpr std::uint32_t kValuesShown = 3;

std::string Point(const double (&v)[3]) { return Formatted("(%9.1f, %9.1f, %9.1f)", v[0], v[1], v[2]); }

// A name from the stream or the command line as it may go on one line.
std::string Shown(const sdk::String& name) { return cli::displayText(name.c_str()); }

}  // namespace

// The result holds at most 511 characters; vsnprintf cuts off what is longer and still terminates
// it.
std::string Formatted(const char* format, ...) {
  char text[512];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  return text;
}

// The counts are part of the text, so a subject that gains a marker makes the result differ just
// as a new subject does.
std::string DescribeSubjects(const sdk::Client& client) {
  const std::uint32_t subjects = client.GetSubjectCount().Count;
  std::string text = Formatted("%u subject(s)\n", subjects);
  for (std::uint32_t i = 0; i < subjects; ++i) {
    const sdk::String name = client.GetSubjectName(i).Name;
    text += Formatted("  subject '%s': %u segments, %u markers\n", Shown(name).c_str(),
                      client.GetSegmentCount(name).Count, client.GetMarkerCount(name).Count);
  }
  return text;
}

std::string ListValues(const sdk::Client& client, const std::string& subject, bool yUp) {
  const sdk::String name(subject);
  // The result code of the segment count serves as the test for whether the subject exists.
  if (client.GetSegmentCount(name).Result != sdk::Result::Success)
    return "  no subject '" + Shown(name) + "' in the stream\n";
  std::string text = "  values of '" + Shown(name) + "' (mm, " + (yUp ? "Y-up" : "Z-up") + ", X forward):\n";
  // A subject with 20 segments shows its first three, and one with two shows both.
  const std::uint32_t segments = std::min(client.GetSegmentCount(name).Count, kValuesShown);
  for (std::uint32_t i = 0; i < segments; ++i) {
    const sdk::String segment = client.GetSegmentName(name, i).Name;
    const auto t = client.GetSegmentLocalTranslation(name, segment);
    text += Formatted("    segment %-14s local translation %s%s\n", Shown(segment).c_str(),
                      Point(t.Translation).c_str(), t.Occluded ? "  occluded" : "");
  }
  const std::uint32_t markers = std::min(client.GetMarkerCount(name).Count, kValuesShown);
  for (std::uint32_t i = 0; i < markers; ++i) {
    const sdk::String marker = client.GetMarkerName(name, i).Name;
    const auto m = client.GetMarkerGlobalTranslation(name, marker);
    text += Formatted("    marker  %-14s position          %s%s\n", Shown(marker).c_str(), Point(m.Translation).c_str(),
                      m.Occluded ? "  occluded" : "");
  }
  return text;
}

// There is no default case, so a compiler can warn when an enumerator is not handled. None and
// values outside the enum both end at "none".
const char* TimecodeStandardName(sdk::TimecodeStandard::Enum standard) {
  switch (standard) {
    case sdk::TimecodeStandard::PAL:
      return "PAL 25";
    case sdk::TimecodeStandard::NTSC:
      return "NTSC 30";
    case sdk::TimecodeStandard::NTSCDrop:
      return "NTSC drop";
    case sdk::TimecodeStandard::Film:
      return "film 24";
    case sdk::TimecodeStandard::None:
      break;
  }
  return "none";
}

std::string WithReason(const std::string& what, const std::string& reason) {
  if (reason.empty()) return what;
  // Only a reason that begins with the whole of what is returned alone. "connection lost" with the
  // reason "timed out" becomes "connection lost: timed out".
  if (reason.compare(0, what.size(), what) == 0) return reason;
  return what + ": " + reason;
}

}  // namespace ravlo::probe
