#include "TaskGroup.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Every task runs once, on the threads asked for at most, job after job.
TEST(TaskGroup, RunsEachTaskOnce) {
    for (int threads : {1, 2, 5}) {
        for (bool startedFirst : {false, true}) {
            SCOPED_TRACE(std::to_string(threads) + (startedFirst ? " started first" : ""));
            CTaskGroup group(threads);
            if (startedFirst) {
                // Threads waiting before any work, and asked again: the same tasks, once each.
                group.StartAll();
                group.StartAll();
            }
            for (int count : {0, 1, 3, 1000}) {
                std::vector<std::atomic<int>> runs(static_cast<std::size_t>(count));
                std::mutex lock;
                std::set<std::thread::id> ids;
                group.Run(count, [&](int k) {
                    runs[static_cast<std::size_t>(k)].fetch_add(1);
                    std::lock_guard<std::mutex> guard(lock);
                    ids.insert(std::this_thread::get_id());
                });
                for (int k = 0; k < count; ++k) {
                    EXPECT_EQ(runs[static_cast<std::size_t>(k)].load(), 1) << "task " << k;
                }
                EXPECT_LE(ids.size(), static_cast<std::size_t>(threads));
            }
        }
    }
}

// A task's exception comes out of Run after the other threads have stopped, and the
// group goes on working afterwards.
TEST(TaskGroup, PassesOnAnException) {
    CTaskGroup group(4);
    std::atomic<int> running{0};
    std::atomic<int> ran{0};
    std::atomic<bool> thrown{false};
    // Task 0 is handed out first and fails; the others take a millisecond each once it
    // has, so that only the few already handed out run if the handing out stops.
    EXPECT_THROW(group.Run(200,
                           [&](int k) {
                               running.fetch_add(1);
                               ran.fetch_add(1);
                               if (k == 0) {
                                   thrown = true;
                                   running.fetch_sub(1);
                                   throw std::bad_alloc();
                               }
                               while (!thrown) {
                                   std::this_thread::yield();
                               }
                               std::this_thread::sleep_for(std::chrono::milliseconds(1));
                               running.fetch_sub(1);
                           }),
                 std::bad_alloc);
    EXPECT_EQ(running.load(), 0) << "a task still ran when Run returned";
    EXPECT_LT(ran.load(), 100) << "tasks went on being handed out after the failure";
    EXPECT_THROW(group.Run(3,
                           [](int k) {
                               if (k == 2) {
                                   throw std::runtime_error("late");
                               }
                           }),
                 std::runtime_error);
    std::atomic<int> sum{0};
    group.Run(10, [&](int k) { sum.fetch_add(k); });
    EXPECT_EQ(sum.load(), 45);
}

// Run returns once its tasks have ended, without waiting for a worker that has not
// woken yet; such a worker, waking late, runs no task of a job that is over, and takes
// part in the next one. Many short jobs one after the other, each task on the caller's
// stack, so that a task run after its Run would be seen (and, under the sanitizer, a use
// of memory gone).
TEST(TaskGroup, AJobOverIsOverForLateWorkers) {
    CTaskGroup group(4);
    std::atomic<int> late{0};
    for (int job = 0; job < 3000; ++job) {
        struct SJob {
            std::atomic<int> m_nRan{0};
            std::atomic<bool> m_bOver{false};
        } state;
        const int count = 1 + job % 4;
        group.Run(count, [&state, &late](int) {
            if (state.m_bOver.load()) {
                late.fetch_add(1);
            }
            state.m_nRan.fetch_add(1);
        });
        state.m_bOver = true;
        ASSERT_EQ(state.m_nRan.load(), count) << "job " << job;
    }
    EXPECT_EQ(late.load(), 0) << "tasks ran after their Run had returned";
}

TEST(TaskGroup, CountsTheUsableCpus) {
    cpu_set_t set;
    CPU_ZERO(&set);
    ASSERT_EQ(sched_getaffinity(0, sizeof(set), &set), 0);
    EXPECT_EQ(UsableCpus(), CPU_COUNT(&set));
}

} // namespace
