#pragma once
// The largest single request the test program has made of operator new since the last reset, so that
// a test can show that a request for many steps does not reserve room for all of them up front.

#include <cstddef>

std::size_t LargestAllocation();
void ResetLargestAllocation();
