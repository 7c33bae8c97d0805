/*
 * Turns anything thrown by the given callable into one log line and a false result, so callers can
 * chain steps unprotected.
 */
#include "app/GuardedStep.h"

#include "platform/SystemLog.h"

#include <exception>

bool GuardedStep(const QString &where, const std::function<void()> &step)
{
    try {
        step();
        return true;
    } catch (const std::exception &e) {
        SystemLog::Write(where + QStringLiteral(" Error: ") + QString::fromLocal8Bit(e.what()));
    } catch (...) {
        SystemLog::Write(where + QStringLiteral(" Error"));
    }
    return false;
}
