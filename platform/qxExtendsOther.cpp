/*
 * Forwards a yes/no question to Modal and returns its answer.
 */
#include "platform/qxExtendsOther.h"

#include "platform/Modal.h"

namespace qxExtendsOther {

bool YesNoMessageBox(const QString &message)
{
    return Modal::Get().AskYesNo(message);
}

} // namespace qxExtendsOther
