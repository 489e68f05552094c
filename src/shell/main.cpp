#include <QStringList>

#include <cstdio>

#include "App.h"
#include "CommandLine.h"

int main(int argc, char** argv) {
    // Read before the application object: --help and --version need no display, and a refused
    // line never gets as far as opening a window.
    const CCommandLine line = CCommandLine::Parse(argc, argv);
    switch (line.Action()) {
        case CCommandLine::EAction::Help:
            std::fputs(CCommandLine::Usage().c_str(), stdout);
            return 0;
        case CCommandLine::EAction::Version:
            std::printf("%s\n", CCommandLine::Version().c_str());
            return 0;
        case CCommandLine::EAction::Refuse:
            std::fprintf(stderr, "kelvane: %s\n%s", line.Error().c_str(), CCommandLine::Usage().c_str());
            return 2;
        case CCommandLine::EAction::Run:
            break;
    }
    QStringList files;
    for (const std::string& file : line.Files()) files << QString::fromLocal8Bit(file.c_str());

    CKelvaneApp::PrepareSurfaceFormat();
    // Qt sees only the program's name: the line was read above, and a file name must never be taken
    // for one of Qt's own options.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    CKelvaneApp app(qtArgc, qtArgv);
    app.Start(files);
    // --measure-play: how many frames per second Play reaches (the timer asks for 25).
    if (line.MeasurePlay()) app.MeasurePlay(10.0);
    return CKelvaneApp::exec();
}
