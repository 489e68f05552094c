// The command line of `kelvane`: what it asks for, and the program itself answering --help and
// --version, and refusing an unknown option, before it needs a display (the test runs with none).

#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <string>
#include <vector>

#include "CommandLine.h"

namespace {

using EAction = CCommandLine::EAction;

// The strings are all stored before the first pointer is taken: a push_back may move the elements
// of `texts`, and a short string's characters move with it, so pointers collected in the same loop
// could dangle. The null entry ends argv as it does for main, but argc leaves it out: for {"a.am"}
// argc is 2 and argv has 3 entries. Both vectors are gone when the result is read.
CCommandLine ParseLine(const QStringList& args) {
    std::vector<std::string> texts{"kelvane"};
    for (const QString& arg : args) texts.push_back(arg.toStdString());
    std::vector<const char*> argv;
    for (const std::string& text : texts) argv.push_back(text.c_str());
    argv.push_back(nullptr);
    return CCommandLine::Parse(static_cast<int>(texts.size()), argv.data());
}

}  // namespace

// The slots come in pairs: Qt Test runs `parse` once for each row of `parse_data`, and likewise
// for the program test. The first pair calls the parser in this process; the second starts the
// built program and judges only its exit code and its two output streams.
class CommandLineTest : public QObject {
    Q_OBJECT
private slots:
    void parse_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("action");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("measure");
        QTest::addColumn<QString>("error");
        // The actions travel through the table as int, a type the test data can hold without
        // registering the enum with Qt; `parse` casts the parsed action the same way before
        // comparing.
        const int run = static_cast<int>(EAction::Run);
        const int help = static_cast<int>(EAction::Help);
        const int version = static_cast<int>(EAction::Version);
        const int refuse = static_cast<int>(EAction::Refuse);
        QTest::newRow("nothing") << QStringList{} << run << QStringList{} << false << QString();
        QTest::newRow("one field") << QStringList{"a.am"} << run << QStringList{"a.am"} << false << QString();
        QTest::newRow("field and illustration") << QStringList{"a.am", "b.svg", "--measure-play"} << run
                                                << QStringList{"a.am", "b.svg"} << true << QString();
        QTest::newRow("measure first")
            << QStringList{"--measure-play", "a.am"} << run << QStringList{"a.am"} << true << QString();
        QTest::newRow("help") << QStringList{"--help"} << help << QStringList{} << false << QString();
        // Help wins over a file given before it, so the action is Help and not Run.
        QTest::newRow("short help after a file")
            << QStringList{"a.am", "-h"} << help << QStringList{} << false << QString();
        QTest::newRow("version") << QStringList{"--version"} << version << QStringList{} << false
                                 << QString();
        QTest::newRow("unknown option") << QStringList{"a.am", "--frobnicate"} << refuse << QStringList{}
                                        << false << QString("unknown option \"--frobnicate\"");
        // A dash by itself counts as an option, not as a file name.
        QTest::newRow("a lone dash") << QStringList{"-"} << refuse << QStringList{} << false
                                     << QString("unknown option \"-\"");
        QTest::newRow("three files") << QStringList{"a.am", "b.svg", "c.svg"} << refuse << QStringList{}
                                     << false
                                     << QString("too many files: at most a field and an illustration");
        // The first "--" ends the options, so the "--help" behind it is a file name and the action
        // stays Run.
        QTest::newRow("after --, a file")
            << QStringList{"--", "--help"} << run << QStringList{"--help"} << false << QString();
    }
    void parse() {
        QFETCH(QStringList, args);
        QFETCH(int, action);
        QFETCH(QStringList, files);
        QFETCH(bool, measure);
        QFETCH(QString, error);
        const CCommandLine line = ParseLine(args);
        QCOMPARE(static_cast<int>(line.Action()), action);
        QCOMPARE(QString::fromStdString(line.Error()), error);
        // Action and error are compared for each row, files and the measure flag only for Run. The
        // values in those two columns of a Help, Version or Refuse row are therefore placeholders.
        if (line.Action() != EAction::Run) return;
        QStringList parsed;
        for (const std::string& file : line.Files()) parsed << QString::fromStdString(file);
        QCOMPARE(parsed, files);
        QCOMPARE(line.MeasurePlay(), measure);
    }

    // The program itself, with no display: these must answer before any window is attempted.
    void programAnswersWithoutDisplay_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::newRow("--version") << QStringList{"--version"} << 0 << QString("Kelvane, Version 1.0\n")
                                   << QString();
        QTest::newRow("--help") << QStringList{"--help"} << 0 << QString::fromStdString(CCommandLine::Usage())
                                << QString();
        QTest::newRow("-h") << QStringList{"-h"} << 0 << QString::fromStdString(CCommandLine::Usage())
                            << QString();
        // A refusal leaves standard output empty and writes the reason, then the usage text, to
        // standard error with exit code 2; help and version do the reverse with code 0. The usage
        // comes from the class itself, so rewording it does not break these rows.
        QTest::newRow("unknown option") << QStringList{"--frobnicate"} << 2 << QString()
                                        << QString("kelvane: unknown option \"--frobnicate\"\n") +
                                               QString::fromStdString(CCommandLine::Usage());
        QTest::newRow("three files")
            << QStringList{"a.am", "b.svg", "c.svg"} << 2 << QString()
            << QString("kelvane: too many files: at most a field and an illustration\n") +
                   QString::fromStdString(CCommandLine::Usage());
    }
    void programAnswersWithoutDisplay() {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        // Where the program tried to open a window anyway, it would fail here rather than fall back.
        env.insert("QT_QPA_PLATFORM", "xcb");
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(KELVANE_APP, args);
        // False both when the program could not be started and when it still runs after 30
        // seconds; errorString tells which.
        QVERIFY2(process.waitForFinished(30000), qPrintable(process.errorString()));
        // Read before the checks so that a wrong exit code can be reported together with what the
        // program said.
        const QString stdErr = QString::fromLocal8Bit(process.readAllStandardError());
        // The exit code means something only after a normal exit, so a crash has to be ruled out
        // first.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QVERIFY2(process.exitCode() == exitCode, qPrintable(stdErr));
        QCOMPARE(QString::fromLocal8Bit(process.readAllStandardOutput()), out);
        QCOMPARE(stdErr, err);
    }
};

// The guiless main creates a QCoreApplication, so this test needs no display of its own.
QTEST_GUILESS_MAIN(CommandLineTest)
#include "CommandLineTest.moc"
