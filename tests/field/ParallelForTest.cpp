#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ParallelFor.h"

TEST(ParallelFor, RunsEveryIndexOnce) {
    for (unsigned threads : {1u, 4u, 0u}) {
        SCOPED_TRACE(threads);
        std::vector<std::atomic<int>> runs(1000);
        ParallelFor(runs.size(), threads, 7, [&](std::size_t i) { ++runs[i]; });
        for (std::size_t i = 0; i < runs.size(); ++i) ASSERT_EQ(runs[i].load(), 1) << i;
    }
}

// A throwing body reaches the caller with its own exception, on one thread or many; the workers stop
// taking indices, so most of a long job is never started.
TEST(ParallelFor, ExceptionsReachTheCaller) {
    for (unsigned threads : {1u, 2u, 4u, 8u}) {
        SCOPED_TRACE(threads);
        constexpr std::size_t kCount = 100000;
        std::atomic<std::size_t> started{0};
        std::atomic<bool> thrown{false};
        try {
            ParallelFor(kCount, threads, 1, [&](std::size_t i) {
                ++started;
                if (i == 3) {
                    thrown = true;
                    throw std::runtime_error("index 3");
                }
                // The others go slowly once it has thrown, so that stopping shows.
                if (thrown) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            });
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "index 3");
        }
        EXPECT_LT(started.load(), kCount / 2);
    }
}

TEST(ParallelFor, OnlyTheFirstOfManyExceptionsIsRethrown) {
    std::atomic<int> thrown{0};
    EXPECT_THROW(ParallelFor(64, 4, 1,
                             [&](std::size_t) {
                                 ++thrown;
                                 throw std::bad_alloc();
                             }),
                 std::bad_alloc);
    // Every worker stops at its first exception.
    EXPECT_GE(thrown.load(), 1);
    EXPECT_LE(thrown.load(), 4);
}
