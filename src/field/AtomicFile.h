#pragma once
// Writes a file so that it is either complete or absent: the content goes to a temporary file in
// the same folder, which replaces the target only once everything was written and flushed. An
// existing file at the path stays whole when anything fails.
//
// A path that is a symbolic link writes the file the link finally points to, and the link stays. A
// replaced file keeps its permission bits; a new one gets 0666 less the umask. Where the file system
// offers unnamed files the content is written into one, named only just before the rename, so a
// process killed while saving leaves nothing behind; elsewhere the temporary is named
// "<target>.tmp-<pid>-<six letters or digits>", and a later save into the folder removes those whose
// writing process no longer runs (or that are over an hour old).

#include <cstdio>
#include <functional>
#include <string>

// `body` writes the content to the stream and returns false (with a reason) on failure.
bool WriteFileAtomically(const std::string& path, const std::function<bool(std::FILE*, std::string*)>& body,
                         std::string* error);
