#pragma once
// Memory for the keys that curves append. A curve that records takes a new
// chunk every few seconds, and a scene records thousands of curves at once:
// from the heap, each new chunk meets fresh pages (page faults on the
// recording thread), and the chunks being written lie on thousands of
// distinct small pages, more than the TLB holds. Here chunks are cut from
// large blocks that a background thread maps, with huge pages where the
// system gives them, and touches before anyone needs them.
#include <cstddef>

#include "fbsdk/host/curve_keys.h"

namespace ORSDK2015 {
namespace detail {

// Room for bytes, from a touched block; null when the room is too large or
// no block is ready and mayMap is false (the caller then takes the heap).
// With mayMap the caller maps a block itself when none is ready: for threads
// that may wait, never the recording one. Any thread.
void* TakeKeyRoom(std::size_t bytes, bool mayMap);
// Gives back a room that TakeKeyRoom gave, with the same size. Any thread.
void GiveKeyRoom(void* room, std::size_t bytes);

}  // namespace detail
}  // namespace ORSDK2015
