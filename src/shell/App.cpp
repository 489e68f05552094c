/*
 * Brings the program up and, on request, measures playback. The surface format has to be in place
 * before the application object is constructed; Start then builds the frame, loads the named files
 * into it, shows it and queues the view's first update. A refused file travels back as a false
 * result with an error text, so the window appears either way. MeasurePlay needs the frame Start
 * created and ends the event loop with an exit code.
 */
#include "App.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QSurfaceFormat>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <memory>

#include "Dialogs.h"
#include "MainFrame.h"
#include "ShellSettings.h"
#include "ViewWidget.h"

void CKelvaneApp::PrepareSurfaceFormat() {
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    // 2.1 and not 3.x: Mesa answers a 3.x compatibility request with a core profile, where nothing
    // legacy draws.
    format.setVersion(2, 1);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    // Four samples a pixel smooth the edges of lines and polygons. Like the rest of the format
    // this is a request, and the driver may grant something else.
    format.setSamples(4);
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    QSurfaceFormat::setDefaultFormat(format);
}

CKelvaneApp::CKelvaneApp(int& argc, char** argv) : QApplication(argc, argv) {
    setOrganizationName(kSettingsOrganisation);
    setApplicationName(kAppTitle);
    setApplicationDisplayName(kAppTitle);
}

CKelvaneApp::~CKelvaneApp() = default;

bool CKelvaneApp::Start(const QStringList& files) {
    frame_ = std::make_unique<CMainFrame>();
    QString error;
    // Loading comes before show, and its result is kept rather than returned at once, so that the
    // message below has a shown frame as its parent.
    const bool ok = OpenStartupFiles(*frame_, files, &error);
    frame_->show();
    // Queued: runs once the window is on screen.
    QTimer::singleShot(0, frame_.get(), [frame = frame_.get()] { frame->FirstUpdate(); });
    if (!ok && !error.isEmpty()) ShowShellMessage(frame_.get(), QMessageBox::Warning, error);
    return ok;
}

bool CKelvaneApp::OpenStartupFiles(CMainFrame& frame, const QStringList& files, QString* error) {
    if (files.isEmpty()) return true;
    // A file named on the command line wins over the start-up example, also when it is refused.
    frame.View().SkipStartupExample();
    if (files.size() >= 2) {
        // A field and the illustration over it: the illustration's objects need the field.
        return frame.OpenField(files[0], error) && frame.OpenSvg(files[1], error);
    }
    const QString& path = files.front();
    // The suffix is what follows the last dot, in any case: "run.2.SVG" is opened as an
    // illustration, while a name without a suffix goes to the field reader.
    if (QFileInfo(path).suffix().compare("svg", Qt::CaseInsensitive) == 0) return frame.OpenSvg(path, error);
    return frame.OpenField(path, error);
}

void CKelvaneApp::MeasurePlay(double seconds) {
    CMainFrame* frame = frame_.get();
    if (frame == nullptr) return;
    // The frame is the timer's context object, so the call is dropped if the frame is destroyed
    // within the half second.
    QTimer::singleShot(500, frame, [frame, seconds] {
        CViewWidget* widget = frame->ViewWidget();
        widget->setFixedSize(1280, 800);
        frame->adjustSize();
        const CAmiraVectorField2D* field = frame->Document().GetField();
        if (field == nullptr) {
            std::fprintf(stderr, "kelvane: no field to play\n");
            QCoreApplication::exit(1);
            return;
        }
        frame->View().GotoFrame(0);
        auto clock = std::make_shared<QElapsedTimer>();
        // The counters are shared pointers because the lambdas below run after this function has
        // returned.
        auto painted = std::make_shared<int>(0);
        auto start = std::make_shared<unsigned>(field->GetCurrentFrame());
        QObject::connect(widget, &QOpenGLWidget::frameSwapped, frame, [painted] { ++*painted; });
        frame->View().TogglePlay();
        clock->start();
        auto* poll = new QTimer(frame);
        QObject::connect(poll, &QTimer::timeout, frame, [=] {
            const unsigned now = field->GetCurrentFrame();
            // Frames count from 0, so with 10 frames the end is reached at frame 9. Whichever
            // comes first, the time limit or the last frame, stops the measurement.
            const bool atEnd = now + 1 >= field->GetFrameCount();
            if (clock->elapsed() < static_cast<qint64>(seconds * 1000.0) && !atEnd) return;
            poll->stop();
            const double elapsed = static_cast<double>(clock->elapsed()) / 1000.0;
            // Steps of the field and pictures painted are counted separately, as they can differ.
            // The rate uses the steps: 50 steps in 2.00 s print as 25.0 frames/s.
            const unsigned stepped = now - *start;
            std::printf("Play at %d x %d with %zu objects: %u frames stepped and %d pictures drawn in %.2f s: "
                        "%.1f frames/s\n",
                        widget->width(), widget->height(), frame->Document().Objects().size(), stepped, *painted,
                        elapsed, static_cast<double>(stepped) / elapsed);
            std::fflush(stdout);
            QCoreApplication::exit(0);
        });
        poll->start(5);
    });
}
