#include "platform/QXUtils.h"

#include "platform/SystemLog.h"

#include <QWidget>

namespace QXUtils {

void SetWindowOnTop(QWidget *parent, QWidget *child)
{
    if (parent == nullptr || child == nullptr) {
        SystemLog::Write(QStringLiteral("QXUtils.SetWindowOnTop: no window"));
        return;
    }
    // A tool window of the parent stays above it and goes with it.
    const bool visible = child->isVisible();
    child->setParent(parent, (child->windowFlags() & ~Qt::WindowType_Mask) | Qt::Tool);
    if (visible)
        child->show();
}

} // namespace QXUtils
