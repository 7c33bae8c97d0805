#pragma once

#include "platform/DateTime.h"

#include <nlohmann/json.hpp>

#include <QString>

// Reader of the program's JSON data files: a header object "FileInfo" and a content object
// "Body", which a derived reader handles in Process.
class JIn
{
public:
    JIn() = default;
    virtual ~JIn() = default;
    JIn(const JIn &) = delete;
    JIn &operator=(const JIn &) = delete;

    // Reads, checks and processes the file. A file that cannot be read, is no valid JSON, is
    // too large, too deep or too wide (JsonLimits) or lacks "FileInfo" or "Body" is rejected
    // with a message naming it and the cause; Process is not raised.
    void InFile(const QString &path);
    // The same for a text already read (InFile names the file in messages).
    void InText(const QByteArray &text);
    const QString &InFile() const { return mInfile; }
    // True when the last file set was accepted and processed.
    bool Accepted() const { return m_accepted; }

    QString FileName;
    QString FileType;
    QString FileAuthor;
    DateTime FileDate;
    QString Copyright;

protected:
    // Raised once per accepted file with its "Body" object.
    virtual void Process(const nlohmann::ordered_json &body) = 0;
    // Called from Process: the file is rejected after all, with this cause (the first one given).
    void Refuse(const QString &why);

private:
    void processFileInfo(const nlohmann::ordered_json &fInfo);
    void reject(const QString &why);

    QString mInfile;
    bool m_accepted = false;
    QString m_refusal;
};
