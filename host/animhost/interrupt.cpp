/*
 * Turns SIGINT and SIGTERM into a flag that long work can poll.
 */
#include "interrupt.h"

#include <signal.h>

#include <atomic>

namespace animhost::cli {
namespace {

std::atomic<bool> gInterrupted{false};
// A signal handler may only touch an atomic that takes no lock.
static_assert(std::atomic<bool>::is_always_lock_free);

void OnInterrupt(int) { gInterrupted.store(true); }

}  // namespace

void CatchInterrupt() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  // The first delivery restores the default action for that signal, so a second one of the same
  // kind terminates the process.
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool WasInterrupted() { return gInterrupted.load(); }

}  // namespace animhost::cli
