/*
 * Hands out an index range through one shared atomic counter that the calling thread and its
 * helpers advance until it passes the end or a body throws.
 */
#include "ParallelFor.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

void ParallelFor(std::size_t count, unsigned threads, std::size_t chunk, const std::function<void(std::size_t)>& body) {
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    // A count of 0 gives 0 threads here, so the inline branch returns without calling the body.
    threads = static_cast<unsigned>(std::min<std::size_t>(threads, count));
    if (threads <= 1) {
        for (std::size_t i = 0; i < count; ++i) body(i);
        return;
    }
    // A chunk of 0 would never advance the counter, and the workers would loop forever.
    chunk = std::max<std::size_t>(chunk, 1);
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex firstMutex;
    std::exception_ptr first;
    // An exception escaping a thread's function would end the process, so each worker keeps it.
    auto work = [&] {
        try {
            for (;;) {
                if (failed.load(std::memory_order_relaxed)) return;
                // With count 10 and chunk 4 the claims begin at 0, 4 and 8, and the last is cut to
                // 8 and 9.
                const std::size_t begin = next.fetch_add(chunk);
                if (begin >= count) return;
                const std::size_t end = std::min(count, begin + chunk);
                for (std::size_t i = begin; i < end; ++i) body(i);
            }
        } catch (...) {
            const std::lock_guard<std::mutex> lock(firstMutex);
            if (!first) first = std::current_exception();
            failed.store(true, std::memory_order_relaxed);
        }
    };
    std::vector<std::thread> pool;
    // Reserving first keeps emplace_back from reallocating while threads already run.
    pool.reserve(threads - 1);
    try {
        for (unsigned k = 1; k < threads; ++k) pool.emplace_back(work);
    } catch (const std::system_error&) {
        // No more threads to be had: the ones started and this one do the work.
    }
    work();
    for (std::thread& t : pool) t.join();
    // The joins order every worker's writes before this read, so it needs no lock.
    if (first) std::rethrow_exception(first);
}
