#pragma once

#include "data/JIn.h"

#include <QList>
#include <QString>

// The connection-settings file: every login of its body, and the one whose Type equals DBType.
class DBHandling final : public JIn
{
public:
    // One login; the texts keep at most their width in bytes of UTF-8.
    struct struct_db
    {
        const QString &dbType() const { return m_type; }
        void dbType(const QString &value);
        const QString &dbName() const { return m_name; }
        void dbName(const QString &value);
        const QString &dbHost() const { return m_host; }
        void dbHost(const QString &value);
        qint64 dbPort = 0;
        const QString &dbUserName() const { return m_userName; }
        void dbUserName(const QString &value);
        const QString &dbPassword() const { return m_password; }
        void dbPassword(const QString &value);

    private:
        QString m_type;
        QString m_name;
        QString m_host;
        QString m_userName;
        QString m_password;
    };

    DBHandling() = default;

    // The chosen login; all empty and port 0 when none was chosen.
    struct_db DBUse;

    const QString &DBType() const { return m_dbType; }
    const QList<struct_db> &Logins() const { return dbStruct; }

protected:
    void Process(const nlohmann::ordered_json &body) override;

private:
    QString m_dbType;
    QList<struct_db> dbStruct;
};
