#include "uc/thread_pool/thread_pool.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace uc::thread_pool {

namespace {

// Set on the pool's own threads and on a caller while it works on its share: work started from
// inside a task runs inline instead of waiting for threads that are all busy with the outer job.
thread_local bool inside_task = false;

std::atomic<std::size_t> chosen_count{0};

class Pool;

struct Job {
  Job(Pool& p, IndexTask t, std::size_t n, std::size_t w) : pool(p), task(t), count(n), workers(w) {}
  Pool& pool;
  IndexTask task;
  std::size_t count;
  std::size_t workers;  // how many pool threads may join (the caller always does)
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> finished{0};
  std::mutex error_mutex;
  std::exception_ptr error;

  void work();
};

// Tasks handle secret scalars in their frames (the bits and blinding of a proof, its folded
// vectors). Between jobs a pool thread overwrites the stack depth they used, so nothing of a
// finished task stays readable in a thread that lives on; the caller's own stack is treated as
// in single-threaded runs.
[[gnu::noinline]] void scrub_stack() {
  constexpr std::size_t depth = 32 * 1024;
  unsigned char area[depth];
  explicit_bzero(area, depth);
  asm volatile("" : : "r"(area) : "memory");
}

// Long enough to cover the gaps between the jobs of one proof (a transcript challenge and a
// few scalar updates, tens of microseconds; up to 80 µs between two proofs of a request);
// gaps longer than that are serial work of milliseconds, through which a spinning thread would
// only take cycles from other processes (measured at eight threads: 200 µs cost 5-10 % more
// CPU and no wall time, 300 µs lost wall time with other processes running; 100 µs against
// 50 µs, a ten-revoker request about 1.5 % sooner).
constexpr std::chrono::microseconds spin_time{100};

inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

constexpr std::int64_t spin_ns = std::chrono::nanoseconds(spin_time).count();
// How long a caller spins for the other threads' pieces of its job before it sleeps: longer
// than the differences between the pieces of a proof's round, so that only the long jobs of a
// command (its commitments, decoding a file) put it to sleep.
constexpr std::int64_t caller_spin_ns = 500'000;

std::int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A job is picked up without a lock: all the threads that saw it published at once used to
// queue on one mutex, and a thread that lost the race slept in the kernel, so that every job
// cost tens of microseconds before the last thread began (measured: 27 µs per job of eight
// tasks at eight threads, 60 µs after a gap that put the threads to sleep).
//
// The caller sets job_ before publishing and clears it once every task has finished; a thread
// announces itself in busy_ before it reads job_, and the caller returns only when busy_ is 0
// after the clearing. The four accesses are sequentially consistent, so a thread either is
// counted before the caller sees busy_ at 0 (and the caller waits for it) or reads job_ after
// the clearing (and finds no job or a later one): no thread touches a job that has returned.
class Pool {
 public:
  // Grows the pool to `n` threads; threads are never removed (a smaller count leaves some idle).
  void ensure_workers(std::size_t n) {
    const std::lock_guard lock(mutex_);
    while (threads_.size() < n) {
      const std::size_t id = threads_.size();
      threads_.emplace_back([this, id] { loop(id); });
      // Threads live as long as the process: the pool is never destroyed, so no thread is
      // joined while the program's statics go away.
      threads_.back().detach();
    }
  }

  void run(Job& job) {
    job_.store(&job, std::memory_order_seq_cst);
    {
      const std::lock_guard lock(mutex_);
      ++generation_;
      published_.store(generation_, std::memory_order_release);
    }
    wake_.notify_all();
    inside_task = true;
    job.work();
    inside_task = false;
    // The caller waits for the other threads' last tasks by spinning, unless they take long:
    // the pieces of a round end hundreds of microseconds apart when some cores are shared,
    // and a wake-up from the condition variable costs tens of them, after every job.
    const auto all_finished = [&] {
      return job.finished.load(std::memory_order_acquire) == job.count;
    };
    const std::int64_t spin_until = now_ns() + caller_spin_ns;
    for (unsigned k = 1; !all_finished(); ++k) {
      cpu_relax();
      if (k % 64 == 0 && now_ns() > spin_until) {
        std::unique_lock lock(mutex_);
        done_.wait(lock, all_finished);
        break;
      }
    }
    idle_since_.store(now_ns(), std::memory_order_relaxed);
    job_.store(nullptr, std::memory_order_seq_cst);
    // Only threads between their count and their look at job_, or leaving work() with nothing
    // left to take, remain: a short wait, unless such a thread has lost its core.
    for (unsigned k = 1; busy_.load(std::memory_order_seq_cst) != 0; ++k) {
      cpu_relax();
      if (k % 64 == 0) std::this_thread::yield();
    }
  }

  // Called by whichever thread finishes a job's last task: the caller may be asleep on done_.
  // Taking the mutex orders the notification after the caller's check of the count under it.
  void last_task_finished() {
    { const std::lock_guard lock(mutex_); }
    done_.notify_all();
  }

  std::mutex& job_mutex() { return job_mutex_; }

 private:
  void loop(std::size_t id) {
    inside_task = true;
    std::uint64_t seen = 0;
    for (;;) {
      // A spin first: the jobs of one proof follow each other within microseconds, and waking
      // from a condition variable costs more than many of them take. A thread spins while a
      // job still runs, up to as long as a caller does (the other pieces of a round may end
      // much later than this thread's, and the next round follows), and for spin_time after
      // the last job ended.
      const std::int64_t since = now_ns();
      for (unsigned k = 1; published_.load(std::memory_order_acquire) == seen; ++k) {
        cpu_relax();
        if (k % 64 != 0) continue;
        const std::int64_t now = now_ns();
        const bool in_flight = job_.load(std::memory_order_acquire) != nullptr;
        if (in_flight ? now - since < caller_spin_ns
                      : now - idle_since_.load(std::memory_order_relaxed) < spin_ns)
          continue;
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return generation_ != seen; });
        break;
      }
      seen = published_.load(std::memory_order_acquire);
      busy_.fetch_add(1, std::memory_order_seq_cst);
      Job* job = job_.load(std::memory_order_seq_cst);
      const bool joins = job != nullptr && id < job->workers;
      if (joins) job->work();
      busy_.fetch_sub(1, std::memory_order_seq_cst);
      if (joins) scrub_stack();
    }
  }

  std::mutex job_mutex_;  // one job at a time
  std::mutex mutex_;      // for sleeping and waking only
  std::condition_variable wake_;
  std::condition_variable done_;
  std::vector<std::thread> threads_;
  std::uint64_t generation_ = 0;
  std::atomic<std::uint64_t> published_{0};
  std::atomic<Job*> job_{nullptr};
  std::atomic<std::size_t> busy_{0};
  std::atomic<std::int64_t> idle_since_{0};  // when the last job ended, stored before job_ clears
};

void Job::work() {
  for (;;) {
    const std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
    if (i >= count) return;
    try {
      task(i);
    } catch (...) {
      const std::lock_guard lock(error_mutex);
      if (!error) error = std::current_exception();
    }
    if (finished.fetch_add(1, std::memory_order_acq_rel) + 1 == count) pool.last_task_finished();
  }
}

Pool& pool() {
  static Pool* p = new Pool();  // never destroyed, see ensure_workers
  return *p;
}

void run_inline(std::size_t count, IndexTask task) {
  for (std::size_t i = 0; i < count; ++i) task(i);
}

}  // namespace

std::optional<std::size_t> parse_thread_count(std::string_view text) {
  if (text.empty() || text.size() > 3) return std::nullopt;
  std::size_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::size_t>(c - '0');
  }
  if (v < 1 || v > max_threads) return std::nullopt;
  return v;
}

std::size_t default_thread_count() {
  static const std::size_t count = [] {
    if (const char* env = std::getenv("UC_THREADS")) {
      if (auto v = parse_thread_count(env)) return *v;
    }
    const unsigned hw = std::thread::hardware_concurrency();
    return std::clamp<std::size_t>(hw, 1, default_thread_limit);
  }();
  return count;
}

std::size_t thread_count() {
  const std::size_t chosen = chosen_count.load(std::memory_order_relaxed);
  return chosen != 0 ? chosen : default_thread_count();
}

void set_thread_count(std::size_t n) {
  chosen_count.store(std::min(n, max_threads), std::memory_order_relaxed);
}

void start_workers_in_background() {
  const std::size_t threads = thread_count();
  if (threads < 2) return;
  // Made one after another, seven threads take most of a millisecond before the first job
  // could start on them (measured: recover-identity 5-8% and create-credential-v1 2-5% faster at
  // eight threads when they are made while the command reads its files).
  try {
    std::thread([threads] {
      try {
        pool().ensure_workers(threads - 1);
      } catch (...) {
        // The first job makes what is missing, and reports it if it still cannot.
      }
    }).detach();
  } catch (const std::system_error&) {
    // As above.
  }
}

bool parallel_available() { return !inside_task && thread_count() > 1; }

std::size_t pieces_for(std::size_t n, std::size_t grain) {
  if (!parallel_available()) return 1;
  const std::size_t by_size = n / std::max<std::size_t>(grain, 1);
  return std::clamp<std::size_t>(by_size, 1, thread_count());
}

void run_indexed(std::size_t count, IndexTask task) {
  const std::size_t threads = thread_count();
  if (count < 2 || threads < 2 || inside_task) return run_inline(count, task);
  Pool& p = pool();
  // Parallel work started on two threads at once (only tests do that): the second runs inline.
  std::unique_lock job_lock(p.job_mutex(), std::try_to_lock);
  if (!job_lock.owns_lock()) return run_inline(count, task);
  const std::size_t workers = std::min(threads - 1, count - 1);
  p.ensure_workers(workers);
  Job job{p, task, count, workers};
  p.run(job);
  if (job.error) std::rethrow_exception(job.error);
}

}  // namespace uc::thread_pool
