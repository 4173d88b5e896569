#pragma once

// The one export macro of libVStd. The same attribute serves both sides: on
// ELF, a declaration with default visibility is what lets another module (for
// instance DebugServices) refer to the symbol without owning it.
#define VSTD_API __attribute__((visibility("default")))
