#pragma once
// Whole-file reading for the clip readers, with a size limit and errors that name the file.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "ravlo/clips/motion_clip.h"

namespace ravlo::clips::detail {

inline constexpr std::size_t kMaxClipFileBytes = std::size_t{1} << 30;

// Reads `path` into `out`; an error names the path and why it could not be read.
std::optional<ClipError> readWholeFile(const std::filesystem::path& path, std::string& out);

// `text` cut to a readable length with bytes outside printable ASCII shown as \xNN, for error messages.
std::string printable(std::string_view text);

}  // namespace ravlo::clips::detail
