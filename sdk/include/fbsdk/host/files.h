#pragma once
// Writing host files safely.
#include <filesystem>
#include <string_view>

#include "fbsdk/fbsdk_export.h"
#include "fbsdk/host/status.h"

namespace ORSDK2015::host {

// Replaces the file with the text, or leaves it as it was: the text goes to a
// temporary file in the same folder, which is flushed to disk and renamed over
// the file. The folder is created when missing. The message of a failure names
// the file and the reason. A path that names anything but a regular file (a
// FIFO, a device, a folder) is refused and left as it is. A symbolic link is
// followed: the file it points at is replaced and the link stays. A file
// replaced keeps its mode. Temporary files of the same file that a killed
// writer left behind are removed.
FBSDK_API Status WriteFileAtomically(const std::filesystem::path& path, std::string_view text);

// Opens a named file for reading, refusing anything but a regular file, or a
// link to one, without blocking: a FIFO or a device is never opened in a way
// that waits for a peer. A failure's message is "<path>: <what is wrong>".
// The descriptor is the caller's to close.
FBSDK_API Status OpenRegularFile(const std::filesystem::path& path, int& descriptor);

// Reads a whole regular file of at most maxBytes bytes (OpenRegularFile).
FBSDK_API Status ReadFile(const std::filesystem::path& path, std::size_t maxBytes, std::string& text);

}  // namespace ORSDK2015::host
