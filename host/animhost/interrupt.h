#pragma once
// Ctrl-C (and SIGTERM) ends a command's long work early; a second one ends
// the program at once.
namespace animhost::cli {

void CatchInterrupt();
// Whether Ctrl-C came since CatchInterrupt; any thread.
bool WasInterrupted();

}  // namespace animhost::cli
