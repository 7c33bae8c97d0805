#pragma once

#include <QString>

#include <nlohmann/json.hpp>

namespace Lift {

// Base of the release and download records: a validity test with its reason, and a JSON writer.
class Information
{
public:
    virtual ~Information() = default;

    // The reason given by the last IsValid(); empty before the first and after one that passed.
    virtual QString InvalidReason() const { return m_invalidReason; }
    virtual nlohmann::ordered_json ToJSON() const = 0;

    // Runs IsInvalid with an empty reason, keeps the reason it leaves, answers its negation.
    bool IsValid();

protected:
    Information() = default;
    Information(const Information &) = default;
    Information &operator=(const Information &) = default;

    // True when the record is invalid, having set the reason.
    virtual bool IsInvalid(QString &reason) const = 0;

private:
    QString m_invalidReason;
};

} // namespace Lift
