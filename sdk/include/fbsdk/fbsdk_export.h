#pragma once
// Symbols of libfbsdk that plug-ins and the host program may use. The library
// is built with hidden visibility; only what carries this macro is exported.
#define FBSDK_API __attribute__((visibility("default")))
