// Memory for secrets (seeds, phrases, passwords, private keys and scalars): whole pages that
// are left out of core dumps and, where the lock limit allows, kept out of swap; every byte is
// wiped before it is given back. The wiping holders allocate from here.
#pragma once

#include <cstddef>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

namespace uc::crypto_common {

// `bytes` of zeroed memory, aligned for any type; throws std::bad_alloc when the system has
// no memory left. Small requests share pages; the pages are excluded from core dumps
// (madvise MADV_DONTDUMP) and locked in memory when mlock allows it (a refused lock is
// tolerated: the lock limit of an unprivileged process is small).
[[nodiscard]] void* secure_allocate(std::size_t bytes);
// Wipes and releases memory from secure_allocate; `bytes` is the size that was asked for.
void secure_deallocate(void* p, std::size_t bytes) noexcept;

// An allocator over secure_allocate, for the standard containers that hold secrets. Growth
// of such a container wipes the old buffer as it is released.
template <class T>
struct SecureAllocator {
  using value_type = T;

  SecureAllocator() noexcept = default;
  template <class U>
  SecureAllocator(const SecureAllocator<U>&) noexcept {}  // NOLINT(google-explicit-constructor)

  [[nodiscard]] T* allocate(std::size_t n) {
    if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(secure_allocate(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { secure_deallocate(p, n * sizeof(T)); }

  template <class U>
  bool operator==(const SecureAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace uc::crypto_common
