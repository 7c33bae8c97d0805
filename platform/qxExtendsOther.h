#pragma once

#include <QString>

namespace qxExtendsOther {

// A yes/no question with the question icon; true only when the user answers Yes.
bool YesNoMessageBox(const QString &message);

} // namespace qxExtendsOther
