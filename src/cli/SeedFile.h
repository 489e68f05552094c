#pragma once
// The seed files of trace --seeds: one "x y" seed a line, blank lines and lines whose first word
// starts with '#' skipped. Parsing needs nothing but the text (no field, no file), so it can be driven
// by a fuzzer; whether a seed lies in the domain is the caller's check.

#include <string>
#include <string_view>
#include <vector>

#include "Geometry.h"

// Appends the seeds of `text` to `seeds` (and, when given, the 1-based line number of each to
// `lineNumbers`). On failure returns false with the reason in `error`, worded to follow the file's
// name: "line 3: expected "x y", got "0.5"", "line 4: y expects a number, got "up"", or "holds no
// seed"; `seeds` then holds what was read before the fault.
bool ParseSeedText(std::string_view text, std::vector<Vec2>* seeds, std::string* error,
                   std::vector<int>* lineNumbers = nullptr);
