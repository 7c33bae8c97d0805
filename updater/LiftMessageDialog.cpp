/*
 * Builds a two-button question box, runs it through the modal interface and reduces the outcome to
 * whether the action button was clicked.
 */
#include "updater/LiftMessageDialog.h"

#include "platform/Modal.h"

#include <QMessageBox>
#include <QPushButton>

namespace Lift {

bool MessageDialog(QWidget *parent, const QString &message, const QString &explanation, const QString &actionCaption,
                   const QString &cancelCaption)
{
    QMessageBox box(QMessageBox::NoIcon, QString(), message, QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("LiftMessageDialog"));
    box.setInformativeText(explanation);
    QPushButton *action = box.addButton(actionCaption, QMessageBox::AcceptRole);
    QAbstractButton *cancel = cancelCaption.isEmpty()
                                  ? static_cast<QAbstractButton *>(box.addButton(QMessageBox::Cancel))
                                  : box.addButton(cancelCaption, QMessageBox::RejectRole);
    box.setDefaultButton(action);
    // Escape and closing the window act as this button, so both make the result false.
    box.setEscapeButton(cancel);
    Modal::Get().RunPicker(&box);
    // Compares pointers, because a button added with its own caption has no standard button code.
    return box.clickedButton() == action;
}

} // namespace Lift
