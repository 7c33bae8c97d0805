/*
 * Turns a QVariant cell tag into a number, integer, amount, yes/no or text, testing for the exact
 * stored type before falling back on a general conversion. Integers and amounts go through
 * tagAsNumber when they have no exact route of their own. An invalid tag counts as a blank cell
 * and gives zero, false or empty text, while nullopt means a tag that is there but does not fit.
 */
#pragma once

// How the grid reads a cell tag as each kind of value (internal to the grid's sources).
#include "platform/Currency.h"
#include "platform/DateTime.h"
#include "platform/Format.h"

#include <QString>
#include <QVariant>

#include <cmath>
#include <optional>

namespace SpecialLBTags {

// How the grid reads a tag as each kind; nullopt when the tag cannot be read so.
inline std::optional<double> tagAsNumber(const QVariant &tag)
{
    if (!tag.isValid())
        return 0.0;
    const QMetaType type = tag.metaType();
    if (type == QMetaType::fromType<Currency>())
        return tag.value<Currency>().ToDouble();
    if (type == QMetaType::fromType<DateTime>())
        return std::nullopt;
    if (type == QMetaType::fromType<QString>())
        return Val(tag.toString());
    bool ok = false;
    const double value = tag.toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

// A qint64 is returned as it is, because a double holds whole numbers exactly only up to 2^53.
inline std::optional<qint64> tagAsInteger(const QVariant &tag)
{
    if (tag.metaType() == QMetaType::fromType<qint64>())
        return tag.value<qint64>();
    // Rounds in integers, halves away from zero: division truncates, so half the scale is first
    // added with the sign of the amount. 2.5 becomes 3 and -2.5 becomes -3, as llround does below.
    if (tag.metaType() == QMetaType::fromType<Currency>())
        return (tag.value<Currency>().Raw() +
                (tag.value<Currency>().Raw() < 0 ? -Currency::kScale / 2 : Currency::kScale / 2)) /
               Currency::kScale;
    const std::optional<double> value = tagAsNumber(tag);
    // llround has no usable result for infinity or NaN.
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return qint64(std::llround(*value));
}

// Amounts and qint64 tags skip the double, so they lose no digits; other tags are read by
// tagAsNumber first.
inline std::optional<Currency> tagAsCurrency(const QVariant &tag)
{
    if (tag.metaType() == QMetaType::fromType<Currency>())
        return tag.value<Currency>();
    if (tag.metaType() == QMetaType::fromType<qint64>())
        return Currency::FromInt(tag.value<qint64>());
    const std::optional<double> value = tagAsNumber(tag);
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return Currency::FromDouble(*value);
}

// Text must be the word true or false, in any case and with blanks around it; "1" or empty text
// gives nullopt. Numbers and amounts are true when not zero.
inline std::optional<bool> tagAsBoolean(const QVariant &tag)
{
    if (!tag.isValid())
        return false;
    const QMetaType type = tag.metaType();
    if (type == QMetaType::fromType<bool>())
        return tag.toBool();
    if (type == QMetaType::fromType<QString>()) {
        const QString text = tag.toString().trimmed();
        if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return false;
        return std::nullopt;
    }
    if (type == QMetaType::fromType<Currency>())
        return tag.value<Currency>().Raw() != 0;
    if (type == QMetaType::fromType<DateTime>())
        return std::nullopt;
    bool ok = false;
    const double value = tag.toDouble(&ok);
    return ok ? std::optional<bool>(value != 0.0) : std::nullopt;
}

inline QString tagAsPlainText(const QVariant &tag)
{
    if (!tag.isValid())
        return {};
    const QMetaType type = tag.metaType();
    if (type == QMetaType::fromType<QString>())
        return tag.toString();
    if (type == QMetaType::fromType<Currency>())
        return tag.value<Currency>().ToString();
    if (type == QMetaType::fromType<DateTime>())
        return tag.value<DateTime>().SQLDateTime();
    return tag.toString();
}

} // namespace SpecialLBTags
