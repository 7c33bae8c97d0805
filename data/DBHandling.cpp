#include "data/DBHandling.h"

#include "platform/Format.h"
#include "platform/TextUtil.h"

namespace {

constexpr int kTypeBytes = 20;
constexpr int kTextBytes = 60;

QString nodeText(const nlohmann::ordered_json &node)
{
    if (node.is_string())
        return QString::fromStdString(node.get<std::string>());
    if (node.is_null())
        return {};
    return QString::fromStdString(node.dump());
}

qint64 nodeInteger(const nlohmann::ordered_json &node)
{
    if (node.is_number_integer())
        return node.get<qint64>();
    if (node.is_number())
        return qint64(node.get<double>());
    if (node.is_string())
        return qint64(Val(nodeText(node)));
    return 0;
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
    dbStruct.clear();
    if (const auto it = body.find("DBType"); it != body.end())
        m_dbType = nodeText(*it);
    const auto logins = body.find("Logins");
    if (logins == body.end() || !logins->is_array())
        return;
    for (const auto &element : *logins) {
        if (element.is_null())
            continue;
        struct_db login;
        if (!element.is_object()) {
            dbStruct.append(login); // a login with none of the keys
            continue;
        }
        if (const auto it = element.find("Type"); it != element.end())
            login.dbType(nodeText(*it));
        if (const auto it = element.find("DBName"); it != element.end())
            login.dbName(nodeText(*it));
        if (const auto it = element.find("Host"); it != element.end())
            login.dbHost(nodeText(*it));
        if (const auto it = element.find("UserName"); it != element.end())
            login.dbUserName(nodeText(*it));
        if (const auto it = element.find("Password"); it != element.end())
            login.dbPassword(nodeText(*it));
        if (const auto it = element.find("Port"); it != element.end())
            login.dbPort = nodeInteger(*it);
        dbStruct.append(login);
    }
    for (const auto &login : dbStruct) {
        if (TextEquals(login.dbType(), m_dbType)) {
            DBUse = login;
            break;
        }
    }
}
