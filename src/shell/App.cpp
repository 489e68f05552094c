#include "App.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QSurfaceFormat>
#include <QTimer>

#include "MainFrame.h"

void CKelvaneApp::PrepareSurfaceFormat() {
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    // 2.1 and not 3.x: Mesa answers a 3.x compatibility request with a core profile, where nothing
    // legacy draws.
    format.setVersion(2, 1);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setSamples(4);
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    QSurfaceFormat::setDefaultFormat(format);
}

CKelvaneApp::CKelvaneApp(int& argc, char** argv) : QApplication(argc, argv) {
    setOrganizationName("Local AppWizard-Generated Applications");
    setApplicationName("Kelvane");
    setApplicationDisplayName("Kelvane");
}

CKelvaneApp::~CKelvaneApp() = default;

bool CKelvaneApp::Start(const QStringList& files) {
    frame_ = std::make_unique<CMainFrame>();
    bool ok = true;
    QString error;
    if (!files.isEmpty()) {
        // A file named on the command line wins over the start-up example, also when it is refused.
        frame_->View().SkipStartupExample();
        const QString& path = files.front();
        if (QFileInfo(path).suffix().compare("svg", Qt::CaseInsensitive) == 0) {
            ok = frame_->OpenSvg(path, &error);
        } else {
            ok = frame_->OpenField(path, &error);
        }
    }
    frame_->show();
    // Queued: runs once the window is on screen.
    QTimer::singleShot(0, frame_.get(), [frame = frame_.get()] { frame->FirstUpdate(); });
    if (!ok) QMessageBox::warning(frame_.get(), applicationName(), error);
    return ok;
}
