/*
 * FBMalloc and FBFree wrap malloc and free, so they pair.
 */
#include <cstdlib>

#include "fbsdk/fbarray.h"

namespace ORSDK2015 {

void* FBMalloc(std::size_t size) { return std::malloc(size); }

void FBFree(void* memory) { std::free(memory); }

}  // namespace ORSDK2015
