// The threads of a run and the message-file indexes they share.
#include "util/worker_threads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include "convert/message_store.h"

namespace vellum {
namespace {

TEST(WorkerThreads, RunsEveryTaskOnAWorkerWithinItsSlots) {
    // Each worker count posts 200 tasks that record the worker index they were given, and the
    // index check runs only after the block has ended and the workers are gone.
    for (const std::size_t count : {1u, 2u, 5u}) {
        std::mutex mutex;
        std::set<std::size_t> seen;
        std::atomic<int> done{0};
        {
            WorkerThreads workers(count, {});
            // A positive count gives exactly that many slots.
            ASSERT_EQ(workers.Slots(), count);
            for (int i = 0; i < 200; ++i) {
                workers.Post([&](std::size_t worker) {
                    {
                        std::lock_guard lock(mutex);
                        seen.insert(worker);
                    }
                    ++done;
                });
            }
            while (done < 200) std::this_thread::yield();
        }
        // `seen` is ordered, so `rbegin` is the largest index handed out; all 200 tasks ran, so it
        // is never empty.
        EXPECT_LT(*seen.rbegin(), count);
    }
}

TEST(WorkerThreads, StartsEachThreadWithTheGivenStep) {
    std::atomic<int> started{0};
    {
        // The start step runs once per thread: three threads raise `started` to 3.
        WorkerThreads workers(3, [&] { ++started; });
        std::atomic<int> done{0};
        for (int i = 0; i < 3; ++i) workers.Post([&](std::size_t) { ++done; });
        while (done < 3) std::this_thread::yield();
    }
    EXPECT_EQ(started, 3);
}

TEST(WorkerThreads, WithoutThreadsRunsEachTaskAtOnce) {
    // With no threads there is still one slot. `Post` has run the task before it returns, with
    // worker 0: `ran` is 1, and any other index would have made it 100.
    WorkerThreads workers(0, {});
    EXPECT_EQ(workers.Slots(), 1u);
    int ran = 0;
    workers.Post([&](std::size_t worker) { ran += worker == 0 ? 1 : 100; });
    EXPECT_EQ(ran, 1);
}

TEST(WorkerThreads, CountIsAsAskedOrOnePerCoreUpToEight) {
    EXPECT_EQ(WorkerCount(3), 3u);
    // An explicit count is kept even above eight.
    EXPECT_EQ(WorkerCount(20), 20u);
    const std::size_t automatic = WorkerCount(0);
    const std::size_t cores = std::thread::hardware_concurrency();
    // Zero asks for one per core, capped at eight: 16 cores give 8. A reported 0 cores gives 1.
    EXPECT_EQ(automatic, cores == 0 ? 1 : std::min<std::size_t>(cores, 8));
}

TEST(FileIndexes, BuildsEachFileOnceForAllThreads) {
    FileIndexes indexes;
    std::atomic<int> builds{0};
    const FileIndexes::Builder build = [&] {
        ++builds;
        // While the first build sleeps, the other seven threads call `Get` for the same file and
        // must wait for its result.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the others arrive meanwhile
        return std::make_shared<const FileIndex>();
    };
    std::vector<std::shared_ptr<const FileIndex>> got(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < got.size(); ++i) threads.emplace_back([&, i] { got[i] = indexes.Get("a.bmf", build); });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(builds, 1);
    for (const auto& index : got) EXPECT_EQ(index, got[0]);
    // A different file has its own build, so `builds` reaches 2.
    EXPECT_NE(indexes.Get("b.bmf", build), got[0]);
    EXPECT_EQ(builds, 2);
}

TEST(FileIndexes, KeepsNoFailedBuild) {
    FileIndexes indexes;
    int builds = 0;
    EXPECT_EQ(indexes.Get("a.bmf",
                          [&] {
                              ++builds;
                              return std::shared_ptr<const FileIndex>();
                          }),
              nullptr);
    // The null result was not cached, so this call builds again.
    EXPECT_NE(indexes.Get("a.bmf",
                          [&] {
                              ++builds;
                              return std::make_shared<const FileIndex>();
                          }),
              nullptr);
    EXPECT_EQ(builds, 2);

    // Out of memory while building reaches the caller, and the next record tries again.
    EXPECT_THROW(indexes.Get("c.bmf", []() -> std::shared_ptr<const FileIndex> { throw std::bad_alloc(); }),
                 std::bad_alloc);
    EXPECT_NE(indexes.Get("c.bmf", [] { return std::make_shared<const FileIndex>(); }), nullptr);
}

}  // namespace
}  // namespace vellum
