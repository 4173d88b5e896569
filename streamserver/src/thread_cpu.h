#pragma once
// Processor time a thread has used.

#include <pthread.h>
#include <time.h>

#include <thread>

namespace ravlo::streamserver {

// Seconds of processor time `thread` has used; 0 when it is not running.
inline double threadCpuSeconds(std::thread& thread) {
  if (!thread.joinable()) return 0.0;
  clockid_t clock;
  timespec used{};
  if (pthread_getcpuclockid(thread.native_handle(), &clock) != 0 || clock_gettime(clock, &used) != 0) return 0.0;
  return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) * 1e-9;
}

}  // namespace ravlo::streamserver
