// One small pool of worker threads for work that is independent by nature (decoding the points
// of a file, the folding and the sums inside one proof). The calling thread always takes part,
// so with one thread everything runs on the caller, in index order, exactly as a plain loop.
//
// Results never depend on the number of threads: callers give every index its own output
// slot and combine the slots in index order afterwards.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

namespace uc::thread_pool {

// The most threads the default takes, whatever the machine has: beyond this the work of one
// command is split too finely to gain more than the threads cost to wake.
inline constexpr std::size_t default_thread_limit = 8;
// The most threads UC_THREADS may ask for.
inline constexpr std::size_t max_threads = 64;

// A UC_THREADS value: a decimal number from 1 to max_threads, nothing else (no sign, no spaces,
// no suffix). Anything else gives no value, and the default is used.
[[nodiscard]] std::optional<std::size_t> parse_thread_count(std::string_view text);

// UC_THREADS if it is valid, otherwise hardware_concurrency() capped at default_thread_limit
// (1 when the machine does not say).
[[nodiscard]] std::size_t default_thread_count();

// The threads that parallel work uses now, the calling thread included (at least 1).
[[nodiscard]] std::size_t thread_count();

// For tests and benchmarks: use `n` threads from now on (0 restores the default). Not to be
// called while parallel work runs.
void set_thread_count(std::size_t n);

// Makes the pool's threads for thread_count() on a thread of its own and returns at once, so
// that a command's first parallel job finds them ready; nothing with one thread.
void start_workers_in_background();

// A non-owning reference to a callable taking an index.
class IndexTask {
 public:
  template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, IndexTask>)
  explicit IndexTask(F& f) noexcept
      : object_(const_cast<void*>(static_cast<const void*>(std::addressof(f)))),
        call_([](void* o, std::size_t i) { (*static_cast<F*>(o))(i); }) {}
  void operator()(std::size_t i) const { call_(object_, i); }

 private:
  void* object_;
  void (*call_)(void*, std::size_t);
};

// Runs task(i) for every i in [0, count) and returns when all have finished. The indices are
// shared out among the pool's threads and the caller; with one thread, when count < 2, or when
// called from inside a task (nested work), they run on the calling thread in order. An
// exception thrown by a task is rethrown here after every started task has ended (the first
// one, in time, when several throw).
void run_indexed(std::size_t count, IndexTask task);

template <class F>
void for_each_index(std::size_t count, F&& task) {
  run_indexed(count, IndexTask(task));
}

// Whether work started here can run on more than one thread: false with one thread and inside
// a task (nested work runs inline).
[[nodiscard]] bool parallel_available();

// How many pieces to cut `n` elements into so that each piece holds at least `grain` of them
// and no thread gets more than one piece: between 1 and thread_count() (1 when parallel work
// is not available here).
[[nodiscard]] std::size_t pieces_for(std::size_t n, std::size_t grain);

// Cuts [0, n) into `pieces` contiguous ranges of nearly equal length and runs
// body(piece, begin, end) on each, in parallel.
template <class F>
void for_each_range(std::size_t n, std::size_t pieces, F&& body) {
  if (pieces == 0) return;
  auto one = [&](std::size_t p) {
    const std::size_t begin = n * p / pieces;
    const std::size_t end = n * (p + 1) / pieces;
    body(p, begin, end);
  };
  run_indexed(pieces, IndexTask(one));
}

}  // namespace uc::thread_pool
