#pragma once

// The one export macro of libDebugServices. Everything else in the library is
// hidden; on ELF the same attribute serves the library and its users.
#define DEBUGSERVICES_API __attribute__((visibility("default")))
