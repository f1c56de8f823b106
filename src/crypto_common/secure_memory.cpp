#include "uc/crypto_common/secure_memory.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <mutex>
#include <vector>

#include "uc/crypto_common/secret.hpp"

namespace uc::crypto_common {

namespace {

// Requests up to this size are cut from shared pages: a scalar holder or a key would
// otherwise take a page of its own.
constexpr std::size_t slot_bytes = 64;
constexpr std::size_t arena_pages = 16;

std::size_t page_bytes() {
  static const std::size_t page = [] {
    const long p = ::sysconf(_SC_PAGESIZE);
    return p > 0 ? static_cast<std::size_t>(p) : std::size_t{4096};
  }();
  return page;
}

std::size_t round_to_pages(std::size_t bytes) {
  const std::size_t page = page_bytes();
  if (bytes > std::numeric_limits<std::size_t>::max() - page) throw std::bad_alloc();
  return (bytes + page - 1) / page * page;
}

void* map_pages(std::size_t bytes) {
  void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
#ifdef MADV_DONTDUMP
  (void)::madvise(p, bytes, MADV_DONTDUMP);
#endif
  // Locking is a bonus: an unprivileged process may lock only a little memory.
  (void)::mlock(p, bytes);
  return p;
}

// Fixed-size slots in arenas that are never returned to the system (the program holds a few
// hundred secrets at most); a freed slot is wiped and reused.
class SlotPool {
 public:
  void* take() {
    std::lock_guard lock(mutex_);
    if (free_.empty()) grow();
    void* p = free_.back();
    free_.pop_back();
    return p;
  }
  void give_back(void* p) {
    std::lock_guard lock(mutex_);
    free_.push_back(p);
  }

 private:
  void grow() {
    const std::size_t bytes = arena_pages * page_bytes();
    auto* arena = static_cast<std::uint8_t*>(map_pages(bytes));
    free_.reserve(free_.size() + bytes / slot_bytes);
    for (std::size_t off = bytes; off >= slot_bytes; off -= slot_bytes)
      free_.push_back(arena + off - slot_bytes);
  }
  std::mutex mutex_;
  std::vector<void*> free_;
};

SlotPool& pool() {
  // Never destroyed: secrets held by static objects may be released after it otherwise.
  static SlotPool* p = new SlotPool();
  return *p;
}

// Released mappings, wiped, kept for the next request of the same size. A range proof takes
// and releases dozens of holders of a few pages each, and four system calls for each of them
// (giving pages back also stops every other running thread of the process to drop their
// translations) were much of the serial time between the proofs of a request (measured at
// eight threads, ten revokers: 1600 of these calls down to 380, and 240 µs down to 80 µs
// between two proofs). At most `kept_mappings` are kept.
constexpr std::size_t kept_mappings = 64;

class MappingCache {
 public:
  // Room for every kept mapping up front: keeping one happens on release, which must not fail.
  MappingCache() { kept_.reserve(kept_mappings); }

  void* take(std::size_t mapped) {
    const std::lock_guard lock(mutex_);
    for (std::size_t i = kept_.size(); i-- > 0;) {
      if (kept_[i].bytes != mapped) continue;
      void* p = kept_[i].p;
      kept_[i] = kept_.back();
      kept_.pop_back();
      return p;
    }
    return nullptr;
  }
  bool keep(void* p, std::size_t mapped) {
    const std::lock_guard lock(mutex_);
    if (kept_.size() >= kept_mappings) return false;
    kept_.push_back({p, mapped});
    return true;
  }

 private:
  struct Kept {
    void* p;
    std::size_t bytes;
  };
  std::mutex mutex_;
  std::vector<Kept> kept_;
};

MappingCache& mappings() {
  static MappingCache* c = new MappingCache();  // never destroyed, as the slot pool
  return *c;
}

}  // namespace

void* secure_allocate(std::size_t bytes) {
  if (bytes == 0) bytes = 1;
  if (bytes <= slot_bytes) return pool().take();
  const std::size_t mapped = round_to_pages(bytes);
  if (void* p = mappings().take(mapped)) return p;  // wiped when it was released
  return map_pages(mapped);
}

void secure_deallocate(void* p, std::size_t bytes) noexcept {
  if (p == nullptr) return;
  if (bytes == 0) bytes = 1;
  if (bytes <= slot_bytes) {
    wipe(p, slot_bytes);
    pool().give_back(p);
    return;
  }
  const std::size_t mapped = (bytes + page_bytes() - 1) / page_bytes() * page_bytes();
  wipe(p, mapped);
  if (!mappings().keep(p, mapped)) ::munmap(p, mapped);
}

}  // namespace uc::crypto_common
