#pragma once
// What a test process holds of the system, to see that a round of work
// leaves nothing behind.
#include <dirent.h>

namespace device_test {

inline int CountEntries(const char* folder) {
  DIR* dir = opendir(folder);
  if (!dir) return -1;
  int count = 0;
  while (const dirent* entry = readdir(dir)) count += entry->d_name[0] != '.';
  closedir(dir);
  return count;
}

// Open descriptors, less the one that reads the list.
inline int CountDescriptors() { return CountEntries("/proc/self/fd") - 1; }
inline int CountThreads() { return CountEntries("/proc/self/task"); }

}  // namespace device_test
