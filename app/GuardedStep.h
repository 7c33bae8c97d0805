#pragma once

#include <QString>

#include <functional>

// Runs one step of opening or closing the application. An error raised inside is written as one
// line to the system log ("<where> Error: <what>") so that the next steps still run.
// Returns false when the step raised an error.
bool GuardedStep(const QString &where, const std::function<void()> &step);
