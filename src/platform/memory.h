// Memory for large blocks: how much the machine can give this process, and one allocator for the
// big blocks (image store, view and render buffers, scene arrays, file buffer) that maps them
// with their pages already in place and keeps freed blocks for the next open.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>

namespace dax {

// Bytes the process can still take: the smallest of physical memory, the address-space and data
// limits (when set) and the control group's memory limit (when there is one), each less what is
// already used against it, less a margin. Never negative.
uint64_t memory_available();

// When not negative, memory_available returns this instead of asking the system (tests set it).
extern int64_t memory_available_override;

// 1 when a new block of `bytes` fits in memory_available, else 0.
int memory_fits(uint64_t bytes);

// "N MB" figures for messages: bytes in MiB, rounded up.
unsigned long long mega_bytes(uint64_t bytes);

// A block of at least `bytes` bytes, aligned to 64, or null when it does not fit memory_available
// or cannot be had. Contents are undefined. A block freed earlier is handed out again when its
// size fits; a new large block is mapped with its pages populated in one go (the first write to
// a fresh page otherwise costs a fault of its own).
void* big_alloc(uint64_t bytes);
// As big_alloc, but a new large block comes without its pages in place: the caller brings them
// in with big_prefault (in parts, side by side with other work), or its first writes fault them
// in. For a block that is filled while it is being computed.
void* big_alloc_lazy(uint64_t bytes);
// A kept block of at least `bytes` bytes, or null when none is kept: never fresh memory. For
// working space that has a slower way without it.
void* big_alloc_kept(uint64_t bytes);
// As big_alloc, with every byte 0.
void* big_calloc(uint64_t bytes);
// Returns a block of big_alloc (null is ignored). Large blocks are kept for reuse.
void big_free(void* p);
// Returns a block of big_alloc to the system at once, not kept: for a block whose place a larger
// one is about to take (null is ignored).
void big_release(void* p);
// Usable bytes of a block of big_alloc (0 for null).
uint64_t big_size(const void* p);
// Lets go of every kept block.
void big_trim();
// Faults in for writing the whole pages inside [p, p + bytes) of memory taken elsewhere (a heap
// block that is about to be written whole), as big_alloc does for its own blocks. The bytes are
// kept; a range the system will not fault in is left as it is.
void big_prefault(void* p, uint64_t bytes);

// Up to two ranges of memory (blocks of big_alloc_lazy) brought in piece by piece, from the
// start of the first on, by every thread that calls prefault_pieces: the first-touch cost of fresh
// memory runs on threads that have nothing else to do, ahead of the one that fills the block.
struct PrefaultQueue {
  void* start[2] = {nullptr, nullptr};
  uint64_t bytes[2] = {0, 0};
  std::atomic<uint64_t> next{0};  // the next piece, counted over both ranges
};
// Brings in pieces of the queue's ranges until none is left.
void prefault_pieces(PrefaultQueue& q);

}  // namespace dax
