#pragma once
// The process-wide settings of the memory allocator, kept in one place. Memory the process has
// never touched costs far more to fill than memory it reuses (on some virtual machines ten times
// more), and a program that builds and frees full-screen pictures page after page pays that on
// every page unless freed memory is taken again.

namespace platform {

// Few allocator pools for the threads: a thread that comes and goes (a media pipeline's streaming
// threads) otherwise gets a pool of its own, and what it allocates lands in untouched memory.
// Safe to call more than once and from any thread.
void LimitAllocatorPools();

// Keeps freed large blocks (full-screen pictures, frame buffers) in the process for reuse
// instead of handing them back to the system at once: the next page's pictures land in memory
// already touched. The process keeps up to its largest working set resident. Call once at
// the start of the program, before any thread exists.
void KeepFreedLargeBlocks();

}  // namespace platform
