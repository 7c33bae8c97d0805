// The font configuration read from the first line of main(): the fonts listed are the ones a plain
// start lists, and a run that ends before the application opens (or before Begin) still ends.
// Each case is a process of its own, as the early thread belongs to the process.
#include "app/StartUpWarming.h"

#include <QApplication>
#include <QFontDatabase>
#include <QProcess>
#include <QTest>

#include <cstdio>
#include <optional>

namespace {

// main() recognises a child by the shared "--child-" prefix. A mode without it would run the whole
// test again inside the child.
const char kPlain[] = "--child-plain";
const char kEarly[] = "--child-early";
const char kNoApplication[] = "--child-no-application";
const char kNeverBegun[] = "--child-never-begun";

void printFamilies()
{
    // One line joined with '|' lets the parent compare plain bytes. The flush sends it before any
    // later step, such as Finish(), can hold the process up.
    std::printf("%s\n", qPrintable(QFontDatabase::families().join(QLatin1Char('|'))));
    std::fflush(stdout);
}

int runChild(int argc, char **argv, const QByteArray &mode)
{
    if (mode == kNoApplication) {
        // Constructed and destroyed without any QApplication having existed.
        StartUpWarming::EarlyFonts fonts;
        return 0;
    }
    // Declared before the application so that it is destroyed after it; left empty in the plain
    // mode, which is the reference.
    std::optional<StartUpWarming::EarlyFonts> fonts;
    if (mode != kPlain)
        fonts.emplace();
    QApplication application(argc, argv);
    // Finish() is called here although Begin() never was.
    if (mode == kNeverBegun) {
        StartUpWarming::Finish();
        return 0;
    }
    if (mode == kEarly) {
        StartUpWarming::Begin();
        StartUpWarming::WaitForFonts();
    }
    printFamilies();
    if (mode == kEarly)
        StartUpWarming::Finish();
    return 0;
}

struct ChildRun
{
    bool finished = false;
    int exitCode = -1;
    QByteArray output;
};

ChildRun runSelf(const char *mode)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QLatin1String(mode)});
    ChildRun run;
    // Waits up to 30 seconds. A child that hangs is killed and reported as not finished, so the
    // test fails without blocking.
    run.finished = child.waitForFinished(30000);
    if (!run.finished)
        child.kill();
    run.exitCode = child.exitCode();
    run.output = child.readAllStandardOutput().trimmed();
    return run;
}

} // namespace

class tst_StartUpWarming : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void earlyFontsListWhatAPlainStartLists()
    {
        const ChildRun plain = runSelf(kPlain);
        const ChildRun early = runSelf(kEarly);
        QVERIFY(plain.finished && early.finished);
        QCOMPARE(early.exitCode, 0);
        // Two empty lists would compare as equal and prove nothing.
        QVERIFY(!plain.output.isEmpty());
        QCOMPARE(early.output, plain.output);
    }

    void runsThatEndEarlyStillEnd_data()
    {
        QTest::addColumn<QByteArray>("mode");
        QTest::newRow("before the application object") << QByteArray(kNoApplication);
        QTest::newRow("before the application opens") << QByteArray(kNeverBegun);
    }

    void runsThatEndEarlyStillEnd()
    {
        QFETCH(QByteArray, mode);
        const ChildRun run = runSelf(mode.constData());
        QVERIFY2(run.finished, "the early font thread kept the process from ending");
        QCOMPARE(run.exitCode, 0);
    }
};

int main(int argc, char **argv)
{
    // Set before any application object exists, as Qt reads it on start. Child processes inherit
    // it; a value already given is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Has to come before the QCoreApplication below, because a child creates its own application
    // object or none.
    if (argc == 2 && qstrncmp(argv[1], "--child-", 8) == 0)
        return runChild(argc, argv, QByteArray(argv[1]));
    QCoreApplication application(argc, argv);
    tst_StartUpWarming test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_StartUpWarming.moc"
