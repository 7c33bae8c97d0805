#pragma once

#include <QString>

class SpecialLB;
class ListBoxHeading;

// The settings both lists of the Accounts page share: formats, colours, the heading strip's look.
namespace AccountsLists {

void StyleGrid(SpecialLB &grid);
void StyleHeading(ListBoxHeading &heading);

// "Database Error." with the engine's message, for the panes' own statements.
void ReportDatabaseError(const QString &message);

} // namespace AccountsLists
