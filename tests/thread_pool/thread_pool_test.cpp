#include "uc/thread_pool/thread_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace tp = uc::thread_pool;

// Restores the default thread count when a test ends.
class ThreadPool : public ::testing::Test {
 protected:
  void TearDown() override { tp::set_thread_count(0); }
};

TEST(ThreadCount, ParsesOnlyPlainNumbersInRange) {
  struct Case {
    const char* text;
    std::optional<std::size_t> want;
  };
  // Leading zeros are accepted, so "008" is 8, while 65 is just past the upper bound. The
  // twenty-digit entry does not fit in 64 bits, so it must be refused rather than wrap round to a
  // value that might be in range.
  const Case cases[] = {
      {"1", 1},          {"4", 4},          {"64", 64},        {"008", 8},
      {"", std::nullopt}, {"0", std::nullopt}, {"65", std::nullopt}, {"-2", std::nullopt},
      {"+2", std::nullopt}, {" 2", std::nullopt}, {"2 ", std::nullopt}, {"4x", std::nullopt},
      {"1e3", std::nullopt}, {"99999999999999999999", std::nullopt}, {"two", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(tp::parse_thread_count(c.text), c.want) << '"' << c.text << '"';
}

TEST(ThreadCount, DefaultIsBetweenOneAndTheLimitOrUcThreads) {
  const std::size_t d = tp::default_thread_count();
  EXPECT_GE(d, 1U);
  // The test runner may set UC_THREADS; then it wins, otherwise the default is capped.
  if (const char* env = std::getenv("UC_THREADS"); env != nullptr && tp::parse_thread_count(env)) {
    EXPECT_EQ(d, *tp::parse_thread_count(env));
  } else {
    // Also reached when UC_THREADS is set but does not parse, for example "0": a rejected value
    // must leave the capped default in force.
    EXPECT_LE(d, tp::default_thread_limit);
  }
}

TEST_F(ThreadPool, EveryIndexRunsExactlyOnceAtAnyThreadCount) {
  for (std::size_t threads : {1U, 2U, 3U, 8U, 13U}) {
    tp::set_thread_count(threads);
    EXPECT_EQ(tp::thread_count(), threads);
    // Zero must run no task at all, and counts below the thread count leave some threads without
    // an index.
    for (std::size_t count : {0U, 1U, 2U, 7U, 100U, 1000U}) {
      std::vector<std::atomic<int>> hits(count);
      tp::for_each_index(count, [&](std::size_t i) { hits[i].fetch_add(1); });
      for (std::size_t i = 0; i < count; ++i)
        ASSERT_EQ(hits[i].load(), 1) << "threads " << threads << " count " << count << " index " << i;
    }
  }
}

TEST_F(ThreadPool, OneThreadRunsInOrderOnTheCaller) {
  tp::set_thread_count(1);
  const auto caller = std::this_thread::get_id();
  std::vector<std::size_t> order;
  tp::for_each_index(50, [&](std::size_t i) {
    EXPECT_EQ(std::this_thread::get_id(), caller);
    order.push_back(i);
  });
  ASSERT_EQ(order.size(), 50U);
  for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], i);
}

TEST_F(ThreadPool, WorkSpreadsOverSeveralThreads) {
  tp::set_thread_count(4);
  std::mutex m;
  std::set<std::thread::id> ids;
  // Each task waits a little so that the other threads get to take indices.
  tp::for_each_index(64, [&](std::size_t) {
    // Sleeping before the lock is taken lets tasks overlap; sleeping while holding it would run
    // them one at a time.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::lock_guard lock(m);
    ids.insert(std::this_thread::get_id());
  });
  EXPECT_GT(ids.size(), 1U);
  EXPECT_LE(ids.size(), 4U);
}

TEST_F(ThreadPool, RangesCoverEachElementOnceInContiguousPieces) {
  tp::set_thread_count(8);
  for (std::size_t n : {0U, 1U, 5U, 64U, 257U, 1000U}) {
    for (std::size_t grain : {0U, 1U, 16U, 48U, 5000U}) {
      const std::size_t pieces = tp::pieces_for(n, grain);
      ASSERT_GE(pieces, 1U);
      ASSERT_LE(pieces, 8U);
      if (grain > 0 && n >= grain) {
        // With n = 257 and grain = 48, five pieces pass since 257 / 5 = 51, but six would fail
        // since 257 / 6 = 42.
        EXPECT_GE(n / pieces, grain);
      }
      std::vector<int> hits(n, 0);
      std::vector<std::pair<std::size_t, std::size_t>> got(pieces);
      tp::for_each_range(n, pieces, [&](std::size_t p, std::size_t b, std::size_t e) {
        // Each piece writes only its own slot, and the plain int counters need no lock as long as
        // the ranges are disjoint.
        got[p] = {b, e};
        for (std::size_t i = b; i < e; ++i) ++hits[i];
      });
      // Each piece must begin where the one before it ended, from 0 up to n, which rules out gaps
      // and overlaps.
      std::size_t expect_begin = 0;
      for (const auto& [b, e] : got) {
        EXPECT_EQ(b, expect_begin);
        expect_begin = e;
      }
      EXPECT_EQ(expect_begin, n);
      for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(hits[i], 1);
    }
  }
}

TEST_F(ThreadPool, NestedWorkRunsInlineWithoutDeadlock) {
  tp::set_thread_count(4);
  std::vector<std::atomic<int>> hits(16 * 16);
  tp::for_each_index(16, [&](std::size_t i) {
    EXPECT_FALSE(tp::parallel_available());
    // Inside a task even 1000 elements with grain 1 must stay in one piece, so nested callers do
    // not split work.
    EXPECT_EQ(tp::pieces_for(1000, 1), 1U);
    tp::for_each_index(16, [&](std::size_t j) { hits[i * 16 + j].fetch_add(1); });
  });
  for (auto& h : hits) EXPECT_EQ(h.load(), 1);
  EXPECT_TRUE(tp::parallel_available());
}

TEST_F(ThreadPool, CallsFromSeveralThreadsAtOnceAllComplete) {
  tp::set_thread_count(4);
  std::atomic<std::size_t> total{0};
  std::vector<std::thread> callers;
  for (int c = 0; c < 4; ++c)
    callers.emplace_back([&] {
      for (int round = 0; round < 20; ++round)
        tp::for_each_index(32, [&](std::size_t) { total.fetch_add(1); });
    });
  for (auto& t : callers) t.join();
  EXPECT_EQ(total.load(), 4U * 20U * 32U);
}

TEST_F(ThreadPool, ATaskExceptionReachesTheCallerAfterAllTasksEnd) {
  tp::set_thread_count(4);
  std::atomic<int> ran{0};
  EXPECT_THROW(tp::for_each_index(40,
                                  [&](std::size_t i) {
                                    ran.fetch_add(1);
                                    if (i == 17) throw std::runtime_error("task 17");
                                  }),
               std::runtime_error);
  // The throwing task counts itself first, so 40 shows that the exception at index 17 cancelled
  // none of the other indices.
  EXPECT_EQ(ran.load(), 40);
  // The pool still works afterwards.
  std::atomic<int> again{0};
  tp::for_each_index(10, [&](std::size_t) { again.fetch_add(1); });
  EXPECT_EQ(again.load(), 10);
}

// The threads of the process (its tasks in /proc).
std::size_t process_threads() {
  const std::filesystem::directory_iterator tasks("/proc/self/task");
  return static_cast<std::size_t>(std::distance(begin(tasks), end(tasks)));
}

TEST_F(ThreadPool, WorkersStartedAheadAreMadeOffTheCallerAndOnlyForSeveralThreads) {
  tp::set_thread_count(1);
  const std::size_t before = process_threads();
  tp::start_workers_in_background();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(process_threads(), before) << "one thread makes no thread at all";

  tp::set_thread_count(4);
  tp::start_workers_in_background();
  // The caller and three workers, at least (earlier work may have made more, never fewer).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (process_threads() < 4 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_GE(process_threads(), 4U);
  std::vector<std::atomic<int>> hits(64);
  tp::for_each_index(hits.size(), [&](std::size_t i) { hits[i].fetch_add(1); });
  for (const auto& h : hits) EXPECT_EQ(h.load(), 1);
}

}  // namespace
