/*
 * Blocks core files through a resource limit and a process flag.
 */
#include "core_dumps.hpp"

#include <sys/prctl.h>
#include <sys/resource.h>

namespace uc::cli {

bool disable_core_dumps() noexcept {
  const rlimit none{0, 0};
  const bool limited = ::setrlimit(RLIMIT_CORE, &none) == 0;
  const bool undumpable = ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
  // Joined only here, so prctl runs even when setrlimit failed.
  return limited && undumpable;
}

}  // namespace uc::cli
