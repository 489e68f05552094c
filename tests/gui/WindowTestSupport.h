#pragma once
// What the window tests share: a main window of a given size on the test's X server, without the
// start-up example (the test's own field is what shows), exposed and active.

#include <QSize>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "MainFrame.h"

// Makes `frame` and shows it; a failure is the calling test's (check QTest::currentTestFailed()).
inline void ShowTestWindow(std::unique_ptr<CMainFrame>& frame, const QTemporaryDir& dir, QSize size) {
    frame = std::make_unique<CMainFrame>();
    frame->View().SetExampleFolder(dir.filePath("no-examples").toStdString());
    frame->resize(size);
    frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(frame.get()));
    frame->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(frame.get()));
}
