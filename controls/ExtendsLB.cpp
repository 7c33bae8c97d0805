/*
 * Works out from pixel heights how many whole rows fit and scrolls the selected one about halfway
 * down them.
 */
#include "controls/ExtendsLB.h"

#include "platform/widgets/ListBox.h"

#include <algorithm>

namespace ExtendsLB {

void CenterSelectedRow(ListBox &list)
{
    const int headingHeight = list.HasHeader() ? list.HeaderHeight() : 0;
    const int rowHeight = list.RowHeight();
    const int space = list.height() - headingHeight;
    const int visibleRows = rowHeight != 0 ? space / rowHeight : space;
    // Nine visible rows give 4: selecting row 10 puts row 6 on top, while row 2 is held at 0.
    const int half = (visibleRows - 1) / 2;
    const int selected = list.ListIndex();
    if (selected >= 0 && half < list.ListCount())
        list.ScrollPosition(std::max(selected - half, 0));
}

} // namespace ExtendsLB
