#pragma once
// How the process's heap hands memory back to the system.
//
// By default the C library raises its threshold for serving a block with its own mapping
// each time such a block is freed (up to 32 MB): after the first frames of an encode, later
// frame-sized buffers come from the heap arenas of the threads that ask for them and stay
// resident after they are freed, so every album encoded in one process adds to its peak.
// A fixed threshold keeps every large block in a mapping of its own, given back on free.
namespace platform {

// The fixed threshold, in bytes: below a frame's size (720 x 576 x 4 bytes), above the
// small buffers an encode asks for by the thousand.
inline constexpr int kLargeBlockBytes = 1024 * 1024;

// Call once at the start of the process, before any thread starts. False when the C library
// refused the setting (the default then stays).
bool ReturnLargeBlocksToSystem();

} // namespace platform
