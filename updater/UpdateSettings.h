#pragma once

#include <QString>

namespace Lift {

// Where updates come from: the update-information URL and the publisher's public key (hexadecimal
// DER SubjectPublicKeyInfo), read from Base/Update.json in the resources folder.
struct UpdateSettings final
{
    QString UpdateURL;
    QString ServerPublicRSAKey;

    // resourcesFolder empty: xFolders().folderResources(). A missing or malformed file gives empty
    // members (logged), so the check refuses to run rather than trusting anything.
    static UpdateSettings Load(const QString &resourcesFolder = {});
};

} // namespace Lift
