#include "app/Common.h"

#include "accounts/ccAccounts.h"
#include "app/GuardedStep.h"
#include "app/Main.h"
#include "app/Pages.h"
#include "platform/SystemLog.h"
#include "registers/ccTransfers.h"

#include <limits>

namespace Common {

namespace {

const QString kWindows = QStringLiteral("Windows");
const QString kSplitters = QStringLiteral("Splitters");

bool ready(const char *operation)
{
    if (Prefs && Main::Existing() != nullptr)
        return true;
    SystemLog::Write(QStringLiteral("Common.") + QLatin1String(operation) +
                     QStringLiteral(": no preferences store or no main window"));
    return false;
}

} // namespace

void GetPrefs()
{
    if (!ready("GetPrefs"))
        return;
    Main &w = *Main::Existing();
    if (Prefs->BooleanValue(kWindows, QStringLiteral("FullScreen"), false)) {
        w.setWindowState(w.windowState() | Qt::WindowFullScreen);
    } else {
        const qint64 left = Prefs->IntegerValue(kWindows, QStringLiteral("MainLeft"), 0);
        const qint64 top = Prefs->IntegerValue(kWindows, QStringLiteral("MainTop"), 0);
        const qint64 width = Prefs->IntegerValue(kWindows, QStringLiteral("MainWidth"), 0);
        const qint64 height = Prefs->IntegerValue(kWindows, QStringLiteral("MainHeight"), 0);
        // A value beyond int would wrap around to a different place; it is treated as absent.
        const auto usable = [](qint64 v) { return v > 0 && v <= std::numeric_limits<int>::max(); };
        QRect bounds = w.Bounds();
        if (usable(left))
            bounds.moveLeft(int(left));
        if (usable(top))
            bounds.moveTop(int(top));
        if (usable(width))
            bounds.setWidth(int(width));
        if (usable(height))
            bounds.setHeight(int(height));
        w.SetBounds(bounds);
    }
    const qint64 s01 = Prefs->IntegerValue(kSplitters, QStringLiteral("S01"), 0);
    if (s01 > 0)
        w.Accounts()->Splitter(1, s01);
    const qint64 s02 = Prefs->IntegerValue(kSplitters, QStringLiteral("S02"), 0);
    if (s02 > 0)
        w.TransactionsSplitter(1, s02);
    const qint64 s03 = Prefs->IntegerValue(kSplitters, QStringLiteral("S03"), 0);
    if (s03 > 0)
        w.TransactionsSplitter(2, s03);
}

void SetPrefs()
{
    if (!ready("SetPrefs"))
        return;
    Main &w = *Main::Existing();
    const QRect bounds = w.Bounds();
    Prefs->SetIntegerValue(kWindows, QStringLiteral("MainLeft"), bounds.left());
    Prefs->SetIntegerValue(kWindows, QStringLiteral("MainTop"), bounds.top());
    Prefs->SetIntegerValue(kWindows, QStringLiteral("MainWidth"), bounds.width());
    Prefs->SetIntegerValue(kWindows, QStringLiteral("MainHeight"), bounds.height());
    Prefs->SetBooleanValue(kWindows, QStringLiteral("FullScreen"), w.isFullScreen());
    // A divider the user never placed follows its lists' rows: it is stored as 0 (none), so that
    // the next start places it by the rows it then holds, not by those of this run.
    const bool accountsPlaced = w.Accounts()->Accts()->DividerPlaced();
    const bool transfersPlaced = w.Transactions()->Transfers()->DividersPlaced();
    Prefs->SetIntegerValue(kSplitters, QStringLiteral("S01"), accountsPlaced ? w.Accounts()->Splitter(1) : 0);
    Prefs->SetIntegerValue(kSplitters, QStringLiteral("S02"), transfersPlaced ? w.Transactions()->Splitter(1) : 0);
    Prefs->SetIntegerValue(kSplitters, QStringLiteral("S03"), transfersPlaced ? w.Transactions()->Splitter(2) : 0);
    Prefs->SaveData();
}

void UpdateAllTabs()
{
    Main *w = Main::Existing();
    if (w == nullptr)
        return;
    // One page's failure must not keep the other from being filled.
    GuardedStep(QStringLiteral("ccMainAccounts.Update"), [w] { w->Accounts()->Update(); });
    // A Transactions page not made yet is refreshed as it is made.
    GuardedStep(QStringLiteral("ccTransactions.Update"), [w] {
        if (w->TransactionsMade())
            w->Transactions()->Update();
    });
}

} // namespace Common
