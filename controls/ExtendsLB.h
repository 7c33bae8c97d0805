#pragma once

class ListBox;

namespace ExtendsLB {

// Scrolls the list so that its selected row stands in the middle of the visible rows;
// nothing changes without a selected row or when the list is too short to need it.
void CenterSelectedRow(ListBox &list);

} // namespace ExtendsLB
