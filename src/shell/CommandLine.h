#pragma once
// What `kelvane` was asked on its command line. Read before the application object exists, so that
// --help and --version answer without a display and a mistyped option is refused instead of being
// opened as a file.
//
//   kelvane [FIELD | FILE.svg | FIELD ILLUSTRATION.svg] [--measure-play]
//   kelvane --help | --version
//
// "--" ends the options: what follows is a file even when it starts with "-".

#include <string>
#include <vector>

class CCommandLine {
public:
    enum class EAction { Run, Help, Version, Refuse };

    // argv[0] is the program; the rest are options and at most two files.
    static CCommandLine Parse(int argc, const char* const* argv);
    // The text of --help; also printed, to standard error, after a refused command line.
    static std::string Usage();
    // The text of --version: the program's name and version, as the About box shows them.
    static std::string Version();

    EAction Action() const { return action_; }
    // The files to open in order: a field or an illustration, or a field then an illustration.
    const std::vector<std::string>& Files() const { return files_; }
    bool MeasurePlay() const { return measurePlay_; }
    // Why a refused command line was refused.
    const std::string& Error() const { return error_; }

private:
    EAction action_ = EAction::Run;
    std::vector<std::string> files_;
    bool measurePlay_ = false;
    std::string error_;
};
