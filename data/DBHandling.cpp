/*
 * Turns the parsed settings into a list of database logins and picks the one to use. Process reads
 * the wanted type and every login, noting at most one fault for each, then chooses the first login
 * whose type matches. Faults in the other logins are only logged, while a fault in the chosen one
 * refuses the file. DBUse is set only when the chosen login has no fault.
 */
#include "data/DBHandling.h"

#include "platform/Format.h"
#include "platform/SystemLog.h"
#include "platform/TextUtil.h"

#include <QFileInfo>

#include <cmath>
#include <optional>

namespace {

// Both limits count bytes, not characters, so a text with accented letters is cut after fewer
// characters.
constexpr int kTypeBytes = 20;
constexpr int kTextBytes = 60;

// A number or boolean written without quotes is accepted as its JSON text, so 12 becomes "12";
// null becomes an empty text.
QString nodeText(const nlohmann::ordered_json &node)
{
    if (node.is_string())
        return QString::fromStdString(node.get<std::string>());
    if (node.is_null())
        return {};
    return QString::fromStdString(node.dump());
}

constexpr qint64 kHighestPort = 65535;

// The port as a whole number from 0 to 65535; nothing for any other value.
std::optional<qint64> nodePort(const nlohmann::ordered_json &node)
{
    if (node.is_number_integer()) {
        // An unsigned value above 65535 becomes -1, which the range check below turns away: 70000
        // gives no port, 8080 passes.
        const qint64 port =
            node.is_number_unsigned() && node.get<quint64>() > quint64(kHighestPort) ? -1 : node.get<qint64>();
        if (port >= 0 && port <= kHighestPort)
            return port;
        return std::nullopt;
    }
    double value = 0;
    if (node.is_number_float()) {
        value = node.get<double>();
    } else if (node.is_string()) {
        bool ok = false;
        // Read as a double so that quoted ports follow the same rules as JSON fractions: " 8080 "
        // and "8080.0" give 8080, while "8080.5" and an empty text give nothing.
        value = nodeText(node).trimmed().toDouble(&ok);
        if (!ok)
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    // Checked before the conversion: a cast of an out-of-range double is undefined.
    if (!std::isfinite(value) || value < 0 || value > double(kHighestPort) || value != std::floor(value))
        return std::nullopt;
    return qint64(value);
}

// The index counts from 0 and the message from 1: index 1 with type "abc" gives login 2 ("abc"),
// and without a type just login 2.
QString loginName(const DBHandling::struct_db &login, qsizetype index)
{
    return QStringLiteral("login ") + QString::number(index + 1) +
           (login.dbType().isEmpty() ? QString() : QStringLiteral(" (\"") + login.dbType() + QStringLiteral("\")"));
}

} // namespace

void DBHandling::struct_db::dbType(const QString &value)
{
    m_type = LeftBytes(value, kTypeBytes);
}

void DBHandling::struct_db::dbName(const QString &value)
{
    m_name = LeftBytes(value, kTextBytes);
}

void DBHandling::struct_db::dbHost(const QString &value)
{
    m_host = LeftBytes(value, kTextBytes);
}

void DBHandling::struct_db::dbUserName(const QString &value)
{
    m_userName = LeftBytes(value, kTextBytes);
}

void DBHandling::struct_db::dbPassword(const QString &value)
{
    m_password = LeftBytes(value, kTextBytes);
}

void DBHandling::Process(const nlohmann::ordered_json &body)
{
    // The list is rebuilt on every call, but a body without DBType leaves the wanted type as it
    // was.
    dbStruct.clear();
    if (const auto it = body.find("DBType"); it != body.end())
        m_dbType = nodeText(*it);
    const auto logins = body.find("Logins");
    if (logins == body.end() || !logins->is_array())
        return;
    // What is wrong with each login, if anything: only the chosen one decides whether the file
    // can be used; a fault in a login that is not used is logged and otherwise left alone.
    QStringList faults;
    for (const auto &element : *logins) {
        if (element.is_null())
            continue;
        struct_db login;
        QString fault;
        if (!element.is_object()) {
            // The blank entry keeps dbStruct and faults the same length, which the loops below
            // rely on when they use one index for both.
            dbStruct.append(login); // a login with none of the keys
            faults.append(fault);
            continue;
        }
        // Type is read first because the fault messages below name the login by it. The login is
        // not in the list yet, so the list's size is its index.
        if (const auto it = element.find("Type"); it != element.end())
            login.dbType(nodeText(*it));
        if (const auto it = element.find("DBName"); it != element.end()) {
            // Any other kind would silently name a new, empty database.
            if (!it->is_string() && !it->is_null())
                fault = QStringLiteral("has a DBName that is not a text in ") + loginName(login, dbStruct.size());
            else
                login.dbName(nodeText(*it));
        }
        if (const auto it = element.find("Host"); it != element.end())
            login.dbHost(nodeText(*it));
        if (const auto it = element.find("UserName"); it != element.end())
            login.dbUserName(nodeText(*it));
        if (const auto it = element.find("Password"); it != element.end())
            login.dbPassword(nodeText(*it));
        if (const auto it = element.find("Port"); it != element.end() && !it->is_null()) {
            const std::optional<qint64> port = nodePort(*it);
            // The first fault is kept: a wrong DBName is not replaced by a wrong Port.
            if (!port && fault.isEmpty()) {
                // The replace handler keeps dump from throwing on text that is not valid UTF-8,
                // and the cut at 40 keeps a large value from flooding the message.
                fault =
                    QStringLiteral("has a Port that is not a whole number from 0 to 65535 (") +
                    QString::fromStdString(it->dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace))
                        .left(40) +
                    QStringLiteral(") in ") + loginName(login, dbStruct.size());
            }
            if (port)
                login.dbPort = *port;
        }
        dbStruct.append(login);
        faults.append(fault);
    }
    qsizetype chosen = -1;
    // When several logins share the wanted type, the first one wins and the later ones count as
    // not used.
    for (qsizetype i = 0; i < dbStruct.size(); ++i) {
        if (TextEquals(dbStruct[i].dbType(), m_dbType)) {
            chosen = i;
            break;
        }
    }
    // Runs before the early return, so when no login matches, chosen is -1 and every fault is
    // still logged.
    for (qsizetype i = 0; i < dbStruct.size(); ++i) {
        if (i != chosen && !faults[i].isEmpty())
            SystemLog::Write(QStringLiteral("The settings file ") + QFileInfo(InFile()).fileName() + QLatin1Char(' ') +
                             faults[i] + QStringLiteral(", which is not used."));
    }
    if (chosen < 0)
        return;
    if (!faults[chosen].isEmpty()) {
        Refuse(faults[chosen]);
        return;
    }
    DBUse = dbStruct[chosen];
}
