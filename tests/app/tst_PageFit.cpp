/*
 * Measures whether texts and controls fit in the running main window, from the geometry and font
 * metrics of the live widgets. initTestCase() fills a temporary database and opens one window that
 * the tests share, so a test that resizes it or turns to another page brings it back at its end.
 * visitEveryPage() clicks through pages and tabs and hands each view to a callback, which runs the
 * check functions on it. These append a sentence for each fault to a list and carry on, and
 * reportFaults() fails the test once at the end, so one run names every fault found.
 */
#include "accounts/ccAccounts.h"
#include "accounts/ccMainAccounts.h"
#include "app/Common.h"
#include "app/Main.h"
#include "controls/ListBoxHeading.h"
#include "controls/SideBarControl.h"
#include "controls/SpecialLB.h"
#include "controls/iTunesMenuBar.h"
#include "controls/winDate.h"
#include "controls/winDateTime.h"
#include "controls/winTime.h"
#include "data/DBAccounts.h"
#include "data/DBConstants.h"
#include "data/DBDDM.h"
#include "data/DBFilters.h"
#include "data/DBImportTrans.h"
#include "data/DBModule.h"
#include "data/DBPostAcs.h"
#include "data/DBTrans.h"
#include "data/imDB.h"
#include "directdebits/ccDDM.h"
#include "directdebits/ccRegPay.h"
#include "platform/Clock.h"
#include "platform/ScriptedModal.h"
#include "platform/xFolders.h"
#include "registers/ccAcTrans.h"
#include "registers/ccCatTrans.h"
#include "registers/ccTransVals.h"
#include "registers/ccTransactions.h"
#include "registers/ccTransfers.h"
#include "tests/support/DbTestEngines.h"
#include "tests/support/GridDriving.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSplitter>
#include <QSplitterHandle>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionToolButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimeEdit>
#include <QToolButton>
#include <QtTest>

#include <functional>
#include <memory>
#include <optional>

// The real main window at its default size, on a household's realistic data: names of 30
// characters, long account ids, seven-digit amounts and their negative forms. Every page and tab
// is shown as a person shows it (a click on the side bar, a click on the tab) and looked at:
// every heading and every visible cell's text fits its column with the fonts in use, no control
// of the page lies outside the window or under another, and the pickers show the whole month.
// A picture of every page and tab goes to build/gallery/pages/ for review.
namespace {

// The ids link the records: an account is saved under one and its transactions name the same one.
// Names and ids are also used to find things on screen, such as the loan in the account drop-down
// and the savings row in the account list, so they have to stay distinct.
const QString kCurrentName = QStringLiteral("Everyday Current Account Plus1");
const QString kSavingsName = QStringLiteral("Household Savings Reserve Fund");
const QString kCardName = QStringLiteral("Platinum Rewards Credit Card X");
const QString kCurrentID = QStringLiteral("GB29NWBK60161331926819");
const QString kSavingsID = QStringLiteral("SAV-0000-9999-1234-5678");
const QString kCardID = QStringLiteral("4929-1234-5678-9012-345");

const QString kLoanName = QStringLiteral("Home Improvement Loan No4");
const QString kLoanID = QStringLiteral("JH-EMERG-2026-00417");

const QString kGroceries = QStringLiteral("Groceries and Household Supply");
const QString kSalary = QStringLiteral("Salary from Main Employer Ltd.");
const QString kUtilities = QStringLiteral("Utilities Gas Electric & Water");

// The key is read after SaveData(). Transactions refer to an account by its AcctID, so
// fillHousehold() has no use for the key returned here.
qint64 addAccount(const QString &name, const QString &id, const QString &type, double opening, double limit)
{
    DBAccounts a;
    a.AcName = name;
    a.AcctID = id;
    a.AcType = type;
    a.OpBal = opening;
    a.CreditLimit = limit;
    a.Notes = QStringLiteral("Opened in branch; statements monthly.");
    a.SaveData();
    return a.mKey();
}

// The returned key is what transactions and filters store in SecAc, so a category has to be saved
// before anything that refers to it.
qint64 addCategory(const QString &name, const QString &type)
{
    DBPostAcs c;
    c.AcName = name;
    c.AcType = type;
    c.SaveData();
    return c.mKey();
}

// The type follows the sign of the amount, with zero counted as a credit.
void addTrans(const QString &acctID, const DateTime &posted, const QString &payee, double amount, qint64 category)
{
    DBTrans t;
    t.BankOrCredit = QStringLiteral("BANK");
    t.AcctID = acctID;
    // Made of the time and the first four letters of the payee, so it differs between bookings of
    // one account as long as one of the two differs. Both sides of the transfer of 1 December
    // begin with TRAN and get the same text, but they belong to different accounts.
    t.FITID = QStringLiteral("FIT") + QString::number(posted.TotalSeconds()) + payee.left(4);
    t.TrnType = amount < 0 ? QStringLiteral("DEBIT") : QStringLiteral("CREDIT");
    t.DtPosted = posted;
    t.RefNum = QStringLiteral("REF-2026-000012345");
    t.Payee = payee;
    t.TrnAmt = amount;
    t.SecAc = category;
    t.SaveData();
}

void addStaged(const QString &acctID, const DateTime &posted, const QString &payee, double amount)
{
    DBImportTrans t;
    t.BankOrCredit = QStringLiteral("BANK");
    t.AcctID = acctID;
    // Here the time alone makes the identifier, so staged rows need different dates, as the three
    // in fillHousehold() have.
    t.FITID = QStringLiteral("IMP") + QString::number(posted.TotalSeconds());
    t.TrnType = amount < 0 ? QStringLiteral("DEBIT") : QStringLiteral("CREDIT");
    t.DtPosted = posted;
    t.RefNum = QStringLiteral("REF-2026-000099999");
    t.Payee = payee;
    t.TrnAmt = amount;
    t.DoesExist = false;
    t.SaveData();
}

// At least one of these records has to exist: pickersShowTheWholeMonth() opens its date picker
// from the first row of the list they fill.
void addDirectDebit(const QString &payee, const QString &reference, double amount, const QString &freq,
                    const DateTime &last, const DateTime &next)
{
    DBDDM d;
    d.AcName = payee;
    d.AcRef = reference;
    d.Amount = amount;
    d.Freq = freq;
    d.LastDate = last;
    d.NextDate = next;
    d.SaveData();
}

void addFilter(const QString &contains, qint64 category)
{
    DBFilters f;
    f.Contains = contains;
    f.SecAc = category;
    f.SaveData();
}

// The fixture: every amount within 9,999,999.99 either way, every balance too.
void fillHousehold()
{
    addAccount(kCurrentName, kCurrentID, QStringLiteral("CHECKING"), 1500.00, 9999999.99);
    addAccount(kSavingsName, kSavingsID, QStringLiteral("SAVINGS"), 999999.99, 0);
    addAccount(kCardName, kCardID, QStringLiteral("CCARD"), -9999999.99, 9999999.99);
    // Saved before the transactions, which need the keys.
    const qint64 groceries = addCategory(kGroceries, QStringLiteral("Expense"));
    const qint64 salary = addCategory(kSalary, QStringLiteral("Income"));
    const qint64 utilities = addCategory(kUtilities, QStringLiteral("Expense"));

    addTrans(kCurrentID, DateTime(2026, 11, 3), QStringLiteral("ACME WIDGETS INTERNATIONAL LTD"), 8765432.10, salary);
    addTrans(kCurrentID, DateTime(2026, 11, 10), QStringLiteral("SUPERMARKET GROCERY STORE 1234"), -1037.70, groceries);
    // Transfers and the card payment carry category 0. That is a different case from
    // UnpostedCategoryKey, which marks the bookings that still wait for one.
    addTrans(kCurrentID, DateTime(2026, 12, 1), QStringLiteral("TRANSFER TO SAVINGS RESERVE FD"), -9999999.99, 0);
    addTrans(kSavingsID, DateTime(2026, 12, 1), QStringLiteral("TRANSFER FROM EVERYDAY CURRENT"), 9999999.99, 0);
    addTrans(kSavingsID, DateTime(2026, 11, 15), QStringLiteral("NATIONAL POWER AND GAS COMPANY"), -8888888.88,
             utilities);
    addTrans(kCardID, DateTime(2026, 12, 4), QStringLiteral("SUPERMARKET GROCERY STORE 1234"), -1234567.89, groceries);
    addTrans(kCardID, DateTime(2026, 12, 6), QStringLiteral("CARD PAYMENT THANK YOU VERY MU"), 9999999.99, 0);
    // Waiting for a category.
    addTrans(kCurrentID, DateTime(2026, 12, 10), QStringLiteral("UNKNOWN MERCHANT PAYMENTS LIMI"), -9999999.99,
             UnpostedCategoryKey);
    addTrans(kCurrentID, DateTime(2026, 12, 11), QStringLiteral("UNKNOWN MERCHANT PAYMENTS LIMI"), 9999999.99,
             UnpostedCategoryKey);

    // A loan whose Available is wider than its Balance: (1,280,246.79) beside (280,246.79).
    addAccount(kLoanName, kLoanID, QStringLiteral("CHECKING"), -280246.79, -1000000.00);
    // The two repairs cancel out: -280,246.79 goes to -281,246.79 and back. Adding the limit of
    // -1,000,000.00 then gives -1,280,246.79 as Available, a digit group wider than the balance
    // beside it.
    addTrans(kLoanID, DateTime(2026, 11, 20), QStringLiteral("Household Repairs Kitchen"), -1000.00, utilities);
    addTrans(kLoanID, DateTime(2026, 11, 21), QStringLiteral("Household Repairs Kitchen"), 1000.00, utilities);
    // This payee has 56 characters against 30 in the others, which puts the shortening of long
    // texts to the test.
    addTrans(kLoanID, DateTime(2026, 12, 2), QStringLiteral("INTERNATIONAL PAYMENTS CLEARING HOUSE LONDON BRANCH 0042"),
             -1500.00, groceries);

    addStaged(kCurrentID, DateTime(2026, 12, 12), QStringLiteral("SUPERMARKET GROCERY STORE 1234"), -1037.70);
    addStaged(kCurrentID, DateTime(2026, 12, 13), QStringLiteral("ACME WIDGETS INTERNATIONAL LTD"), 9999999.99);
    addStaged(kSavingsID, DateTime(2026, 12, 14), QStringLiteral("NATIONAL POWER AND GAS COMPANY"), -9999999.99);

    addFilter(QStringLiteral("SUPERMARKET GROCERY STORE 1234"), groceries);
    addFilter(QStringLiteral("ACME WIDGETS INTERNATIONAL LTD"), salary);

    addDirectDebit(QStringLiteral("NATIONAL POWER AND GAS COMPANY"), QStringLiteral("DD-REF-0000123456789"), -1037.70,
                   QStringLiteral("M"), DateTime(2026, 12, 1), DateTime(2027, 1, 1));
    addDirectDebit(QStringLiteral("CITY COUNCIL TAX COLLECTION DE"), QStringLiteral("COUNCIL-9876543210"), -12345.67,
                   QStringLiteral("Q"), DateTime(2026, 10, 20), DateTime(2027, 1, 20));
    addDirectDebit(QStringLiteral("MORTGAGE LENDER BUILDING SOCIE"), QStringLiteral("MORTGAGE-000000001"), -987654.32,
                   QStringLiteral("Y"), DateTime(2026, 3, 2), DateTime(2027, 3, 2));
}

// What a person can read: the rectangle of a widget in the window's coordinates.
QRect inWindow(const QWidget *w, const QWidget *window)
{
    // The window must be an ancestor of the widget, as mapTo() requires. Once in the same
    // coordinates, widgets with different parents can be compared.
    return QRect(w->mapTo(window, QPoint(0, 0)), w->size());
}

// Goes by the exact class name and not by inheritance. A QLabel is a QFrame too, and a cast would
// take it for a container and leave it unchecked. The project's page and pane classes are
// recognised by their cc prefix.
bool isContainer(const QWidget *w)
{
    const QByteArray name = w->metaObject()->className();
    return name == "QWidget" || name == "QStackedWidget" || name == "QSplitter" || name == "QFrame" ||
           name.startsWith("cc");
}

// The controls of a page that a person sees: the leaves below its containers.
void collectControls(QWidget *parent, QList<QWidget *> &out)
{
    // The search stops at the first widget that is no container. The line edit inside a combo box
    // is therefore not listed, which would otherwise count as overlapping its own parent. Hidden
    // tabs drop out through isVisible().
    for (QObject *child : parent->children()) {
        auto *w = qobject_cast<QWidget *>(child);
        if (!w || w->isWindow() || !w->isVisible() || w->width() <= 0 || w->height() <= 0)
            continue;
        // A handle is no container and would be listed as a control, then fail the size check for
        // being narrow.
        if (qobject_cast<QSplitterHandle *>(w))
            continue;
        if (isContainer(w))
            collectControls(w, out);
        else
            out << w;
    }
}

// Takes the object name first, then the caption, and last the class name alone. An unnamed label
// reading Amount comes out as QLabel "Amount".
QString describe(const QWidget *w)
{
    QString name = w->objectName();
    if (name.isEmpty())
        if (const auto *label = qobject_cast<const QLabel *>(w))
            name = QLatin1Char('"') + label->text() + QLatin1Char('"');
    if (name.isEmpty())
        if (const auto *button = qobject_cast<const QAbstractButton *>(w))
            name = QLatin1Char('"') + button->text() + QLatin1Char('"');
    return QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') + name;
}

QString rectText(const QRect &r)
{
    return QStringLiteral("(%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Every cell of a grid, computed rows (opening, closing, totals) included: in a column wholly in
// view its text is shown whole, clear of the cell's edges, arrows and pictures; only a column that
// may shorten its texts shows a long one ending in "…" (whole in a tooltip), never a date or an
// amount. A column partly in view shows a number whole or not at all, a text whole or ending in
// "…" with an amount at its end kept whole. Never "#".
void checkGridCells(const SpecialLB &grid, const QString &where, QStringList &faults)
{
    const QFontMetricsF fm = grid.CellMetrics();
    // A list's own heading row: each title whole in its column.
    if (grid.HasHeader()) {
        const QFontMetrics header(grid.horizontalHeader()->font());
        for (int c = 0; c < grid.ColumnCount(); ++c) {
            const int width = grid.ColumnPixelWidth(c);
            // The title needs its own width and 8 pixels more. Columns of no width and blank
            // titles are passed over.
            const int need = header.horizontalAdvance(grid.Heading(c)) + 8;
            if (width > 0 && !grid.Heading(c).trimmed().isEmpty() && need > width)
                faults << QStringLiteral("%1: heading \"%2\" of %3 needs %4 pixels, its column has %5")
                              .arg(where, grid.Heading(c), grid.objectName())
                              .arg(need)
                              .arg(width);
        }
    }
    const int rows = grid.ListCount();
    // Names both the cell's full text and what is shown of it, so that a fault can be understood
    // without the picture.
    const auto cellFault = [&](int r, int c, const QString &what) {
        faults << QStringLiteral("%1: %2 row %3 column %4 \"%5\" %6 (shown \"%7\")")
                      .arg(where, grid.objectName())
                      .arg(r)
                      .arg(c)
                      .arg(grid.Cell(r, c), what, grid.ShownCellText(r, c));
    };
    // A shortened text: the start of the text and "…", and an amount at its end kept whole.
    const auto fairlyShortened = [](const QString &text, const QString &shown) {
        // A text that is cut off without the "…" mark is not accepted, nor is one whose visible
        // start differs from the real start.
        const qsizetype mark = shown.indexOf(QChar(0x2026));
        if (mark < 0 || !text.startsWith(shown.left(mark)))
            return false;
        const QString tail = shown.mid(mark + 1).trimmed();
        // The separator is 11 characters long, so mid(balance + 11) begins at the amount.
        // "Savings, Balance: 1,200.00" may be shown as "Sav… 1,200.00", but not as "Sav… 1,200".
        // Searching from the end keeps a name that contains the same words from being mistaken for
        // the balance.
        const qsizetype balance = text.lastIndexOf(QStringLiteral(", Balance: "));
        if (balance >= 0)
            return tail == text.mid(balance + 11);
        return tail.isEmpty();
    };
    for (int c = 0; c < grid.ColumnCount(); ++c) {
        const int width = grid.ColumnPixelWidth(c);
        if (width <= 0)
            continue;
        const qint64 type = grid.ColumnTypeCode(c);
        const bool number =
            type == SpecialLB::ctCurrency || type == SpecialLB::ctDouble || type == SpecialLB::ctInteger;
        const bool dateOrNumber = number || type == SpecialLB::ctDate || type == SpecialLB::ctTime;
        // The position moves with sideways scrolling and is negative for a column that begins left
        // of the view. Columns wholly outside the view are passed over.
        const int columnLeft = grid.columnViewportPosition(c);
        const int viewWidth = grid.viewport()->width();
        if (columnLeft + width <= 0 || columnLeft >= viewWidth)
            continue;
        if (columnLeft < 0 || columnLeft + width > viewWidth) {
            for (int r = 0; r < rows; ++r) {
                const QString text = grid.Cell(r, c);
                const QString shown = grid.ShownCellText(r, c);
                if (text.isEmpty() || shown == text)
                    continue;
                // A cell shown whole has already been passed, so a number that gets here must be
                // blank: part of an amount would read as a different amount.
                if (number ? !shown.isEmpty() : !fairlyShortened(text, shown))
                    cellFault(r, c, QStringLiteral("partly in view"));
            }
            continue;
        }
        // A whole text keeps at least a pixel from the cell's edges.
        int left = 1;
        // For the plain case, text may span from pixel 1 to width - 1. The two branches below
        // narrow that span for cells which draw something beside their text.
        int right = width - 1;
        if (type == SpecialLB::ctDropdown) {
            left = 8; // clear of the arrow at 2..7
            right = width - 10;
        } else if (type == SpecialLB::ctCheckbox) {
            // A strip as wide as the row is high is kept free at the left for the box. With rows
            // of 20 pixels the text may start at 21.
            left = grid.RowHeight() + 1;
            right = width - 3;
        }
        for (int r = 0; r < rows; ++r) {
            const QString text = grid.Cell(r, c);
            if (text.isEmpty())
                continue;
            // Asks the grid for the placement it would use in a column of this width. place.text
            // can be shorter than the cell's text, so the span is measured on what is placed and
            // not on the whole text.
            const ListBox::CellTextPlacement place = grid.PlaceCellText(fm, r, c, text, width);
            const int x0 = place.x;
            const int x1 = place.x + ListBox::TextWidth(fm, place.text);
            const QString shown = grid.ShownCellText(r, c);
            // A cell gives at most one fault, with the span checked first. A text that differs
            // from the cell's own passes just when its column holds neither dates nor numbers, is
            // allowed to shorten, and the shortening is a fair one.
            if (x0 < left || x1 > right)
                cellFault(r, c, QStringLiteral("spans %1..%2 in a cell of %3").arg(x0).arg(x1).arg(width));
            else if (shown != text && (dateOrNumber || !grid.ColumnElides(c) || !fairlyShortened(text, shown)))
                cellFault(r, c, QStringLiteral("is not shown whole in a cell of %1").arg(width));
        }
    }
}

// A list scrolls sideways only when its columns cannot all be shown at their least widths (every
// date and amount whole, a column that may shorten its texts down to its title), and then only
// by what those need beyond its view. The fault names what each column needs and has.
void checkSidewaysScroll(const SpecialLB &grid, const QString &where, QStringList &faults)
{
    int total = 0;
    int needed = 0;
    QStringList columns;
    // The titles serve the fault message alone. They are read with value(), which gives an empty
    // text if there are fewer titles than columns.
    const QStringList titles = grid.InitialValue().split(QLatin1Char('\t'));
    for (int c = 0; c < grid.ColumnCount(); ++c) {
        if (grid.isColumnHidden(c))
            continue;
        // The least width of a column is the larger of what its contents and its title need;
        // value() counts a missing entry as 0. Hidden columns take part in neither sum.
        const int need = std::max(grid.ColumnMinimumWidths().value(c), grid.TitleMinimumWidths().value(c));
        needed += need;
        total += grid.ColumnPixelWidth(c);
        columns << QStringLiteral("%1 %2/%3").arg(titles.value(c)).arg(need).arg(grid.ColumnPixelWidth(c));
    }
    const int shown = grid.viewport()->width();
    const bool scrolls = total > shown || grid.horizontalScrollBar()->maximum() > 0;
    // With a view of 600 pixels, columns that need 500 must not scroll at all. Columns that need
    // 700 may scroll at a total of 700, but a total of 720 is a fault because it scrolls further
    // than needed.
    if (scrolls && (needed <= shown || total > std::max(needed, shown)))
        faults << QStringLiteral(
                      "%1: %2 needs %3 pixels of columns, has %4 in a view of %5, scrolls sideways by %6 (%7)")
                      .arg(where, grid.objectName())
                      .arg(needed)
                      .arg(total)
                      .arg(shown)
                      .arg(grid.horizontalScrollBar()->maximum())
                      .arg(columns.join(QStringLiteral(", ")));
}

// A heading strip: every title fits its column and the strip stands on its grid's columns.
void checkHeading(const ListBoxHeading &heading, QWidget *window, const QString &where, QStringList &faults)
{
    // A strip without a list, or whose list is hidden, has nothing to be lined up with and is
    // passed over.
    const ListBox *list = heading.AssociatedListbox();
    if (!list || !list->isVisible())
        return;
    const QFontMetrics fm(heading.TitleFont());
    // Measures the same font for the strip itself as the paint device. It decides whether the
    // title gets shortened, while fm gives the width the title needs.
    const QFontMetrics drawn(heading.TitleFont(), const_cast<ListBoxHeading *>(&heading));
    const QStringList titles = heading.HeadingTitles();
    const QRect strip = inWindow(&heading, window);
    const QRect grid = inWindow(list, window);
    if (strip.left() != grid.left() || strip.width() != grid.width())
        faults << QStringLiteral("%1: heading of %2 spans %3, its grid %4")
                      .arg(where, list->objectName(), rectText(strip), rectText(grid));
    // QRect::bottom() is the last row inside, hence the 1. For a strip over rows 10 to 29, a grid
    // starting at 30 gives 0 and one starting at 29 gives -1, both accepted; 31 leaves an open
    // line and 28 hides two rows.
    const int gap = grid.top() - (strip.bottom() + 1);
    if (gap > 0 || gap < -1)
        faults << QStringLiteral("%1: heading of %2 ends %3 pixels above its grid")
                      .arg(where, list->objectName())
                      .arg(gap);
    // The heading's columns start where the grid's do (the grid's frame is the strip's border).
    for (int c = 0; c < list->ColumnCount() && c < titles.size(); ++c) {
        const int width = list->ColumnPixelWidth(c);
        if (width <= 0)
            continue;
        const QString &title = titles.at(c);
        int need = 0;
        // The room beside a title depends on its alignment: 4 pixels in all when centred, 12 at
        // the left, and 8 plus a space character at the right.
        switch (list->ColumnAlignment(c)) {
        case ListBox::AlignCenter:
            need = fm.horizontalAdvance(title) + 4;
            break;
        case ListBox::AlignRight:
        case ListBox::AlignDecimal:
            need = fm.horizontalAdvance(title + QLatin1Char(' ')) + 8;
            break;
        default:
            need = fm.horizontalAdvance(title) + 12;
            break;
        }
        // What the strip writes: the title, shortened with "…" where it passes its margins.
        const bool right =
            list->ColumnAlignment(c) == ListBox::AlignRight || list->ColumnAlignment(c) == ListBox::AlignDecimal;
        // A centred title has no margins here although it asks for 4 pixels above, so it can be
        // short of room without being shortened. For a title of 60 pixels, a column of 62 gives a
        // fault but no "written shortened", while at 58 both apply.
        const int margins = list->ColumnAlignment(c) == ListBox::AlignCenter ? 0 : right ? 8 : 12;
        const QString written = right ? title + QLatin1Char(' ') : title;
        const bool shortened = drawn.elidedText(written, Qt::ElideRight, std::max(0, width - margins)) != written;
        if (need > width || shortened)
            faults << QStringLiteral("%1: heading \"%2\" of %3 needs %4 pixels, its column has %5%6")
                          .arg(where, title, list->objectName())
                          .arg(need)
                          .arg(width)
                          .arg(shortened ? QStringLiteral(" (written shortened)") : QString());
    }
}

// No control of the page lies outside the page's area of the window or over another control.
void checkPlacement(QWidget *page, QWidget *window, const QString &where, QStringList &faults, bool wholeSize,
                    bool textWhole)
{
    // Cut to the window, so a page that reaches beyond the window's edge does not excuse controls
    // which lie out there with it.
    const QRect area = inWindow(page, window).intersected(window->rect());
    QList<QWidget *> controls;
    collectControls(page, controls);
    for (QWidget *w : controls) {
        const QRect r = inWindow(w, window);
        if (!area.contains(r))
            faults << QStringLiteral("%1: %2 %3 lies outside the page %4")
                          .arg(where, describe(w), rectText(r), rectText(area));
        // The width limit is the smaller of the control's own minimum hint and 20: a hint of 75
        // gives a fault below 20, a hint of 12 below 12. A control without a hint reports -1 and
        // passes on width.
        if (wholeSize && (w->width() < std::min(w->minimumSizeHint().width(), 20) || w->height() < 8))
            faults << QStringLiteral("%1: %2 is squeezed to %3").arg(where, describe(w), rectText(r));
        // Callers turn this off at the window's smallest size, where captions may be cut but
        // controls must still lie apart and inside the page.
        if (!textWhole)
            continue;
        // Captions of labels and buttons are read whole.
        if (const auto *label = qobject_cast<QLabel *>(w); label && !label->wordWrap() && label->pixmap().isNull()) {
            // The frame is added to both sides of the comparison, so in effect the text is held
            // against the contents rectangle. Labels that wrap or show a picture are left out
            // above, since one line's width says nothing about them.
            const int need = label->fontMetrics().horizontalAdvance(label->text()) + 2 * label->frameWidth();
            if (!label->text().isEmpty() && need > label->contentsRect().width() + 2 * label->frameWidth())
                faults << QStringLiteral("%1: %2 needs %3 pixels, has %4")
                              .arg(where, describe(w))
                              .arg(need)
                              .arg(label->width());
        } else if (const auto *button = qobject_cast<QAbstractButton *>(w); button && !button->text().isEmpty()) {
            if (button->sizeHint().width() > button->width())
                faults << QStringLiteral("%1: %2 needs %3 pixels, has %4")
                              .arg(where, describe(w))
                              .arg(button->sizeHint().width())
                              .arg(button->width());
        } else if (const auto *combo = qobject_cast<QComboBox *>(w)) {
            // Just the entry now chosen is measured; longer entries in the list are not looked at.
            const int need = combo->fontMetrics().horizontalAdvance(combo->currentText()) + 30;
            if (need > combo->width())
                faults << QStringLiteral("%1: %2 \"%3\" needs %4 pixels, has %5")
                              .arg(where, describe(w), combo->currentText())
                              .arg(need)
                              .arg(combo->width());
        } else if (const auto *field = qobject_cast<QAbstractSpinBox *>(w)) {
            // Date and time fields are spin boxes by inheritance, so this branch takes care of
            // them as well.
            if (field->sizeHint().width() > field->width())
                faults << QStringLiteral("%1: %2 needs %3 pixels, has %4")
                              .arg(where, describe(w))
                              .arg(field->sizeHint().width())
                              .arg(field->width());
        }
    }
    // Starting j after i compares each pair once and no control with itself.
    for (qsizetype i = 0; i < controls.size(); ++i) {
        for (qsizetype j = i + 1; j < controls.size(); ++j) {
            QWidget *a = controls.at(i);
            QWidget *b = controls.at(j);
            QRect overlap = inWindow(a, window).intersected(inWindow(b, window));
            if (overlap.isEmpty())
                continue;
            // A heading strip stands on its grid's top border.
            const auto *ha = qobject_cast<ListBoxHeading *>(a);
            const auto *hb = qobject_cast<ListBoxHeading *>(b);
            // The exception holds for a strip and its own list, in either order, and for one row
            // of pixels. That agrees with checkHeading(), which accepts a gap of -1 and no less.
            if (((ha && ha->AssociatedListbox() == b) || (hb && hb->AssociatedListbox() == a)) && overlap.height() <= 1)
                continue;
            faults
                << QStringLiteral("%1: %2 and %3 overlap %4").arg(where, describe(a), describe(b), rectText(overlap));
        }
    }
}

// Each fault on a line of its own (a test's message is cut short), then the count.
void reportFaults(const QStringList &faults)
{
    // Each text is passed as an argument and not as the format, because a cell's content quoted in
    // it may contain a percent sign.
    for (const QString &fault : faults)
        qWarning("%s", qPrintable(fault));
    // QVERIFY2 returns from this function alone, not from the test that called it. Tests therefore
    // call it last, after the window has been put back.
    QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("%1 faults").arg(faults.size())));
}

// mkpath() makes missing parent folders and also succeeds when the folder is already there, so any
// test may call this first.
QString galleryFolder()
{
    const QString folder = QStringLiteral(OSTREL_BINARY_DIR "/gallery/pages");
    QDir().mkpath(folder);
    return folder;
}

// Works on its own copy of the text: "Gas & Water" becomes "Gas-and-Water". Other characters stay
// as they are, so a caption used here must not contain a slash.
QString fileNameOf(QString text)
{
    text.replace(QLatin1Char('&'), QStringLiteral("and"));
    text.replace(QLatin1Char(' '), QLatin1Char('-'));
    return text;
}

// The calendar shows all seven days of the week and the month's name whole.
void checkCalendar(QDialog &window, QCalendarWidget &calendar, const QString &where, QStringList &faults)
{
    // The dialog has to be shown and laid out already, as the callers see to by waiting for its
    // exposure. The calendar must be its direct child, because geometry() counts from the parent.
    const QRect inside = window.rect();
    if (!inside.contains(calendar.geometry()))
        faults << QStringLiteral("%1: calendar %2 passes the window %3")
                      .arg(where, rectText(calendar.geometry()), rectText(inside));
    if (calendar.width() < calendar.minimumSizeHint().width() ||
        calendar.height() < calendar.minimumSizeHint().height())
        faults << QStringLiteral("%1: calendar %2 is smaller than it needs (%3 x %4)")
                      .arg(where, rectText(calendar.geometry()))
                      .arg(calendar.minimumSizeHint().width())
                      .arg(calendar.minimumSizeHint().height());
    // QCalendarWidget draws its days in a table view of its own, which is reached here as a child.
    // Without it the remaining checks have nothing to measure, so the function ends after noting
    // the fault.
    auto *days = calendar.findChild<QTableView *>();
    if (!days) {
        faults << where + QStringLiteral(": no day table");
        return;
    }
    const int shown = days->viewport()->width();
    int columns = 0;
    for (int c = 0; c < days->model()->columnCount(); ++c) {
        if (days->isColumnHidden(c))
            continue;
        ++columns;
        const int right = days->columnViewportPosition(c) + days->columnWidth(c);
        if (days->columnViewportPosition(c) < 0 || right > shown)
            faults << QStringLiteral("%1: day column %2 ends at %3 of %4").arg(where).arg(c).arg(right).arg(shown);
    }
    if (columns != 7)
        faults << QStringLiteral("%1: %2 day columns").arg(where).arg(columns);
    // The month's name stands clear of its menu arrow, for every month.
    if (auto *month = calendar.findChild<QToolButton *>(QStringLiteral("qt_calendar_monthbutton"))) {
        // Remembered because the loop below turns through the year; the page is put back
        // afterwards so that the picture the caller takes shows the month the picker opened with.
        const int shownYear = calendar.yearShown();
        const int shownMonth = calendar.monthShown();
        QStyleOptionToolButton option;
        option.initFrom(month);
        // The style decides how wide the arrow is, so its value is asked for and not assumed.
        const int arrow = month->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &option, month);
        for (int m = 1; m <= 12; ++m) {
            calendar.setCurrentPage(2026, m);
            // The button takes its new text when the page changes; running the pending events lets
            // its layout follow before it is measured.
            QCoreApplication::processEvents();
            const int text = month->fontMetrics().horizontalAdvance(month->text());
            // Centred text; the arrow at the right edge, inside the button's frame.
            const int textRight = (month->width() + text) / 2;
            // With a button of 100 pixels, a text of 60 and an arrow of 12, the text ends at 80
            // and the limit is 85, so it fits. A text of 72 would end at 86 and be a fault.
            if (textRight > month->width() - arrow - 3)
                faults << QStringLiteral("%1: \"%2\" ends at %3 under the month's arrow (button %4, arrow %5)")
                              .arg(where, month->text())
                              .arg(textRight)
                              .arg(month->width())
                              .arg(arrow);
        }
        calendar.setCurrentPage(shownYear, shownMonth);
    } else {
        faults << where + QStringLiteral(": no month button");
    }
    for (QToolButton *button : calendar.findChildren<QToolButton *>()) {
        if (button->isVisible() && !button->text().isEmpty() && button->width() < button->sizeHint().width())
            faults << QStringLiteral("%1: \"%2\" cut to %3 of %4")
                          .arg(where, button->text())
                          .arg(button->width())
                          .arg(button->sizeHint().width());
    }
    // Restricted to direct children, because their geometry is in the dialog's own coordinates and
    // can be compared with its rectangle. Deeper widgets count from other parents.
    for (QWidget *control : window.findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (control->isVisible() && !inside.contains(control->geometry()))
            faults << QStringLiteral("%1: %2 %3 passes the window")
                          .arg(where, describe(control), rectText(control->geometry()));
        if (control != &calendar && control->isVisible() && control->geometry().intersects(calendar.geometry()))
            faults << QStringLiteral("%1: %2 lies over the calendar").arg(where, describe(control));
    }
}

} // namespace

// One window and one database serve all the tests, which Qt Test runs in the order declared below.
// What a test leaves changed is therefore what the next one finds.
class tst_PageFit final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void everyPageAndTabFits_data();
    void everyPageAndTabFits();
    void pickersShowTheWholeMonth();
    void pickersStartTheWeekAsTheDateFields();
    void transferListsShowWholeRows();
    void typedTextIsShownWholeAtOnce();
    void shrunkWindowKeepsEveryPaneReachable();

private:
    // Valid between initTestCase() and cleanupTestCase(); it dereferences the existing window and
    // does not make one.
    Main &window() { return *Main::Existing(); }
    // Shows every page and tab by clicks and calls visit on each, with its name.
    void visitEveryPage(const std::function<void(QWidget *page, const QString &name)> &visit);
    void clickSideBar(int index);
    void clickTab(iTunesMenuBar &bar, int index);

    std::optional<TestDataHome> m_home;
    // A folder apart from the data, empty at the start, so the window finds no stored bounds and
    // opens at its default size.
    std::optional<QTemporaryDir> m_prefs;
    std::unique_ptr<ScriptedModal> m_modal;
};

void tst_PageFit::initTestCase()
{
    // The order matters here: the clock, the data folder and the scripted modal come before the
    // database is opened, the records before the window that shows them, and the preferences
    // before Main::Instance() reads them. If a check fails in this function, Qt Test does not run
    // the tests.
    Clock::SetFixed(DateTime(2026, 12, 17, 9, 0, 0));
    m_home.emplace();
    m_prefs.emplace();
    xFolders::SetExecutableNameOverride(QStringLiteral("Ostrel"));
    QVERIFY(m_home->WithoutUpdateCheck());
    m_modal = std::make_unique<ScriptedModal>();
    QVERIFY(imDB::OpenJSONDb());
    fillHousehold();
    Common::Prefs = std::make_unique<PellixPrefs>(QStringLiteral("Ostrel"), m_prefs->path());
    Main &w = Main::Instance();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The later tests take this size as their starting point.
    QCOMPARE(w.Bounds().size(), QSize(1034, 744));
    // Opening the database and the window on these records must not raise a message; the text of
    // any that came up is printed with the failure.
    QVERIFY2(m_modal->messages.isEmpty(), qPrintable(m_modal->messages.join(QLatin1Char('|'))));
}

// The window goes before the preferences and the database, as its pages work on both. The
// overrides for the executable's name and the clock are taken back too, so they do not outlast the
// test data.
void tst_PageFit::cleanupTestCase()
{
    delete Main::Existing();
    Common::Prefs.reset();
    DBModule::CloseDatabase();
    m_modal.reset();
    xFolders::SetExecutableNameOverride(QString());
    m_home.reset();
    m_prefs.reset();
    Clock::SetFixed(std::nullopt);
}

// The checks in this helper return from the helper alone; a test that calls it carries on after a
// failure, although the failure is recorded.
void tst_PageFit::clickSideBar(int index)
{
    SideBarControl &bar = *window().sBar();
    const QRect item = bar.ItemRect(index);
    QVERIFY(item.isValid());
    QTest::mouseClick(&bar, Qt::LeftButton, Qt::NoModifier, item.center());
    QCOMPARE(window().ppMain()->currentIndex(), index);
    QTest::qWait(30); // queued openings of heading strips
}

void tst_PageFit::clickTab(iTunesMenuBar &bar, int index)
{
    // Clicks the middle of the tab: one that starts at 120 and is 90 wide is hit at x 165.
    // ItemPressed() then confirms that the strip took the click.
    const iTunesMenuBar::structItems item = bar.ItemLayout().at(index);
    QTest::mouseClick(&bar, Qt::LeftButton, Qt::NoModifier,
                      QPoint(int(item.ItemLeft + item.ItemWidth / 2), bar.height() / 2));
    QCOMPARE(bar.ItemPressed(), qint64(index));
    QTest::qWait(30);
}

// Names are built from positions counted from 1 and captions, so the third page, Import Data,
// becomes 3-Import-Data, and its tabs append their own number and caption. They serve as file
// names and in fault texts.
void tst_PageFit::visitEveryPage(const std::function<void(QWidget *page, const QString &name)> &visit)
{
    const QStringList pages = window().sBar()->ItemCaptions();
    for (int p = 0; p < pages.size(); ++p) {
        clickSideBar(p);
        QWidget *page = window().ppMain()->currentWidget();
        const QString pageName = QStringLiteral("%1-%2").arg(p + 1).arg(fileNameOf(pages.at(p)));
        // The page's own tab strip, and a strip inside one of its tabs.
        std::function<void(QWidget *, const QString &)> walk = [&](QWidget *scope, const QString &name) {
            // Picks the highest visible strip, since findChildren() also returns strips nested in
            // the tabs. Starting with a nested one would miss the outer tabs. The function is held
            // in a std::function so that it can call itself.
            iTunesMenuBar *strip = nullptr;
            for (iTunesMenuBar *bar : scope->findChildren<iTunesMenuBar *>())
                if (bar->isVisible() && (!strip || bar->mapTo(scope, QPoint()).y() < strip->mapTo(scope, QPoint()).y()))
                    strip = bar;
            if (!strip) {
                // The callback gets the whole page, even from deep inside a tab, so each visit
                // also checks what surrounds the tab.
                visit(page, name);
                return;
            }
            const QStringList tabs = strip->DisplayItems().split(QLatin1Char(','));
            auto *panel = strip->PagePanelLink();
            for (int t = 0; t < tabs.size(); ++t) {
                clickTab(*strip, t);
                const QString tabName = name + QStringLiteral("-%1-%2").arg(t + 1).arg(fileNameOf(tabs.at(t)));
                // The walk goes on inside the panel's current page and not in the same scope
                // again. The strip just used lies outside that page, so it is not found a second
                // time and the recursion ends.
                if (panel && panel->currentWidget())
                    walk(panel->currentWidget(), tabName);
                else
                    visit(page, tabName);
            }
            // Back to the first tab, so every strip is left as a later test expects to find it.
            clickTab(*strip, 0);
        };
        walk(page, pageName);
    }
    clickSideBar(0);
}

void tst_PageFit::everyPageAndTabFits_data()
{
    QTest::addColumn<QSize>("size"); // the window's; empty: its default
    QTest::newRow("default") << QSize();
    // Far below what the window allows; expandedTo() raises it to the minimum size, whatever that
    // is.
    QTest::newRow("minimum") << QSize(1, 1);
    QTest::newRow("maximised") << QSize(1920, 1080);
}

void tst_PageFit::everyPageAndTabFits()
{
    QFETCH(QSize, size);
    Main &w = window();
    const QRect normal = w.geometry();
    // The default row's empty size is invalid, so the window keeps the size it has.
    if (size.isValid())
        w.resize(size.expandedTo(w.minimumSize()));
    QTest::qWait(30);
    // Taken from the size the window really got. It turns off the checks for whole captions and
    // for registers without scrolling, which do not apply at the minimum.
    const bool smallest = w.size() == w.minimumSize();
    if (size == QSize(1, 1))
        QVERIFY(smallest);
    const QString folder = galleryFolder();
    const QString prefix = QString::fromLatin1(QTest::currentDataTag()) + QLatin1Char('-');
    QStringList faults;
    QStringList seen;
    const auto checkPage = [&](QWidget *page, const QString &name) {
        // Saved before the checks, so a view with faults has its picture to look at. The row's tag
        // is part of the file name and keeps the three sizes apart.
        QVERIFY(w.grab().save(folder + QLatin1Char('/') + prefix + name + QStringLiteral(".png")));
        for (SpecialLB *grid : page->findChildren<SpecialLB *>())
            if (grid->isVisible()) {
                checkGridCells(*grid, prefix + name, faults);
                checkSidewaysScroll(*grid, prefix + name, faults);
            }
        for (ListBoxHeading *heading : page->findChildren<ListBoxHeading *>())
            if (heading->isVisible())
                checkHeading(*heading, &w, prefix + name, faults);
        checkPlacement(page, &w, prefix + name, faults, true, !smallest);
        // From the default size up, both registers show every column: long payees and categories
        // are shortened before any column leaves the view.
        if (smallest)
            return;
        for (const SpecialLB *grid :
             {w.Transactions()->AcTrans()->lbTrans(), w.Transactions()->CatTrans()->lbTrans()}) {
            // Both registers exist while other pages are visited, so a grid counts just when it is
            // visible and belongs to the page at hand.
            if (!grid->isVisible() || !page->isAncestorOf(grid))
                continue;
            // If the last column ends within the view and the scroll bar has no range, every
            // column before it is in view as well.
            const int last = grid->ColumnCount() - 1;
            const int right = grid->columnViewportPosition(last) + grid->ColumnPixelWidth(last);
            if (right > grid->viewport()->width() || grid->horizontalScrollBar()->maximum() > 0)
                faults << QStringLiteral("%1: %2 ends its columns at %3 in a view of %4")
                              .arg(prefix + name, grid->objectName())
                              .arg(right)
                              .arg(grid->viewport()->width());
        }
    };
    visitEveryPage([&](QWidget *page, const QString &name) {
        seen << name;
        checkPage(page, name);
        // The account register again with the loan, whose Available is its widest figure.
        ccAcTrans &register_ = *w.Transactions()->AcTrans();
        if (register_.isVisible()) {
            // This choice refills the register; the opening row checked next shows that the list
            // starts anew for the chosen account.
            QVERIFY(GridDriving::chooseFromDropButton(*register_.ddAccount(), kLoanName, 50));
            QCOMPARE(register_.lbTrans()->CellStringValue(0, ccAcTrans::colPayee), QStringLiteral("Opening Balance"));
            checkPage(page, name + QStringLiteral("-loan"));
            // The current account is chosen again, so the views that follow show the same data as
            // in an ordinary walk.
            QVERIFY(GridDriving::chooseFromDropButton(*register_.ddAccount(), kCurrentName, 50));
        }
    });
    // Guards against a walk that skips views and so finds no faults. The count covers pages and
    // tabs but not the extra look at the loan, and it changes when a tab is added or removed.
    QCOMPARE(seen.size(), 15);
    w.setGeometry(normal);
    QTest::qWait(30);
    reportFaults(faults);
}

void tst_PageFit::pickersShowTheWholeMonth()
{
    const QString folder = galleryFolder();
    QStringList faults;
    // The date picker of a list cell, opened by a click on the cell.
    clickSideBar(4);
    ccDDM &ddm = *window().RegPay()->DDM();
    SpecialLB &grid = *ddm.lbDDM();
    QVERIFY(grid.ListCount() > 0);
    bool shown = false;
    // Queued before the click, because the picker opens while mouseClick() is still running. The
    // action does what a person would do with the open picker: it is shown, measured, pictured and
    // closed. It refers to local variables, so it has to run before this function ends.
    m_modal->pickerActions.push_back([&](QObject *object) {
        auto *picker = qobject_cast<winDate *>(object);
        QVERIFY(picker);
        picker->show();
        QVERIFY(QTest::qWaitForWindowExposed(picker));
        shown = true;
        checkCalendar(*picker, *picker->cal(), QStringLiteral("winDate"), faults);
        picker->grab().save(folder + QStringLiteral("/picker-winDate.png"));
        picker->close();
    });
    const QRect cell = grid.CellRect(0, 5);
    QVERIFY(cell.isValid());
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    // If the click opened nothing, the action would not run and the fault list would stay empty;
    // this line keeps that from passing as success.
    QVERIFY(shown);

    {
        winDateTime picker;
        // The picker is known here and is captured directly, so the object handed to the action is
        // not needed. ShowMe() below sets it off, which is why the action is queued first.
        m_modal->pickerActions.push_back([&](QObject *) {
            picker.show();
            QVERIFY(QTest::qWaitForWindowExposed(&picker));
            checkCalendar(picker, *picker.cal(), QStringLiteral("winDateTime"), faults);
            picker.grab().save(folder + QStringLiteral("/picker-winDateTime.png"));
            picker.close();
        });
        picker.ShowMe(100, 100, DateTime(2026, 12, 17, 10, 30, 0));
    }
    {
        winTime picker;
        m_modal->pickerActions.push_back([&](QObject *) {
            picker.show();
            QVERIFY(QTest::qWaitForWindowExposed(&picker));
            // This picker gets no calendar check; it is enough that its direct children lie inside
            // its own rectangle.
            for (QWidget *control : picker.findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
                if (control->isVisible() && !picker.rect().contains(control->geometry()))
                    faults << QStringLiteral("winTime: %1 passes the window").arg(describe(control));
            picker.grab().save(folder + QStringLiteral("/picker-winTime.png"));
            picker.close();
        });
        picker.ShowMe(100, 100, DateTime(2026, 12, 17, 10, 30, 0));
    }
    clickSideBar(0);
    reportFaults(faults);
}

void tst_PageFit::pickersStartTheWeekAsTheDateFields()
{
    for (const QLocale &locale :
         {QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::English, QLocale::UnitedKingdom)}) {
        // A default-made QLocale is the current default, so this keeps the one to go back to.
        const QLocale before;
        QLocale::setDefault(locale);
        // Made after the default locale was changed, and made anew for each of the two. The United
        // States begin the week on Sunday and the United Kingdom on Monday, so a fixed first day
        // could match one of them but not both.
        winDate picker;
        winDateTime timed;
        ccAcTrans register_;
        QCOMPARE(picker.cal()->firstDayOfWeek(), locale.firstDayOfWeek());
        QCOMPARE(timed.cal()->firstDayOfWeek(), locale.firstDayOfWeek());
        QCOMPARE(register_.fromDate()->calendarWidget()->firstDayOfWeek(), locale.firstDayOfWeek());
        QLocale::setDefault(before);
    }
}

void tst_PageFit::transferListsShowWholeRows()
{
    // At the default size both account lists are wide enough for every name and balance and
    // their titles: no sideways scrolling, before and after an origin is chosen.
    Main &w = window();
    // Relies on the earlier tests having put the window back to its default size.
    QCOMPARE(w.Bounds().size(), QSize(1034, 744));
    clickSideBar(1);
    clickTab(*w.Transactions()->mBar(), 2);
    ccTransfers &pane = *w.Transactions()->Transfers();
    const auto check = [&](const QString &when) {
        for (SpecialLB *list : {pane.lbOrig(), pane.lbDest()}) {
            const QString where = when + QLatin1Char(' ') + list->Heading(0);
            QVERIFY2(list->ListCount() > 0, qPrintable(where));
            // The widest need of the column, from its rows or its title, whichever is larger. It
            // must be above 0 first, since a list that has not been measured would pass the
            // comparison below without showing anything.
            const int fitted = std::max(list->ColumnMinimumWidths().value(0), list->TitleMinimumWidths().value(0));
            QVERIFY2(fitted > 0, qPrintable(where));
            QVERIFY2(fitted <= list->viewport()->width(),
                     qPrintable(QStringLiteral("%1: the rows need %2 pixels, the list shows %3")
                                    .arg(where)
                                    .arg(fitted)
                                    .arg(list->viewport()->width())));
            QVERIFY2(list->horizontalScrollBar()->maximum() == 0,
                     qPrintable(where + QStringLiteral(" scrolls sideways")));
        }
        // The transfer panel keeps its field whole beside them.
        const QWidget *amount = pane.TranVal()->findChild<QLineEdit *>();
        QVERIFY(amount);
        QVERIFY2(pane.TranVal()->rect().contains(amount->geometry()), qPrintable(when));
    };
    check(QStringLiteral("shown"));
    // Kept to compare after the choice: the lists may change their contents then, but the panes
    // must not shift under the pointer.
    const QList<int> before = pane.findChild<QSplitter *>()->sizes();
    SpecialLB &origin = *pane.lbOrig();
    // Half a row down from the top lands in the first row, whatever height the font gives it.
    QTest::mouseClick(origin.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(10, origin.RowHeight() / 2));
    QCOMPARE(origin.ListIndex(), 0);
    check(QStringLiteral("origin chosen"));
    // Choosing never moves the dividers.
    QCOMPARE(pane.findChild<QSplitter *>()->sizes(), before);
    clickTab(*w.Transactions()->mBar(), 0);
    clickSideBar(0);
}

void tst_PageFit::typedTextIsShownWholeAtOnce()
{
    // An account id typed longer than any in the list: its column is fitted again as the edit
    // ends, not at the next refill of the page.
    clickSideBar(0);
    SpecialLB &grid = *window().Accounts()->Accts()->lbAccounts();
    // The row is looked up by its id, so the test does not depend on how the list is sorted.
    int row = -1;
    for (int r = 0; r < grid.ListCount(); ++r)
        if (grid.CellStringValue(r, 1) == kSavingsID)
            row = r;
    QVERIFY(row >= 0);
    // 37 characters, where the longest id in the fixture has 23, so the column's earlier width
    // cannot simply happen to be enough.
    const QString typed = QStringLiteral("JH-EMERG-2026-00417-RESERVE-FUND-0001");
    GridDriving::typeIntoCell(grid, row, 1, typed);
    QCOMPARE(grid.Cell(row, 1), typed);
    QCOMPARE(grid.ShownCellText(row, 1), typed);
    QStringList faults;
    // The whole grid is checked and not just this cell, because widening one column can take room
    // from the others.
    checkGridCells(grid, QStringLiteral("typed"), faults);
    // The old id goes back before the faults are reported, since the account's transactions and
    // the later tests refer to it.
    GridDriving::typeIntoCell(grid, row, 1, kSavingsID);
    reportFaults(faults);
}

// Stands last among the tests, and has to: it puts the window's size back at the end but leaves
// the dividers where they were dragged.
void tst_PageFit::shrunkWindowKeepsEveryPaneReachable()
{
    Main &w = window();
    const QRect normal = w.geometry();
    w.resize(w.minimumSize());
    QTest::qWait(30);
    // A minimum this small would let the checks below run on a window with hardly any content, so
    // a real minimum is required first.
    QVERIFY2(w.minimumWidth() > 64 && w.minimumHeight() > 64, "the window shrinks below its pages");

    QStringList faults;
    visitEveryPage([&](QWidget *page, const QString &name) {
        checkPlacement(page, &w, QStringLiteral("minimum ") + name, faults, true, false);
    });

    // The dividers dragged as far as they go either way, then the window shrunk again.
    const auto drag = [&](QWidget *handle, int dx) {
        const QPoint start(handle->width() / 2, handle->height() / 2);
        QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, start);
        // Built by hand so that the event says the left button is held down, which a divider needs
        // to see in order to follow. The button field itself stays empty, as Qt defines it for
        // moves.
        QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(dx, 0)),
                         QPointF(handle->mapToGlobal(start + QPoint(dx, 0))), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(handle, &move);
        QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, start + QPoint(dx, 0));
        QTest::qWait(10);
    };
    for (const int direction : {-1, 1}) {
        // Each direction starts from the normal size, because the round before ended at the
        // minimum.
        w.setGeometry(normal);
        QTest::qWait(30);
        // The accounts' divider.
        clickSideBar(0);
        QWidget *divider = w.Accounts()->findChild<QWidget *>(QStringLiteral("Spl1"));
        QVERIFY(divider);
        // 2000 pixels is more than the default width of 1034, so the divider meets its limit and
        // not the end of the drag.
        drag(divider, direction * 2000);
        // It went as far as it may: 35 pixels from either side.
        const qint64 position = w.Accounts()->Splitter(1);
        // The position is the divider's left edge. In a parent of 900 pixels with a divider of 6,
        // it ends at 35 on the left and at 859 on the right.
        QCOMPARE(position,
                 direction < 0 ? qint64(35) : qint64(divider->parentWidget()->width() - 35 - divider->width()));
        // The transfers' two dividers.
        clickSideBar(1);
        clickTab(*w.Transactions()->mBar(), 2);
        auto *splitter = w.Transactions()->Transfers()->findChild<QSplitter *>();
        QVERIFY(splitter);
        const QList<int> before = splitter->sizes();
        // Counted from 1, because QSplitter keeps its handle 0 hidden at the outer edge, where
        // there is nothing to drag.
        for (int h = 1; h < splitter->count(); ++h)
            drag(splitter->handle(h), direction * 2000);
        // Without this, a drag that had no effect would leave the checks below running on the
        // untouched layout.
        QVERIFY2(splitter->sizes() != before, "the dividers did not move");
        // The transfer panel keeps what its field and button need.
        const QWidget *panel = w.Transactions()->Transfers()->TranVal();
        for (const QWidget *child : panel->findChildren<QWidget *>()) {
            QVERIFY(panel->rect().contains(child->geometry()));
            if (qobject_cast<const QLabel *>(child))
                QVERIFY(child->width() >= child->sizeHint().width());
        }
        clickTab(*w.Transactions()->mBar(), 0);
        // Shrunk with the dividers still at their far ends, the hardest case for the panes: what
        // is left of the window has to be shared out again without pushing a control outside or
        // over another.
        w.resize(w.minimumSize());
        QTest::qWait(30);
        visitEveryPage([&](QWidget *page, const QString &name) {
            checkPlacement(page, &w,
                           QStringLiteral("dragged %1, minimum ").arg(direction < 0 ? "left" : "right") + name, faults,
                           true, false);
        });
    }
    // The size is restored before the report, which may fail the test.
    w.setGeometry(normal);
    QTest::qWait(30);
    reportFaults(faults);
}

QTEST_MAIN(tst_PageFit)
#include "tst_PageFit.moc"
