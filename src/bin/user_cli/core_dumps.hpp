// The process holds seed phrases and private keys in memory; a core file would carry them to
// disk (a crash, or SIGQUIT typed at a prompt).
#pragma once

namespace uc::cli {

// Sets the core-file limit to zero (soft and hard, so no child of ours can raise it again)
// and marks the process not dumpable, which also keeps other unprivileged processes from
// attaching to it. Called first in main, before any secret exists. Returns false when one
// of the two could not be set; the program runs on either way.
bool disable_core_dumps() noexcept;

}  // namespace uc::cli
