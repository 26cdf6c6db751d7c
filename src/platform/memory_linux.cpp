#include "platform/memory.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>

#include "platform/platform.h"

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14
#endif

namespace dax {

int64_t memory_available_override = -1;

namespace {

constexpr uint64_t kMiB = uint64_t(1) << 20;
constexpr uint64_t kNoLimit = uint64_t(1) << 62;  // limits at or above this count as none
constexpr uint64_t kHead = 64;                    // bytes before every block: its record
constexpr uint64_t kMapFrom = 1 * kMiB;           // smaller blocks come from the heap
constexpr uint32_t kMagic = 0x6d656d42;
constexpr int kKeep = 8;  // freed large blocks kept for reuse

struct Head {
  uint64_t mapped;  // bytes mapped from the head on, 0 for a heap block
  uint64_t usable;  // bytes after the head
  uint32_t magic;
  uint32_t fresh;  // 1 while a mapped block has never been handed out (its bytes are 0)
};
static_assert(sizeof(Head) <= kHead, "the head fits before the block");

std::mutex pool_mutex;
Head* kept[kKeep];    // freed large blocks, oldest first
uint64_t kept_bytes;  // their mapped bytes

uint64_t page_size() {
  long p = sysconf(_SC_PAGESIZE);
  return p > 0 ? static_cast<uint64_t>(p) : 4096;
}

// A number from the first line of a file, or 0 when it cannot be read ("max" reads as none).
uint64_t read_number(const std::string& path) {
  FILE* f = fopen(path.c_str(), "r");
  if (!f) return 0;
  char line[64] = {0};
  const bool got = fgets(line, sizeof line, f) != nullptr;
  fclose(f);
  if (!got) return 0;
  if (strncmp(line, "max", 3) == 0) return kNoLimit;
  return strtoull(line, nullptr, 10);
}

// The control group's memory limit and use (v2 or v1); false when there is no limit.
bool cgroup_memory(uint64_t* limit, uint64_t* used) {
  FILE* f = fopen("/proc/self/cgroup", "r");
  if (!f) return false;
  std::string v2, v1;
  char line[1024];
  while (fgets(line, sizeof line, f)) {
    line[strcspn(line, "\n")] = 0;
    if (strncmp(line, "0::", 3) == 0) v2 = line + 3;
    const char* m = strstr(line, ":memory:");
    if (m) v1 = m + 8;
  }
  fclose(f);
  const std::string bases[2][2] = {{"/sys/fs/cgroup" + v2, "/sys/fs/cgroup"},
                                   {"/sys/fs/cgroup/memory" + v1, "/sys/fs/cgroup/memory"}};
  const char* limit_name[2] = {"/memory.max", "/memory.limit_in_bytes"};
  const char* used_name[2] = {"/memory.current", "/memory.usage_in_bytes"};
  for (int kind = 0; kind < 2; kind++) {
    for (const std::string& base : bases[kind]) {
      const uint64_t l = read_number(base + limit_name[kind]);
      if (l == 0) continue;  // no such file here
      if (l >= kNoLimit) break;
      *limit = l;
      *used = read_number(base + used_name[kind]);
      return true;
    }
  }
  return false;
}

// Pages of the process from /proc/self/statm: address space, resident, data.
void process_pages(uint64_t* size, uint64_t* resident, uint64_t* data) {
  *size = *resident = *data = 0;
  FILE* f = fopen("/proc/self/statm", "r");
  if (!f) return;
  unsigned long long s = 0, r = 0, shared = 0, text = 0, lib = 0, d = 0;
  if (fscanf(f, "%llu %llu %llu %llu %llu %llu", &s, &r, &shared, &text, &lib, &d) == 6)
    *size = s, *resident = r, *data = d;
  fclose(f);
}

// Room left under one limit.
void take_limit(uint64_t limit, uint64_t used, uint64_t* room, uint64_t* smallest) {
  const uint64_t left = used < limit ? limit - used : 0;
  if (left < *room) *room = left;
  if (limit < *smallest) *smallest = limit;
}

Head* head_of(void* p) {
  return reinterpret_cast<Head*>(static_cast<unsigned char*>(p) - kHead);
}

void* block_of(Head* h) {
  return reinterpret_cast<unsigned char*>(h) + kHead;
}

void unmap(Head* h) {
  munmap(h, h->mapped);
}

// Faults in every page of the block for writing, several parts at once for a large block (on a
// virtual machine the host's first touch of a page dominates, and it goes faster side by side).
// 0, or the errno of the first part that failed.
int populate(unsigned char* p, uint64_t bytes) {
  constexpr uint64_t kPart = 4 * kMiB;  // a multiple of the huge page size
  uint64_t parts = bytes / kPart;
  const uint64_t cpus = static_cast<uint64_t>(online_processors());
  if (parts > cpus) parts = cpus;
  if (parts > 8) parts = 8;
  if (parts < 2) return madvise(p, bytes, MADV_POPULATE_WRITE) == 0 ? 0 : errno;
  const uint64_t each = (bytes / parts + 2 * kMiB - 1) / (2 * kMiB) * (2 * kMiB);
  std::atomic<int> failed{0};
  split_work(static_cast<int>(parts), [&](int k) {
    const uint64_t from = each * static_cast<uint64_t>(k);
    if (from >= bytes) return;
    const uint64_t len = bytes - from < each ? bytes - from : each;
    if (madvise(p + from, len, MADV_POPULATE_WRITE) != 0) {
      int expected = 0;
      failed.compare_exchange_strong(expected, errno);
    }
  });
  return failed.load();
}

// Maps `bytes` with every page in place (unless `lazy`): huge pages where the system gives them,
// the pages faulted in by madvise; without that call, MAP_POPULATE; without that, a plain mapping.
Head* map_populated(uint64_t bytes, bool lazy = false) {
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
#ifdef MADV_HUGEPAGE
  madvise(p, bytes, MADV_HUGEPAGE);
#endif
  if (lazy) return static_cast<Head*>(p);
  const int err = populate(static_cast<unsigned char*>(p), bytes);
  if (err != 0) {
    if (err == ENOMEM) {  // the pages cannot be had
      munmap(p, bytes);
      return nullptr;
    }
    munmap(p, bytes);
    p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1,
             0);
    if (p == MAP_FAILED)
      p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
  }
  return static_cast<Head*>(p);
}

// A kept block of at least `bytes` and at most about twice that, or null; the caller holds the
// lock.
Head* take_kept(uint64_t bytes) {
  int best = -1;
  for (int i = 0; i < kKeep; i++) {
    Head* h = kept[i];
    if (!h || h->usable < bytes || h->usable > 2 * bytes + 4 * kMiB) continue;
    if (best < 0 || h->usable < kept[best]->usable) best = i;
  }
  if (best < 0) return nullptr;
  Head* h = kept[best];
  for (int i = best; i + 1 < kKeep; i++) kept[i] = kept[i + 1];
  kept[kKeep - 1] = nullptr;
  kept_bytes -= h->mapped;
  return h;
}

void trim_locked() {
  for (Head*& h : kept) {
    if (h) unmap(h);
    h = nullptr;
  }
  kept_bytes = 0;
}

uint64_t system_available() {
  const uint64_t page = page_size();
  uint64_t size = 0, resident = 0, data = 0;
  process_pages(&size, &resident, &data);
  uint64_t room = kNoLimit, smallest = kNoLimit;
  const long phys = sysconf(_SC_PHYS_PAGES);
  if (phys > 0) take_limit(static_cast<uint64_t>(phys) * page, resident * page, &room, &smallest);
  rlimit rl;
  if (getrlimit(RLIMIT_AS, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY)
    take_limit(rl.rlim_cur, size * page, &room, &smallest);
  if (getrlimit(RLIMIT_DATA, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY)
    take_limit(rl.rlim_cur, data * page, &room, &smallest);
  uint64_t limit = 0, used = 0;
  if (cgroup_memory(&limit, &used)) take_limit(limit, used, &room, &smallest);
  if (smallest >= kNoLimit) return room;
  const uint64_t margin = smallest / 16 + 32 * kMiB;
  return room > margin ? room - margin : 0;
}

}  // namespace

uint64_t memory_available() {
  if (memory_available_override >= 0) return static_cast<uint64_t>(memory_available_override);
  uint64_t kept_now;
  {
    std::lock_guard<std::mutex> lock(pool_mutex);
    kept_now = kept_bytes;  // kept blocks are let go before a new one is refused
  }
  return system_available() + kept_now;
}

int memory_fits(uint64_t bytes) {
  return bytes <= memory_available() ? 1 : 0;
}

unsigned long long mega_bytes(uint64_t bytes) {
  return (bytes + kMiB - 1) / kMiB;
}

namespace {

void* alloc_block(uint64_t bytes, bool lazy) {
  if (bytes > kNoLimit) return nullptr;
  if (bytes < kMapFrom) {
    void* p = nullptr;
    if (posix_memalign(&p, kHead, kHead + (bytes ? bytes : 1)) != 0) return nullptr;
    Head* h = static_cast<Head*>(p);
    *h = Head{0, bytes, kMagic, 0};
    return block_of(h);
  }
  std::lock_guard<std::mutex> lock(pool_mutex);
  Head* h = take_kept(bytes);
  if (h) {
    h->fresh = 0;
    return block_of(h);
  }
  if (memory_available_override >= 0 ? bytes > static_cast<uint64_t>(memory_available_override)
                                     : bytes > system_available() + kept_bytes)
    return nullptr;
  const uint64_t page = page_size();
  const uint64_t mapped = (kHead + bytes + page - 1) / page * page;
  if (mapped > system_available()) trim_locked();  // room for the new block first
  h = map_populated(mapped, lazy);
  if (!h) {
    trim_locked();
    h = map_populated(mapped, lazy);
  }
  if (!h) return nullptr;
  *h = Head{mapped, mapped - kHead, kMagic, 1};
  return block_of(h);
}

}  // namespace

void* big_alloc(uint64_t bytes) {
  return alloc_block(bytes, false);
}

void* big_alloc_lazy(uint64_t bytes) {
  return alloc_block(bytes, true);
}

void* big_alloc_kept(uint64_t bytes) {
  if (bytes < kMapFrom) return big_alloc(bytes);
  std::lock_guard<std::mutex> lock(pool_mutex);
  Head* h = take_kept(bytes);
  if (!h) return nullptr;
  h->fresh = 0;
  return block_of(h);
}

void* big_calloc(uint64_t bytes) {
  void* p = big_alloc(bytes);
  if (!p) return nullptr;
  Head* h = head_of(p);
  if (!h->fresh) memset(p, 0, bytes);
  return p;
}

void big_free(void* p) {
  if (!p) return;
  Head* h = head_of(p);
  if (h->magic != kMagic) abort();  // not a block of big_alloc: memory is already damaged
  if (h->mapped == 0) {
    h->magic = 0;
    free(h);
    return;
  }
  std::lock_guard<std::mutex> lock(pool_mutex);
  h->fresh = 0;
  if (kept[kKeep - 1]) {  // full: the oldest goes
    kept_bytes -= kept[0]->mapped;
    unmap(kept[0]);
    for (int i = 0; i + 1 < kKeep; i++) kept[i] = kept[i + 1];
    kept[kKeep - 1] = nullptr;
  }
  for (Head*& slot : kept) {
    if (slot) continue;
    slot = h;
    kept_bytes += h->mapped;
    break;
  }
  // Kept blocks may not hold more than a quarter of what the machine could still give.
  while (kept_bytes > 0 && kept_bytes > system_available() / 4) {
    kept_bytes -= kept[0]->mapped;
    unmap(kept[0]);
    for (int i = 0; i + 1 < kKeep; i++) kept[i] = kept[i + 1];
    kept[kKeep - 1] = nullptr;
  }
}

void big_release(void* p) {
  if (!p) return;
  Head* h = head_of(p);
  if (h->magic != kMagic) abort();
  h->magic = 0;
  if (h->mapped == 0) {
    free(h);
    return;
  }
  unmap(h);
}

uint64_t big_size(const void* p) {
  if (!p) return 0;
  return reinterpret_cast<const Head*>(static_cast<const unsigned char*>(p) - kHead)->usable;
}

void big_prefault(void* p, uint64_t bytes) {
  if (!p || bytes == 0) return;
  const uint64_t page = page_size();
  const uint64_t from = (reinterpret_cast<uintptr_t>(p) + page - 1) / page * page;
  const uint64_t to = (reinterpret_cast<uintptr_t>(p) + bytes) / page * page;
  if (to <= from || to - from < kMapFrom) return;  // a few pages: their faults cost little
  unsigned char* q = reinterpret_cast<unsigned char*>(from);
#ifdef MADV_HUGEPAGE
  madvise(q, to - from, MADV_HUGEPAGE);
#endif
  populate(q, to - from);
}

void big_trim() {
  std::lock_guard<std::mutex> lock(pool_mutex);
  trim_locked();
}

void prefault_pieces(PrefaultQueue& q) {
  constexpr uint64_t kPiece = 4 * kMiB;  // a multiple of the huge page size
  constexpr uint64_t kHuge = 2 * kMiB;
  for (bool found = true; found;) {
    found = false;
    uint64_t k = q.next.fetch_add(1);
    for (int r = 0; r < 2; r++) {
      if (!q.start[r] || q.bytes[r] == 0) continue;
      // Pieces start on huge-page boundaries, so that neighbours meet on whole pages.
      const uintptr_t lo = reinterpret_cast<uintptr_t>(q.start[r]);
      const uintptr_t hi = lo + q.bytes[r];
      const uintptr_t base = lo / kHuge * kHuge;
      const uint64_t pieces = (hi - base + kPiece - 1) / kPiece;
      if (k >= pieces) {
        k -= pieces;
        continue;
      }
      const uintptr_t from = base + k * kPiece;
      const uintptr_t a = from < lo ? lo : from;
      const uintptr_t b = hi - from > kPiece ? from + kPiece : hi;
      big_prefault(reinterpret_cast<void*>(a), b - a);
      found = true;
      break;
    }
  }
}

}  // namespace dax
