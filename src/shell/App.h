#pragma once
// The application object: the surface format, the names of the settings store, the one main frame,
// and the start-up sequence (a file from the command line, then the view's first update).

#include <QApplication>
#include <QStringList>
#include <memory>

class CMainFrame;

class CKelvaneApp : public QApplication {
    Q_OBJECT
public:
    // The default surface format must be set before the application object exists.
    static void PrepareSurfaceFormat();

    CKelvaneApp(int& argc, char** argv);
    ~CKelvaneApp() override;

    // Creates and shows the main frame; the named files (below) are opened instead of the start-up
    // example. The first update follows once the window is shown. False when the named file could not be opened
    // (the frame still shows, with the reason in a message box).
    bool Start(const QStringList& files);
    // What Start opens: one field or illustration (by its name's ending), or a field and then the
    // illustration over it. Stops at the first file refused, with its reason. Nothing named: true.
    static bool OpenStartupFiles(CMainFrame& frame, const QStringList& files, QString* error);
    CMainFrame* MainFrame() const { return frame_.get(); }
    // Measures Play: the view at 1280 x 800, played from the first frame for the given seconds;
    // prints the frames per second reached and quits.
    void MeasurePlay(double seconds);

private:
    std::unique_ptr<CMainFrame> frame_;
};
