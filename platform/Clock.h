#pragma once

#include "platform/DateTime.h"

#include <optional>

// "Now" for the whole program; tests fix it.
namespace Clock {

DateTime Now();
DateTime Today();                           // Now() at midnight
void SetFixed(std::optional<DateTime> now); // nullopt: the system clock again

} // namespace Clock
