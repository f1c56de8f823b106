// main turns core files off before anything else; the function it calls is checked in a
// child process, since it changes the process for good.
#include "core_dumps.hpp"

#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace uc::cli {
namespace {

TEST(CoreDumps, AreTurnedOffForTheWholeProcess) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Start from a process that would write a core file.
    rlimit any{RLIM_INFINITY, RLIM_INFINITY};
    ::getrlimit(RLIMIT_CORE, &any);
    any.rlim_cur = any.rlim_max;
    ::setrlimit(RLIMIT_CORE, &any);
    ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
    const bool ok = disable_core_dumps();
    rlimit after{};
    ::getrlimit(RLIMIT_CORE, &after);
    int code = 0;
    if (!ok) code |= 1;
    if (after.rlim_cur != 0) code |= 2;
    if (after.rlim_max != 0) code |= 4;  // and cannot be raised again
    if (::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 0) code |= 8;
    ::_exit(code);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: failure reported, 2: soft limit, 4: hard limit, "
                                       "8: still dumpable";
}

}  // namespace
}  // namespace uc::cli
