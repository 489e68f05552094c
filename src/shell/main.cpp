#include <QStringList>

#include "App.h"

int main(int argc, char** argv) {
    CKelvaneApp::PrepareSurfaceFormat();
    CKelvaneApp app(argc, argv);
    QStringList files = CKelvaneApp::arguments();
    files.removeFirst();
    // --measure-play: how many frames per second Play reaches (the timer asks for 25).
    const bool measure = files.removeAll("--measure-play") > 0;
    app.Start(files);
    if (measure) app.MeasurePlay(10.0);
    return CKelvaneApp::exec();
}
