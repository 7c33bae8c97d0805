/*
 * Opens the application's one main window on throwaway preferences, drives it as a person would,
 * and checks what it shows, refreshes, stores on closing and restores at the next start. init()
 * puts a new preferences object into the shared Common::Prefs before a test first calls
 * Main::Instance(), so a test can write stored values beforehand and then see the window start
 * from them. After a close, the stored state is read straight from the file as JSON and not
 * through Common::Prefs, so the file's own keys and their order are checked too. cleanup() takes
 * the window, the preferences and the folder down in that order.
 */
#include "app/App.h"
#include "app/Common.h"
#include "app/Main.h"
#include "app/MainMenuBar.h"
#include "app/Pages.h"
#include "controls/InfoBar.h"
#include "controls/SideBarControl.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include <nlohmann/json.hpp>

#include <optional>

using Json = nlohmann::ordered_json;

namespace {

// Refresh counts of the six pages, in side-bar order.
QList<int> updateCounts(const Main &w)
{
    // Asking for a page makes it if it does not exist yet, so this call has a side effect:
    // afterwards all six pages exist. A page made this way has not been refreshed and reports 0.
    return {w.Accounts()->UpdateCount(), w.Transactions()->UpdateCount(), w.ImportData()->UpdateCount(),
            w.Filters()->UpdateCount(),  w.RegPay()->UpdateCount(),       w.Info()->UpdateCount()};
}

// A file that cannot be opened gives a null value, and malformed text gives a discarded one
// because exceptions are switched off in the parse call. Neither is an object, so keys() returns
// an empty list for both and the comparison in the test fails with a readable message.
Json readPrefs(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return Json();
    const QByteArray bytes = f.readAll();
    return Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
}

// Json is the ordered variant, so the names come out in the order in which they stand in the file.
// Tests can therefore compare the order of the stored entries as well as their presence.
QStringList keys(const Json &obj)
{
    QStringList out;
    if (obj.is_object())
        for (const auto &[k, v] : obj.items())
            out << QString::fromStdString(k);
    return out;
}

} // namespace

// Each test function, and each data row of one, runs between its own init() and cleanup(), so no
// window or stored value passes from one to the next.
class tst_MainWindow final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void openingState();
    void sideBarRefreshesChosenPage_data();
    void sideBarRefreshesChosenPage();
    void pagesMadeWhenFirstUsedTakeTheirPlace();
    void closingStoresWindowState();
    void fullScreenClosingStoresTrue();
    void dividersNeverPlacedAreStoredAsNone();
    void windowStateRestored_data();
    void windowStateRestored();
    void fullScreenRestoredIgnoresBounds();
    void closeRunsOnce();
    void menus();
    void editItemsActOnFocusedField();

private:
    // Optional so that init() can make a new folder for every run; resetting it removes the folder
    // with whatever the window wrote there.
    std::optional<QTemporaryDir> m_home;
    QString prefsPath() const { return m_home->filePath(QStringLiteral("Ostrel/Ostrel.prefs")); }
};

// The preferences must stand before the first Main::Instance() of a test, because the window takes
// its place and dividers from them when it starts.
void tst_MainWindow::init()
{
    m_home.emplace();
    Common::Prefs = std::make_unique<PellixPrefs>(QStringLiteral("Ostrel"), m_home->path());
}

// The window goes first, while the preferences it uses still exist, and the folder goes last.
// Deleting a null pointer does nothing, so a test that made no window needs no special case.
void tst_MainWindow::cleanup()
{
    delete Main::Existing();
    Common::Prefs.reset();
    m_home.reset();
}

void tst_MainWindow::openingState()
{
    Main &w = Main::Instance();
    QCOMPARE(&w, Main::Existing());
    QCOMPARE(&Main::Instance(), &w); // one window only
    QVERIFY(w.isVisible());
    QCOMPARE(w.windowTitle(), QStringLiteral("Ostrel"));

    // Panels are numbered from 1, unlike the side bar's items and the stacked pages, which count
    // from 0.
    QCOMPARE(w.iBar()->NumberPanels(), qint64(3));
    QCOMPARE(w.iBar()->GetPanelText(1), QStringLiteral("Ostrel"));
    QCOMPARE(w.iBar()->GetPanelText(2), Main::NoticeText());
    QCOMPARE(w.iBar()->GetPanelText(3), QStringLiteral("Version 1.14.0"));
    QCOMPARE(Main::VersionText(), QStringLiteral("Version 1.14.0"));
    QVERIFY(!Main::NoticeText().contains(QLatin1Char(','))); // the bar's initial texts are comma-separated

    // Accounts shown; only Accounts and Transactions refreshed, once each.
    QCOMPARE(w.sBar()->ItemIndex(), qint64(0));
    QCOMPARE(w.ppMain()->currentWidget(), static_cast<QWidget *>(w.Accounts()));
    // The panel has its six places from the start, although four pages are not made yet. This
    // stands before updateCounts(), which asks for every page and so would hide a missing place.
    QCOMPARE(w.ppMain()->count(), 6);
    QCOMPARE(updateCounts(w), QList<int>({1, 1, 0, 0, 0, 0}));

    // First start: the layout size below the menu bar, the whole window centred on the main screen.
    QCOMPARE(w.Bounds().size(), QSize(1034, 744));
    QCOMPARE(w.Bounds().topLeft(), w.geometry().topLeft());
    // The tolerance of 2 allows a pixel of rounding in each direction, since QRect::center()
    // rounds to whole pixels and a size may be odd or even.
    const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
    QVERIFY((w.geometry().center() - screenCentre).manhattanLength() <= 2);

    // The layout's places below the menu bar: the side bar at 20,20 994 x 697 and the info bar
    // along the bottom, 18 high and 14 short of the right edge. The pages lie inside the side bar.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QWidget *area = w.centralWidget();
    QCOMPARE(area->size(), QSize(1034, 744));
    QCOMPARE(w.sBar()->parentWidget(), area);
    // In numbers, the side bar ends at x 1014, 20 short of the right edge, and at y 717. The info
    // bar starts at y 726 and is 1020 wide, so 9 pixels stay free between the two.
    QCOMPARE(w.sBar()->geometry(), QRect(20, 20, 994, 697));
    QCOMPARE(w.iBar()->geometry(), QRect(0, 744 - 18, 1034 - 14, 18));
    QVERIFY(w.ppMain()->parentWidget() == w.sBar());
}

void tst_MainWindow::sideBarRefreshesChosenPage_data()
{
    QTest::addColumn<int>("index");
    // The counts include the opening refresh of the first two pages. Accounts goes from 1 to 3
    // when chosen twice, while Import Data goes from 0 to 2.
    QTest::addColumn<QList<int>>("counts"); // after choosing it twice
    QTest::newRow("Accounts") << 0 << QList<int>{3, 1, 0, 0, 0, 0};
    QTest::newRow("Transactions") << 1 << QList<int>{1, 3, 0, 0, 0, 0};
    QTest::newRow("Import Data") << 2 << QList<int>{1, 1, 2, 0, 0, 0};
    QTest::newRow("Filters") << 3 << QList<int>{1, 1, 0, 2, 0, 0};
    QTest::newRow("Regular Payments") << 4 << QList<int>{1, 1, 0, 0, 2, 0};
    QTest::newRow("Information") << 5 << QList<int>{1, 1, 0, 0, 0, 2};
}

void tst_MainWindow::sideBarRefreshesChosenPage()
{
    QFETCH(int, index);
    QFETCH(QList<int>, counts);
    Main &w = Main::Instance();
    // For the Accounts row this first call already chooses the page on show, and it still has to
    // count as a refresh.
    w.sBar()->ItemIndex(index);
    QCOMPARE(w.ppMain()->currentIndex(), index);
    w.sBar()->ItemIndex(index); // the page already shown is refreshed again
    QCOMPARE(updateCounts(w), counts);
}

// Pages other than Accounts and Transactions are made when first chosen or asked for: each takes
// its own place in the panel, is shown where the others are, and is refreshed as before.
void tst_MainWindow::pagesMadeWhenFirstUsedTakeTheirPlace()
{
    Main &w = Main::Instance();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Making a page by asking for it must neither bring it to the front nor refresh it. It takes
    // place 5 and the count stays 6, so it replaces what stood there instead of being added at the
    // end.
    ccInfo *info = w.Info(); // asked for before it is shown
    QCOMPARE(w.Info(), info);
    QCOMPARE(w.ppMain()->indexOf(info), 5);
    QCOMPARE(w.ppMain()->count(), 6);
    QCOMPARE(w.ppMain()->currentWidget(), static_cast<QWidget *>(w.Accounts()));

    const QRect item = w.sBar()->ItemRect(3); // chosen before it was ever asked for
    QTest::mouseClick(w.sBar(), Qt::LeftButton, Qt::NoModifier, item.center());
    QCOMPARE(w.ppMain()->currentIndex(), 3);
    QCOMPARE(w.ppMain()->currentWidget(), static_cast<QWidget *>(w.Filters()));
    QVERIFY(w.Filters()->isVisible());
    // The page was made after the window had been laid out, so equal geometry shows that it was
    // fitted into the panel at once and not left at a default size.
    QCOMPARE(w.Filters()->geometry(), w.Accounts()->geometry());
    QCOMPARE(w.Filters()->UpdateCount(), 1);

    w.sBar()->ItemIndex(5);
    QCOMPARE(w.ppMain()->currentWidget(), static_cast<QWidget *>(info));
    QVERIFY(info->isVisible());
    QCOMPARE(w.ppMain()->count(), 6);
    // Import Data and Regular Payments are made by this very call and report 0. Filters and
    // Information were each chosen once, and the earlier request for Information did not count.
    QCOMPARE(updateCounts(w), QList<int>({1, 1, 0, 1, 0, 1}));
    // After updateCounts() every page has been asked for, so no place may still hold a plain
    // QWidget. Comparing with a QByteArray compares the characters of the class name, not two
    // pointers.
    for (int index = 0; index < 6; ++index)
        QVERIFY(w.ppMain()->widget(index)->metaObject()->className() != QByteArray("QWidget"));
}

void tst_MainWindow::closingStoresWindowState()
{
    Main &w = Main::Instance();
    w.SetBounds(QRect(40, 50, 900, 600));
    w.Accounts()->Splitter(1, 210);
    w.Transactions()->Splitter(1, 320);
    w.Transactions()->Splitter(2, 430);
    // Read back and compared before closing, so that a platform which moves or resizes the window
    // shows up here and not as a wrong value in the file.
    const QRect bounds = w.Bounds();
    QCOMPARE(bounds, QRect(40, 50, 900, 600));
    QVERIFY(w.close());

    const Json tree = readPrefs(prefsPath());
    // This has to come before the lookups below: the tree is const, and looking up a key that is
    // absent from a const JSON object is not allowed. A failed comparison ends the test first.
    QCOMPARE(keys(tree), QStringList{QStringLiteral("Ostrel")});
    const Json &app = tree["Ostrel"];
    QCOMPARE(keys(app), QStringList({QStringLiteral("Windows"), QStringLiteral("Splitters")}));
    QCOMPARE(keys(app["Windows"]),
             QStringList({QStringLiteral("MainLeft"), QStringLiteral("MainTop"), QStringLiteral("MainWidth"),
                          QStringLiteral("MainHeight"), QStringLiteral("FullScreen")}));
    QCOMPARE(keys(app["Splitters"]),
             QStringList({QStringLiteral("S01"), QStringLiteral("S02"), QStringLiteral("S03")}));
    QCOMPARE(app["Windows"]["MainLeft"].get<int>(), bounds.left());
    QCOMPARE(app["Windows"]["MainTop"].get<int>(), bounds.top());
    QCOMPARE(app["Windows"]["MainWidth"].get<int>(), bounds.width());
    QCOMPARE(app["Windows"]["MainHeight"].get<int>(), bounds.height());
    QCOMPARE(app["Windows"]["FullScreen"].get<bool>(), false);
    QCOMPARE(app["Splitters"]["S01"].get<int>(), 210);
    QCOMPARE(app["Splitters"]["S02"].get<int>(), 320);
    QCOMPARE(app["Splitters"]["S03"].get<int>(), 430);
}

void tst_MainWindow::dividersNeverPlacedAreStoredAsNone()
{
    // Dividers that follow their lists' rows are stored as 0, so that the next start places
    // them by the rows it then holds; once placed, the account divider's position is stored.
    for (const bool placed : {false, true}) {
        // Both rounds share one preferences file, so the second window starts from the zeros
        // stored by the first. Those must again leave the dividers to the rows until one is
        // placed.
        Main &w = Main::Instance();
        w.Transactions(); // the page made, its dividers where its rows put them
        if (placed)
            w.Accounts()->Splitter(1, 300);
        QVERIFY(w.close());
        // Copied into a value on purpose: the parsed tree is a temporary that is gone at the end
        // of this statement, and a reference into it would dangle.
        const Json app = readPrefs(prefsPath())["Ostrel"];
        QCOMPARE(app["Splitters"]["S01"].get<int>(), placed ? 300 : 0);
        QCOMPARE(app["Splitters"]["S02"].get<int>(), 0);
        QCOMPARE(app["Splitters"]["S03"].get<int>(), 0);
        // Without this the second round would get the same, already closed window from
        // Main::Instance() instead of a new start.
        delete Main::Existing();
    }
}

void tst_MainWindow::fullScreenClosingStoresTrue()
{
    Main &w = Main::Instance();
    w.showFullScreen();
    QVERIFY(w.isFullScreen());
    // Taken while the window still fills the screen. Its size is stored along with the flag, so
    // the file then holds the full-screen size.
    const QRect bounds = w.Bounds();
    QVERIFY(w.close());
    const Json windows = readPrefs(prefsPath())["Ostrel"]["Windows"];
    QCOMPARE(windows["FullScreen"].get<bool>(), true);
    QCOMPARE(windows["MainWidth"].get<int>(), bounds.width());
    QCOMPARE(windows["MainHeight"].get<int>(), bounds.height());
}

void tst_MainWindow::windowStateRestored_data()
{
    // Stored left, top, width, height, S01, S02, S03; a value of 0 or less keeps the layout's.
    QTest::addColumn<QList<qint64>>("stored");
    QTest::addColumn<QList<qint64>>("expected"); // -1: as the layout made it
    QTest::newRow("all stored") << QList<qint64>{30, 40, 900, 620, 11, 12, 13}
                                << QList<qint64>{30, 40, 900, 620, 11, 12, 13};
    // Each value is judged on its own: a left edge of 300 is taken although top, width and height
    // fall back to the layout.
    QTest::newRow("width 0, left 300") << QList<qint64>{300, 0, 0, 0, 0, 0, 0}
                                       << QList<qint64>{300, -1, -1, -1, -1, -1, -1};
    QTest::newRow("negative edges stay") << QList<qint64>{-200, -5, 920, 640, -1, 0, 0}
                                         << QList<qint64>{-1, -1, 920, 640, -1, -1, -1};
    QTest::newRow("S02 0, S03 restored") << QList<qint64>{0, 0, 0, 0, 0, 0, 77}
                                         << QList<qint64>{-1, -1, -1, -1, -1, -1, 77};
    // 5000000000 is above the largest int, 2147483647. Cut down to 32 bits it would become
    // 705032704, a plausible-looking position far off the screen, so the layout's edge is expected
    // instead, while the top of 10 still counts.
    QTest::newRow("beyond int ignored") << QList<qint64>{5000000000LL, 10, 0, 0, 0, 0, 0}
                                        << QList<qint64>{-1, 10, -1, -1, -1, -1, -1};
}

void tst_MainWindow::windowStateRestored()
{
    QFETCH(QList<qint64>, stored);
    QFETCH(QList<qint64>, expected);
    // The order is that of the two data columns. The first four names belong under Windows, the
    // other three under Splitters.
    const char *items[] = {"MainLeft", "MainTop", "MainWidth", "MainHeight", "S01", "S02", "S03"};
    for (int i = 0; i < 7; ++i) {
        const QString header = i < 4 ? QStringLiteral("Windows") : QStringLiteral("Splitters");
        Common::Prefs->SetIntegerValue(header, QLatin1String(items[i]), stored[i]);
    }
    Common::Prefs->SetBooleanValue(QStringLiteral("Windows"), QStringLiteral("FullScreen"), false);

    // The layout's own place, from a first start without preferences.
    QRect layout;
    QList<qint64> layoutSplitters;
    {
        QTemporaryDir other;
        // The test's prepared preferences are set aside so that this first window finds none. The
        // window is deleted before they return, and the borrowed folder is declared first so that
        // it outlives the preferences written to it.
        auto saved =
            std::exchange(Common::Prefs, std::make_unique<PellixPrefs>(QStringLiteral("Ostrel"), other.path()));
        layout = Main::Instance().Bounds();
        layoutSplitters = {Main::Instance().Accounts()->Splitter(1), Main::Instance().Transactions()->Splitter(1),
                           Main::Instance().Transactions()->Splitter(2)};
        delete Main::Existing();
        Common::Prefs = std::move(saved);
    }

    Main &w = Main::Instance();
    QVERIFY(!w.isFullScreen());
    const QRect g = w.Bounds();
    QCOMPARE(g.left(), expected[0] < 0 ? layout.left() : int(expected[0]));
    QCOMPARE(g.top(), expected[1] < 0 ? layout.top() : int(expected[1]));
    QCOMPARE(g.width(), expected[2] < 0 ? layout.width() : int(expected[2]));
    QCOMPARE(g.height(), expected[3] < 0 ? layout.height() : int(expected[3]));
    // Index 4 to 6 of the row maps to 0 to 2 of layoutSplitters. In the row that restores S03,
    // splitter(6) gives 77 and splitter(5) gives the layout's own second value.
    const auto splitter = [&](int i) { return expected[i] < 0 ? layoutSplitters[i - 4] : expected[i]; };
    QCOMPARE(w.Accounts()->Splitter(1), splitter(4));
    QCOMPARE(w.Transactions()->Splitter(1), splitter(5));
    QCOMPARE(w.Transactions()->Splitter(2), splitter(6));
}

void tst_MainWindow::fullScreenRestoredIgnoresBounds()
{
    Common::Prefs->SetBooleanValue(QStringLiteral("Windows"), QStringLiteral("FullScreen"), true);
    // 333 is an unlikely screen width, so finding it in the window's bounds would mean the stored
    // size had been applied in spite of full screen.
    Common::Prefs->SetIntegerValue(QStringLiteral("Windows"), QStringLiteral("MainWidth"), 333);
    Common::Prefs->SetIntegerValue(QStringLiteral("Splitters"), QStringLiteral("S01"), 44);
    Main &w = Main::Instance();
    QVERIFY(w.isFullScreen());
    QVERIFY(w.Bounds().width() != 333);
    QCOMPARE(w.Accounts()->Splitter(1), qint64(44)); // splitters are restored in both cases
}

void tst_MainWindow::closeRunsOnce()
{
    Main &w = Main::Instance();
    QVERIFY(w.close());
    QVERIFY(w.IsClosed());
    // Removing the file succeeds only if the first close wrote it, so this line checks that too.
    // The window object outlives its close, which is why it can be shown and closed again.
    QVERIFY(QFile::remove(prefsPath()));
    w.show();
    QVERIFY(w.close()); // a second close handler run would write the file again
    QVERIFY(!QFile::exists(prefsPath()));
}

void tst_MainWindow::menus()
{
    Main &w = Main::Instance();
    MainMenuBar *bar = w.Menus();
    QCOMPARE(w.menuBar(), static_cast<QMenuBar *>(bar));

    const QList<QAction *> menus = bar->actions();
    QCOMPARE(menus.size(), 2);
    QCOMPARE(menus[0]->text(), QStringLiteral("&File"));
    QCOMPARE(menus[1]->text(), QStringLiteral("&Edit"));
    QVERIFY(menus[0]->shortcut().isEmpty());

    const QList<QAction *> file = bar->FileMenu->actions();
    QCOMPARE(file.size(), 1);
    QCOMPARE(file[0], bar->FileQuit);
    QCOMPARE(file[0]->text(), QStringLiteral("&Quit"));
    QCOMPARE(file[0]->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
    QCOMPARE(file[0]->menuRole(), QAction::QuitRole);

    // One expected entry of the Edit menu; a separator leaves both texts empty and they are not
    // compared.
    struct Row
    {
        QString text;
        QString shortcut;
        bool separator;
    };
    const QList<Row> expected = {
        {QStringLiteral("&Undo"), QStringLiteral("Ctrl+Z"), false},
        {QString(), QString(), true},
        {QStringLiteral("Cu&t"), QStringLiteral("Ctrl+X"), false},
        {QStringLiteral("&Copy"), QStringLiteral("Ctrl+C"), false},
        {QStringLiteral("&Paste"), QStringLiteral("Ctrl+V"), false},
        {QStringLiteral("&Delete"), QString(), false},
        {QString(), QString(), true},
        {QStringLiteral("Select &All"), QStringLiteral("Ctrl+A"), false},
    };
    const QList<QAction *> edit = bar->EditMenu->actions();
    QCOMPARE(edit.size(), expected.size());
    for (int i = 0; i < edit.size(); ++i) {
        QCOMPARE(edit[i]->isSeparator(), expected[i].separator);
        QVERIFY(edit[i]->isVisible());
        // No text field has been given the focus here, so the items are expected to stay enabled
        // whether or not they have something to act on.
        QVERIFY(edit[i]->isEnabled());
        if (expected[i].separator)
            continue;
        QCOMPARE(edit[i]->text(), expected[i].text);
        QCOMPARE(edit[i]->shortcut(), QKeySequence(expected[i].shortcut));
    }
    // Ties the named members to their places, because the loop above compares texts alone.
    // EditClear is the entry that reads Delete.
    QCOMPARE(edit[0], bar->EditUndo);
    QCOMPARE(edit[5], bar->EditClear);
    QCOMPARE(edit[7], bar->EditSelectAll);
}

void tst_MainWindow::editItemsActOnFocusedField()
{
    Main &w = Main::Instance();
    // The page is the parent, so the field is deleted together with the window and needs no
    // cleanup here.
    auto *field = new QLineEdit(w.Accounts());
    field->setText(QStringLiteral("Groceries"));
    field->show();
    // QApplication::focusWidget() reports a widget of the active window, and the focus may arrive
    // through the event loop; hence the activation here and the retrying comparison below.
    QApplication::setActiveWindow(&w);
    field->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(field));

    MainMenuBar *bar = w.Menus();
    bar->EditSelectAll->trigger();
    QCOMPARE(field->selectedText(), QStringLiteral("Groceries"));
    bar->EditCopy->trigger();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Groceries"));
    // Deleting leaves the clipboard alone, which the two pastes below rely on: they bring back the
    // text that was copied before.
    bar->EditClear->trigger();
    QCOMPARE(field->text(), QString());
    bar->EditClear->trigger(); // nothing selected: nothing deleted, no crash
    bar->EditPaste->trigger();
    bar->EditPaste->trigger();
    QCOMPARE(field->text(), QStringLiteral("GroceriesGroceries"));
    // One undo takes back the second paste alone, so one Groceries remains for the next step,
    // where cutting the first three letters leaves ceries.
    bar->EditUndo->trigger();
    QCOMPARE(field->text(), QStringLiteral("Groceries"));
    field->setSelection(0, 3);
    bar->EditCut->trigger();
    QCOMPARE(field->text(), QStringLiteral("ceries"));
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Gro"));

    // A read-only field can be copied from, never changed.
    field->setReadOnly(true);
    field->selectAll();
    // X differs from the field's text, so a paste that got through would be seen. The whole text
    // is selected for the same reason: a cut or delete that worked would empty the field.
    QApplication::clipboard()->setText(QStringLiteral("X"));
    bar->EditPaste->trigger();
    bar->EditCut->trigger();
    bar->EditClear->trigger();
    QCOMPARE(field->text(), QStringLiteral("ceries"));
    bar->EditCopy->trigger();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("ceries"));
    // Made editable again so that the last step tests the missing focus; on a read-only field the
    // delete would change nothing anyway.
    field->setReadOnly(false);

    // Without a text field in focus the items do nothing.
    field->clearFocus();
    w.setFocus();
    bar->EditSelectAll->trigger();
    bar->EditClear->trigger();
    QCOMPARE(field->text(), QStringLiteral("ceries"));
}

// Builds a full QApplication, which widgets, focus and the clipboard need.
QTEST_MAIN(tst_MainWindow)
#include "tst_MainWindow.moc"
