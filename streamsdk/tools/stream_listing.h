#pragma once
// What the probe prints about the current frame of a client: its subjects
// with their counts, a few values of one subject, and the words it puts
// around a failure.

#include <RavloDataStreamSDK/Client.h>

#include <cstdio>
#include <string>

namespace ravlo::probe {

namespace sdk = RavloDataStreamSDK::CPP;

// The subject count, then each subject with its segment and marker counts,
// one line each.
std::string DescribeSubjects(const sdk::Client& client);

// The first few segments' local translations and markers' positions of
// `subject`, with their units and axes.
std::string ListValues(const sdk::Client& client, const std::string& subject, bool yUp);

const char* TimecodeStandardName(sdk::TimecodeStandard::Enum standard);

// printf into a string.
std::string Formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));

// "<what>: <reason>", unless the reason already says what ("cannot connect to
// X: cannot connect to X: refused" would repeat itself), or is empty.
std::string WithReason(const std::string& what, const std::string& reason);

}  // namespace ravlo::probe
