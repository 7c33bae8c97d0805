/*
 * Checks PellixPrefs, a preferences store kept as a JSON tree of root, application, header and
 * item, by driving it through its public methods and then inspecting the file it leaves on disk. A
 * typical test puts a prepared file under a temporary folder, constructs PellixPrefs, which reads
 * that file at once, changes values in memory, calls SaveData, and compares the result. Some tests
 * then open a second PellixPrefs on the same folder, so that the values must have travelled
 * through the file. Failure tests install a log capture or a scripted modal before the object is
 * constructed, because loading can already report a problem.
 */
#include "platform/PellixPrefs.h"
#include "platform/AtomicFile.h"
#include "platform/ScriptedModal.h"
#include "platform/SystemLog.h"
#include "tests/support/SmallDisk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <nlohmann/json.hpp>

#include <functional>

using Json = nlohmann::ordered_json;
using PrefsAction = std::function<void(PellixPrefs &)>;
// addColumn and QFETCH carry values through Qt's metatype system, so the std::function type is
// declared to it before a table can hold an action.
Q_DECLARE_METATYPE(PrefsAction)

namespace {

// Gives an empty array when the file cannot be opened, so a missing file and an empty one look the
// same to the caller.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates the parent folder first, since a test calls this before PellixPrefs has had a chance to
// make it. QVERIFY needs a void function: on failure it marks the running test as failed and
// returns from here.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The file's tree in compact form, member order as stored.
QString compactFile(const QString &path)
{
    const QByteArray bytes = readFile(path);
    // With no callback and exceptions turned off, a syntax error yields a discarded value instead
    // of a throw. The caller then sees "<invalid>" in the comparison output. Layout differences
    // vanish in dump(), but ordered_json keeps member order, so order is still compared.
    const Json tree = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    return tree.is_discarded() ? QStringLiteral("<invalid>") : QString::fromStdString(tree.dump());
}

} // namespace

// Qt Test finds the tests through the private slots and runs them in the order declared. A slot
// ending in _data runs first and fills the table for the slot of the same name without that
// ending, which is then called once per row; the two names must stay in step.
class tst_PellixPrefs final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void appName_data();
    void appName();
    void firstStart();
    void memberOrder_data();
    void memberOrder();
    void unknownMembersKept();
    void rootWithoutApplicationMember();
    void getDataDropsUnsavedChanges();
    void valuesRoundTrip();
    void badFileGivesDefaults_data();
    void badFileGivesDefaults();
    void unwritableFile();
    void fullDiskKeepsTheOldFile();
    void failingWriteKeepsTheOldFile();
    void hostileFilesAreRefused_data();
    void hostileFilesAreRefused();
    void deepUnknownMembersDoNotGrowTheFile();
};

// Pins down which endings are cut from a display name: .debug, .app and .exe, in any case, at the
// end only and once only. "Name.debug.app" loses ".app" and stops at "Name.debug", while "Name
// 1.2" keeps ".2" because that is not one of the three.
void tst_PellixPrefs::appName_data()
{
    QTest::addColumn<QString>("displayName");
    QTest::addColumn<QString>("appName");
    QTest::newRow("no point") << "Ostrel"
                              << "Ostrel";
    QTest::newRow(".debug") << "Name.debug"
                            << "Name";
    QTest::newRow(".app") << "Name.app"
                          << "Name";
    QTest::newRow(".exe") << "Name.exe"
                          << "Name";
    QTest::newRow("capitals") << "Name.DEBUG"
                              << "Name";
    QTest::newRow("one part only") << "Name.debug.app"
                                   << "Name.debug";
    QTest::newRow("version kept") << "Name 1.2"
                                  << "Name 1.2";
    QTest::newRow("other extension kept") << "Name.beta"
                                          << "Name.beta";
    QTest::newRow("inner debug kept") << "Name.debug.beta"
                                      << "Name.debug.beta";
}

void tst_PellixPrefs::appName()
{
    QFETCH(QString, displayName);
    QFETCH(QString, appName);
    QCOMPARE(PellixPrefs::DeriveAppName(displayName), appName);
}

void tst_PellixPrefs::firstStart()
{
    QTemporaryDir home;
    // The display name carries ".debug" on purpose: the folder, the file and the application
    // member must all use the derived "Ostrel".
    PellixPrefs prefs(QStringLiteral("Ostrel.debug"), home.path());
    QCOMPARE(prefs.AppName(), QStringLiteral("Ostrel"));
    QCOMPARE(prefs.FilePath(), home.filePath(QStringLiteral("Ostrel/Ostrel.prefs")));
    QVERIFY(QFileInfo(home.filePath(QStringLiteral("Ostrel"))).isDir());
    // Construction makes the folder but not the file; that appears with the first SaveData.
    QVERIFY(!QFile::exists(prefs.FilePath()));

    QCOMPARE(prefs.BooleanValue(QStringLiteral("Windows"), QStringLiteral("FullScreen"), true), true);
    QCOMPARE(prefs.IntegerValue(QStringLiteral("Windows"), QStringLiteral("MainLeft"), -7), qint64(-7));
    QCOMPARE(prefs.StringValue(QStringLiteral("Defaults"), QStringLiteral("AcTrans"), QStringLiteral("x")),
             QStringLiteral("x"));
    QCOMPARE(prefs.DoubleValue(QStringLiteral("A"), QStringLiteral("B"), 2.5), 2.5);

    // Nothing was set, and the getters above must not have stored their defaults, so the saved
    // tree holds just the empty application member.
    QVERIFY(prefs.SaveData());
    QCOMPARE(compactFile(prefs.FilePath()), QStringLiteral(R"({"Ostrel":{}})"));
    // Formatted over several lines, no line end after the last brace.
    const QByteArray text = readFile(prefs.FilePath());
    QVERIFY(!text.endsWith('\n'));
}

// Each row pairs a series of calls on an empty store with the exact tree they must leave. The
// order in the expected text matters, since the comparison keeps member order.
void tst_PellixPrefs::memberOrder_data()
{
    QTest::addColumn<PrefsAction>("action");
    QTest::addColumn<QString>("expected");
    // The lambdas run later, in memberOrder, after this function has returned. They must therefore
    // capture these strings by value; a reference would dangle.
    const QString W = QStringLiteral("Windows");
    const QString S = QStringLiteral("Splitters");

    QTest::newRow("new header goes last") << PrefsAction([=](PellixPrefs &p) {
        p.SetIntegerValue(W, QStringLiteral("MainLeft"), 10);
        p.SetIntegerValue(S, QStringLiteral("S01"), 3);
    }) << R"({"Ostrel":{"Windows":{"MainLeft":10},"Splitters":{"S01":3}}})";
    QTest::newRow("new item goes last in its header") << PrefsAction([=](PellixPrefs &p) {
        p.SetIntegerValue(W, QStringLiteral("MainLeft"), 10);
        p.SetIntegerValue(S, QStringLiteral("S01"), 3);
        p.SetIntegerValue(W, QStringLiteral("MainTop"), 20);
    }) << R"({"Ostrel":{"Windows":{"MainLeft":10,"MainTop":20},"Splitters":{"S01":3}}})";
    // Setting an item again overwrites it where it stands. MainLeft goes 10, 11, 12 and stays
    // ahead of MainTop; removing and re-adding it would move it to the end.
    QTest::newRow("existing item keeps its place") << PrefsAction([=](PellixPrefs &p) {
        p.SetIntegerValue(W, QStringLiteral("MainLeft"), 10);
        p.SetIntegerValue(W, QStringLiteral("MainTop"), 20);
        p.SetIntegerValue(W, QStringLiteral("MainLeft"), 11);
        p.SetIntegerValue(W, QStringLiteral("MainLeft"), 12);
    }) << R"({"Ostrel":{"Windows":{"MainLeft":12,"MainTop":20}}})";
    // The defaults passed to a getter are handed back, not stored, so neither MainTop nor the
    // Splitters header may appear.
    QTest::newRow("a getter adds nothing") << PrefsAction([=](PellixPrefs &p) {
        p.SetIntegerValue(W, QStringLiteral("MainLeft"), 10);
        p.IntegerValue(W, QStringLiteral("MainTop"), 0);
        p.BooleanValue(S, QStringLiteral("S01"), false);
    }) << R"({"Ostrel":{"Windows":{"MainLeft":10}}})";
    QTest::newRow("removing the only item leaves the header") << PrefsAction([=](PellixPrefs &p) {
        p.SetIntegerValue(W, QStringLiteral("MainLeft"), 10);
        p.RemoveItem(W, QStringLiteral("MainLeft"));
    }) << R"({"Ostrel":{"Windows":{}}})";
    QTest::newRow("removing a header takes its items") << PrefsAction([=](PellixPrefs &p) {
        p.SetIntegerValue(W, QStringLiteral("MainLeft"), 10);
        p.SetIntegerValue(S, QStringLiteral("S01"), 3);
        p.RemoveHeader(W);
    }) << R"({"Ostrel":{"Splitters":{"S01":3}}})";
    // Covers a missing item in an existing header, an item that exists but under another header,
    // and a missing header. None of them may fail or create an entry.
    QTest::newRow("removing what is missing does nothing") << PrefsAction([=](PellixPrefs &p) {
        p.SetIntegerValue(W, QStringLiteral("MainLeft"), 10);
        p.RemoveItem(W, QStringLiteral("Nope"));
        p.RemoveItem(QStringLiteral("Nope"), QStringLiteral("MainLeft"));
        p.RemoveHeader(QStringLiteral("Nope"));
    }) << R"({"Ostrel":{"Windows":{"MainLeft":10}}})";
    QTest::newRow("a run that chose an account, then closed")
        << PrefsAction([=](PellixPrefs &p) {
               p.SetStringValue(QStringLiteral("Defaults"), QStringLiteral("AcTrans"), QStringLiteral("Current"));
               p.SetIntegerValue(W, QStringLiteral("MainLeft"), 1);
               p.SetIntegerValue(W, QStringLiteral("MainTop"), 2);
               p.SetIntegerValue(W, QStringLiteral("MainWidth"), 3);
               p.SetIntegerValue(W, QStringLiteral("MainHeight"), 4);
               p.SetBooleanValue(W, QStringLiteral("FullScreen"), false);
               p.SetIntegerValue(S, QStringLiteral("S01"), 5);
               p.SetIntegerValue(S, QStringLiteral("S02"), 6);
               p.SetIntegerValue(S, QStringLiteral("S03"), 7);
           })
        << R"({"Ostrel":{"Defaults":{"AcTrans":"Current"},)"
           R"("Windows":{"MainLeft":1,"MainTop":2,"MainWidth":3,"MainHeight":4,"FullScreen":false},)"
           R"("Splitters":{"S01":5,"S02":6,"S03":7}}})";
}

void tst_PellixPrefs::memberOrder()
{
    QFETCH(PrefsAction, action);
    QFETCH(QString, expected);
    QTemporaryDir home;
    {
        PellixPrefs prefs(QStringLiteral("Ostrel"), home.path());
        action(prefs);
        QVERIFY(!QFile::exists(prefs.FilePath())); // setters never touch the file
        QVERIFY(prefs.SaveData());
        QCOMPARE(compactFile(prefs.FilePath()), expected);
    }
    // A second run reads the same tree and writes it back unchanged.
    PellixPrefs again(QStringLiteral("Ostrel"), home.path());
    QVERIFY(again.SaveData());
    QCOMPARE(compactFile(again.FilePath()), expected);
}

// Members the program does not know must survive a load and save, in their places: siblings of the
// application member, an unknown item, and a header whose value is an array instead of an object.
// The new MainTop goes after "Note", the last item already there.
void tst_PellixPrefs::unknownMembersKept()
{
    QTemporaryDir home;
    const QString path = home.filePath(QStringLiteral("Ostrel/Ostrel.prefs"));
    writeFile(path, R"({"Before":{"x":1},"Ostrel":{"Windows":{"MainLeft":5,"Note":"kept"},"Other":[1,2]},)"
                    R"("After":[true,null]})");
    PellixPrefs prefs(QStringLiteral("Ostrel"), home.path());
    QCOMPARE(prefs.IntegerValue(QStringLiteral("Windows"), QStringLiteral("MainLeft"), 0), qint64(5));
    // Only root / application / header / item is read.
    QCOMPARE(prefs.IntegerValue(QStringLiteral("Before"), QStringLiteral("x"), -1), qint64(-1));
    prefs.SetIntegerValue(QStringLiteral("Windows"), QStringLiteral("MainTop"), 9);
    QVERIFY(prefs.SaveData());
    QCOMPARE(compactFile(path), QStringLiteral(R"({"Before":{"x":1},"Ostrel":{"Windows":{"MainLeft":5,"Note":"kept",)"
                                               R"("MainTop":9},"Other":[1,2]},"After":[true,null]})"));
}

// A file whose root lacks this application's member is still valid. The 5 stored under "Pellix"
// must not be picked up, so the getter gives 0; the first set adds "Ostrel" after the existing
// member and leaves that one alone.
void tst_PellixPrefs::rootWithoutApplicationMember()
{
    QTemporaryDir home;
    const QString path = home.filePath(QStringLiteral("Ostrel/Ostrel.prefs"));
    writeFile(path, R"({"Pellix":{"Windows":{"MainLeft":5}}})");
    PellixPrefs prefs(QStringLiteral("Ostrel"), home.path());
    QCOMPARE(prefs.IntegerValue(QStringLiteral("Windows"), QStringLiteral("MainLeft"), 0), qint64(0));
    prefs.SetIntegerValue(QStringLiteral("Windows"), QStringLiteral("MainLeft"), 7);
    QCOMPARE(prefs.IntegerValue(QStringLiteral("Windows"), QStringLiteral("MainLeft"), 0), qint64(7));
    QVERIFY(prefs.SaveData());
    QCOMPARE(compactFile(path),
             QStringLiteral(R"({"Pellix":{"Windows":{"MainLeft":5}},"Ostrel":{"Windows":{"MainLeft":7}}})"));
}

void tst_PellixPrefs::getDataDropsUnsavedChanges()
{
    QTemporaryDir home;
    PellixPrefs prefs(QStringLiteral("Ostrel"), home.path());
    prefs.SetStringValue(QStringLiteral("Defaults"), QStringLiteral("AcTrans"), QStringLiteral("Saved"));
    QVERIFY(prefs.SaveData());
    prefs.SetStringValue(QStringLiteral("Defaults"), QStringLiteral("AcTrans"), QStringLiteral("Unsaved"));
    prefs.SetIntegerValue(QStringLiteral("Windows"), QStringLiteral("MainLeft"), 4);
    // GetData replaces the tree in memory with the file's. "Unsaved" reverts to "Saved", and
    // MainLeft, which never reached the file, is missing again and gives the default -1.
    QVERIFY(prefs.GetData());
    QCOMPARE(prefs.StringValue(QStringLiteral("Defaults"), QStringLiteral("AcTrans"), {}), QStringLiteral("Saved"));
    QCOMPARE(prefs.IntegerValue(QStringLiteral("Windows"), QStringLiteral("MainLeft"), -1), qint64(-1));
}

void tst_PellixPrefs::valuesRoundTrip()
{
    QTemporaryDir home;
    const QString h = QStringLiteral("H");
    // Mixes characters of two, three and four bytes in UTF-8 with a quote and a backslash, which
    // JSON has to escape. The last character is a surrogate pair in a QString.
    const QString text = QStringLiteral("Caf\u00e9 \u00a3 \u20ac \"quoted\" \\ \U0001F600");
    {
        PellixPrefs prefs(QStringLiteral("Ostrel"), home.path());
        prefs.SetStringValue(h, QStringLiteral("s"), text);
        // The largest qint64 lies far above 2^53, so passing through a double on the way would
        // round it. Getting the exact value back shows that integers are stored as integers.
        prefs.SetIntegerValue(h, QStringLiteral("big"), std::numeric_limits<qint64>::max());
        prefs.SetIntegerValue(h, QStringLiteral("neg"), -123456789012LL);
        prefs.SetDoubleValue(h, QStringLiteral("d"), 0.1);
        prefs.SetBooleanValue(h, QStringLiteral("b"), true);
        QVERIFY(prefs.SaveData());
    }
    // These checks look at the raw bytes because parsing would hide the points at issue: escaping,
    // number format and the space after the colon.
    const QByteArray bytes = readFile(home.filePath(QStringLiteral("Ostrel/Ostrel.prefs")));
    QVERIFY(bytes.contains(QStringLiteral("Caf\u00e9").toUtf8())); // UTF-8, not escaped
    QVERIFY(bytes.contains("\"b\": true"));
    QVERIFY(bytes.contains("\"neg\": -123456789012")); // an integer stays a number without a fraction

    PellixPrefs prefs(QStringLiteral("Ostrel"), home.path());
    QCOMPARE(prefs.StringValue(h, QStringLiteral("s"), {}), text);
    QCOMPARE(prefs.IntegerValue(h, QStringLiteral("big"), 0), std::numeric_limits<qint64>::max());
    QCOMPARE(prefs.IntegerValue(h, QStringLiteral("neg"), 0), qint64(-123456789012LL));
    // QCOMPARE compares doubles with a small tolerance, so this does not demand a bit-exact
    // result.
    QCOMPARE(prefs.DoubleValue(h, QStringLiteral("d"), 0), 0.1);
    QCOMPARE(prefs.BooleanValue(h, QStringLiteral("b"), false), true);
    // A getter of another type: a number read as text is its JSON text; text read as a number
    // is no number, so the default.
    QCOMPARE(prefs.StringValue(h, QStringLiteral("neg"), {}), QStringLiteral("-123456789012"));
    QCOMPARE(prefs.IntegerValue(h, QStringLiteral("s"), 42), qint64(42));
}

// Files that are small but unusable: no content, broken syntax, a root that is not an object,
// bytes 0xff and 0xfe that can never occur in UTF-8, and a surplus closing brace after a complete
// object.
void tst_PellixPrefs::badFileGivesDefaults_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("blank") << QByteArray(" \n\t ");
    QTest::newRow("not JSON") << QByteArray("{\"Ostrel\": {\"Windows\": ");
    QTest::newRow("array") << QByteArray("[1, 2]");
    QTest::newRow("number") << QByteArray("42");
    QTest::newRow("not UTF-8") << QByteArray("{\"Ostrel\": {\"Defaults\": {\"AcTrans\": \"\xff\xfe\"}}}");
    QTest::newRow("trailing rubbish") << QByteArray("{\"Ostrel\": {}} }");
}

void tst_PellixPrefs::badFileGivesDefaults()
{
    QFETCH(QByteArray, content);
    QTemporaryDir home;
    const QString path = home.filePath(QStringLiteral("Ostrel/Ostrel.prefs"));
    writeFile(path, content);

    // Must exist before prefs, since the constructor is what reads the file and writes the one
    // expected line.
    SystemLog::Capture log;
    PellixPrefs prefs(QStringLiteral("Ostrel"), home.path());
    QCOMPARE(log.Lines().size(), 1);
    QVERIFY(log.Lines().first().contains(path));
    QCOMPARE(prefs.IntegerValue(QStringLiteral("Windows"), QStringLiteral("MainLeft"), 3), qint64(3));

    prefs.SetBooleanValue(QStringLiteral("Windows"), QStringLiteral("FullScreen"), true);
    // A bad file does not block saving: it is replaced by a fresh tree holding just what was set
    // since.
    QVERIFY(prefs.SaveData());
    QCOMPARE(compactFile(path), QStringLiteral(R"({"Ostrel":{"Windows":{"FullScreen":true}}})"));
}

void tst_PellixPrefs::unwritableFile()
{
    QTemporaryDir home;
    // A folder where the file should be: it can neither be read nor replaced.
    const QString path = home.filePath(QStringLiteral("Ostrel/Ostrel.prefs"));
    QVERIFY(QDir().mkpath(path));

    ScriptedModal modal;
    SystemLog::Capture log;
    PellixPrefs prefs(QStringLiteral("Ostrel"), home.path());
    // The failed read is logged during construction, the failed save adds the second line below.
    QCOMPARE(log.Lines().size(), 1);
    prefs.SetIntegerValue(QStringLiteral("Windows"), QStringLiteral("MainLeft"), 8);
    QVERIFY(!prefs.SaveData());
    QCOMPARE(log.Lines().size(), 2);
    QVERIFY(log.Lines().last().startsWith(QStringLiteral("PellixPrefs.SaveData Error")));
    // A failed save leaves the values in memory, so the program can go on using them and try again
    // later.
    QCOMPARE(prefs.IntegerValue(QStringLiteral("Windows"), QStringLiteral("MainLeft"), 0), qint64(8));
    // Told once, not at every further attempt.
    QVERIFY(!prefs.SaveData());
    // Exactly one message after two failed saves. The ending is the system's own text for EISDIR,
    // the error for trying to put a file in place of a folder.
    QCOMPARE(modal.messages, QStringList{QStringLiteral("The preferences could not be saved.\n") + path +
                                         QStringLiteral(": Is a directory")});
}

namespace {

// Written on one line, unlike the layout SaveData produces. The tests compare bytes, so even a
// rewrite with the same values would show up.
const QByteArray kSaved = R"({"Ostrel": {"Defaults": {"AcTrans": "Household"}, "Windows": {"MainLeft": 40}}})";

} // namespace

// The order is essential: the old file is written and loaded while there is room, the large value
// is set in memory, and only then is the disk filled. The save must fail without touching the old
// bytes.
void tst_PellixPrefs::fullDiskKeepsTheOldFile()
{
    SmallDisk disk(64);
    // The small disk cannot be set up everywhere, so the test is skipped there instead of failing.
    if (!disk.Mounted())
        QSKIP(qPrintable(disk.SkipReason()));
    const QString path = QDir(disk.Path()).filePath(QStringLiteral("Ostrel/Ostrel.prefs"));
    writeFile(path, kSaved);
    ScriptedModal modal;
    PellixPrefs prefs(QStringLiteral("Ostrel"), disk.Path());
    // Larger than what is left on the disk once it is full.
    prefs.SetStringValue(QStringLiteral("Defaults"), QStringLiteral("CatTrans"), QString(20000, QLatin1Char('c')));
    disk.Fill();
    QVERIFY(!prefs.SaveData());
    QCOMPARE(readFile(path), kSaved);
    // Hidden files are listed too, so that a temporary file left behind by the failed save would
    // be noticed.
    QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("Ostrel.prefs")});
    QCOMPARE(modal.messages.size(), 1);
    QVERIFY(modal.messages.first().contains(QLatin1String("No space left on device")));

    disk.Free();
    // Same object, with nothing set again: the 20000 characters must still be in memory from
    // before the failure.
    QVERIFY(prefs.SaveData());
    PellixPrefs again(QStringLiteral("Ostrel"), disk.Path());
    QCOMPARE(again.StringValue(QStringLiteral("Defaults"), QStringLiteral("CatTrans"), {}).size(), 20000);
}

void tst_PellixPrefs::failingWriteKeepsTheOldFile()
{
    QTemporaryDir home;
    const QString path = home.filePath(QStringLiteral("Ostrel/Ostrel.prefs"));
    writeFile(path, kSaved);
    ScriptedModal modal;
    PellixPrefs prefs(QStringLiteral("Ostrel"), home.path());
    prefs.SetIntegerValue(QStringLiteral("Windows"), QStringLiteral("MainLeft"), 99);
    {
        // The buffered write goes through, the flush to the disk is refused.
        AtomicFile::ScopedLayer failing({{}, [](int) { return errno = ENOSPC, -1; }});
        QVERIFY(!prefs.SaveData());
    }
    QCOMPARE(readFile(path), kSaved);
    QCOMPARE(modal.messages.size(), 1);
    QVERIFY(modal.messages.first().startsWith(QStringLiteral("The preferences could not be saved.\n") + path));
}

// Each row is built to break one limit first, so that the message names that limit. The deep row
// is 200,000 bytes, well below 1024 KB, and passes 16 levels long before it has opened 4096
// arrays.
void tst_PellixPrefs::hostileFilesAreRefused_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason");
    QTest::newRow("100,000 deep") << (QByteArray(100000, '[') + QByteArray(100000, ']'))
                                  << QStringLiteral("is nested more than 16 levels deep");
    QByteArray wide = "{\"Ostrel\": {\"Windows\": {\"MainLeft\": 5";
    // Members take 7 to 11 bytes each, about 869,000 bytes in all. That stays below the 1,048,576
    // bytes of the size limit, so the count of values is what gets refused.
    for (int i = 0; i < 80000; ++i)
        wide += ",\"k" + QByteArray::number(i) + "\":0";
    wide += "}}}";
    QTest::newRow("80,000 members") << wide << QStringLiteral("holds more than 4096 values");
    // 2 << 20 is 2,097,152 bytes in a single string: twice the size limit, but only a few values
    // and hardly any depth.
    QTest::newRow("two megabytes") << (QByteArray("{\"Ostrel\": {\"x\": \"") + QByteArray(2 << 20, 'x') + "\"}}")
                                   << QStringLiteral("is larger than 1024 KB");
}

void tst_PellixPrefs::hostileFilesAreRefused()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    QTemporaryDir home;
    const QString path = home.filePath(QStringLiteral("Ostrel/Ostrel.prefs"));
    writeFile(path, content);
    ScriptedModal modal;
    PellixPrefs prefs(QStringLiteral("Ostrel"), home.path());
    // The whole list is compared, so the refusal must be told exactly once, and during
    // construction, as nothing else has been called yet.
    QCOMPARE(modal.messages, QStringList{QStringLiteral("The preferences file Ostrel.prefs ") + reason +
                                         QStringLiteral("; the defaults are used.\n") + path});
    // The wide row does hold MainLeft with the value 5. Getting 3 shows that a refused file
    // contributes nothing, not even the part before the limit was reached.
    QCOMPARE(prefs.IntegerValue(QStringLiteral("Windows"), QStringLiteral("MainLeft"), 3), qint64(3));
    QVERIFY(prefs.SaveData());
    QCOMPARE(compactFile(path), QStringLiteral(R"({"Ostrel":{}})"));
}

void tst_PellixPrefs::deepUnknownMembersDoNotGrowTheFile()
{
    // Within the limits, but nested as deep as allowed with many small members at the bottom.
    QByteArray deep = "{\"Ostrel\":{\"Windows\":{\"MainLeft\":7}},\"x\":";
    // The root is level 1, these objects are levels 2 to 15 and the array is level 16, the deepest
    // allowed. With 4000 numbers in it the file also stays below 4096 values, so it has to load.
    for (int i = 0; i < 14; ++i)
        deep += "{\"a\":";
    deep += "[";
    for (int i = 0; i < 4000; ++i)
        deep += (i ? ",1" : "1");
    deep += "]" + QByteArray(14, '}') + "}";
    QTemporaryDir home;
    const QString path = home.filePath(QStringLiteral("Ostrel/Ostrel.prefs"));
    writeFile(path, deep);
    PellixPrefs prefs(QStringLiteral("Ostrel"), home.path());
    QCOMPARE(prefs.IntegerValue(QStringLiteral("Windows"), QStringLiteral("MainLeft"), 0), qint64(7));
    prefs.SetIntegerValue(QStringLiteral("Windows"), QStringLiteral("MainTop"), 9);
    QVERIFY(prefs.SaveData());
    const qint64 written = QFileInfo(path).size();
    // Adding MainTop takes 12 bytes in compact form, which leaves about 50 for layout. Putting
    // each of the 4000 numbers on a line of its own would add at least 4000 bytes, and indenting
    // them at level 16 many times that.
    QVERIFY2(written <= deep.size() + 64, qPrintable(QString::number(written)));
    PellixPrefs again(QStringLiteral("Ostrel"), home.path());
    QCOMPARE(again.IntegerValue(QStringLiteral("Windows"), QStringLiteral("MainTop"), 0), qint64(9));
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc include has to follow
// the class because Q_OBJECT is used in a .cpp file, not in a header.
QTEST_GUILESS_MAIN(tst_PellixPrefs)
#include "tst_PellixPrefs.moc"
