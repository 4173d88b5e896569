#pragma once
// Marks what libRavloMoBuStreamData exports; everything else stays hidden.
#if defined(RAVLO_STREAMSDK_BUILDING)
#define RAVLO_STREAMSDK_API __attribute__((visibility("default")))
#else
#define RAVLO_STREAMSDK_API
#endif
