#include <QStringList>

#include "App.h"

int main(int argc, char** argv) {
    CKelvaneApp::PrepareSurfaceFormat();
    CKelvaneApp app(argc, argv);
    QStringList files = CKelvaneApp::arguments();
    files.removeFirst();
    app.Start(files);
    return CKelvaneApp::exec();
}
