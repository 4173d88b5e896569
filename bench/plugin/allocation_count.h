#pragma once
// Heap allocations of the calling thread, counted by this program's global
// operator new, which the benchmark linking allocation_count.cpp replaces.

// The allocations the calling thread has made so far.
long long AllocationsOnThisThread();
