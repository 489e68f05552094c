#pragma once
// Writes a file so that it is either complete or absent: the content goes to a temporary file in
// the same folder, which replaces the target only once everything was written and flushed. An
// existing file at the path stays whole when anything fails.

#include <cstdio>
#include <functional>
#include <string>

// `body` writes the content to the stream and returns false (with a reason) on failure.
bool WriteFileAtomically(const std::string& path, const std::function<bool(std::FILE*, std::string*)>& body,
                         std::string* error);
