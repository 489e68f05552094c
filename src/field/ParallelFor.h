#pragma once
// The one worker pool: body(0 ... count - 1) on up to `threads` threads (0: one per core), the
// calling thread among them. Workers take `chunk` indices at a time as they go, so jobs of uneven
// cost, or cores that are busy elsewhere, do not hold up the rest. Runs inline on one thread.
//
// An exception thrown by the body (std::bad_alloc from a huge request, say) reaches the caller: the
// first one is kept, no further indices are handed out, and it is rethrown once every worker has
// stopped. Indices already taken by other workers still finish.

#include <cstddef>
#include <functional>

void ParallelFor(std::size_t count, unsigned threads, std::size_t chunk, const std::function<void(std::size_t)>& body);
