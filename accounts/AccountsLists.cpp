/*
 * Gives the Accounts lists and their heading strips one shared look, and passes database failures
 * on to the common error report; the style functions only call setters on the control handed in
 * and keep no state.
 */
#include "accounts/AccountsLists.h"

#include "accounts/AccountsPalette.h"
#include "controls/ListBoxHeading.h"
#include "controls/SpecialLB.h"
#include "data/DBRecordSupport.h"
#include "platform/Modal.h"

#include <QColor>

namespace AccountsLists {

void StyleGrid(SpecialLB &grid)
{
    // The first section is for positive amounts and the second puts negative ones in parentheses:
    // -1234.5 reads (1,234.50).
    grid.CurrencyFormat(QStringLiteral("#,###,##0.00\\ ;(#,###,##0.00);"));
    grid.DoubleFormat(QStringLiteral("#,###,##0.00000;(#,###,##0.00000);"));
    grid.DateFormat(QStringLiteral("dd-mmm-yyyy"));
    grid.TimeFormat(QStringLiteral("hh:tt:ss"));
    grid.CheckBoxTrueFalseText(QStringLiteral("True,False"));
    // QColor built from a QRgb ignores the alpha byte, so the palette's 24-bit constants still
    // give opaque colours.
    grid.BackgroundColor(QColor(AccountsPalette::ListBackground));
    grid.AlternateColor(QColor(AccountsPalette::ListAlternate));
    grid.HighlightColor(QColor(AccountsPalette::ListHighlight));
    grid.TextColor(QColor(AccountsPalette::ListText));
    grid.DateColor(QColor(AccountsPalette::ListDate));
    grid.NumberColor(QColor(AccountsPalette::ListNumber));
    grid.NegativeColor(QColor(AccountsPalette::ListNegative));
    grid.CheckBoxTrueColor(QColor(AccountsPalette::ListCheckTrue));
    grid.CheckBoxFalseColor(QColor(AccountsPalette::ListCheckFalse));
    // The titles are drawn by the ListBoxHeading strip instead.
    grid.HasHeader(false);
    grid.setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Columns wider than the list cannot be scrolled to; ccAccounts::fitDivider widens the list
    // for them as far as the note allows.
    grid.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void StyleHeading(ListBoxHeading &heading)
{
    heading.BackColorTop(QColor(AccountsPalette::HeadingTop));
    heading.BackColorBottom(QColor(AccountsPalette::HeadingBottom));
    heading.GradientFillOrientation(0);
    heading.OutlineColor(QColor(AccountsPalette::HeadingOutline));
    heading.TextFont(QStringLiteral("Gill Sans"));
    heading.TextSize(16);
    heading.TextColor(QColor(AccountsPalette::HeadingText));
}

void ReportDatabaseError(const QString &message)
{
    DBRecordSupport::ReportError(message);
}

} // namespace AccountsLists
