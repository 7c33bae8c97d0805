#pragma once

#include <QString>

// The texts the updater shows. Each is looked up under "LiftLocale." + its name, so a translation
// (a QTranslator whose context is "LiftLocale" and whose source text is the key) replaces it; the
// English text is the default. An empty language means the user's current one.
namespace LiftLocale {

// The text for key, or defaultText when no translation holds one.
QString Lookup(const QString &key, const QString &defaultText, const QString &language = {});

// Replaces every occurrence of a placeholder such as "<<AppName>>" by plain text.
QString Fill(QString text, const QString &placeholder, const QString &value);

QString kBadDownloadMessage(const QString &language = {});
QString kBinaryInfoInvalidReason(const QString &language = {});
QString kCancelButton(const QString &language = {});
QString kCannotInstallMessage(const QString &language = {});
// The machine keeps the update out for now (space, a folder it cannot write); it is offered again.
QString kCannotInstallNowMessage(const QString &language = {});
QString kNotEnoughSpaceReason(const QString &language = {});
QString kFolderNotWriteableReason(const QString &language = {});
QString kKeptItemsMessage(const QString &language = {});
QString kCannotSkipVersionsMessage(const QString &language = {});
QString kDownloadingMessage(const QString &language = {});
QString kDownloadTooLargeMessage(const QString &language = {});
QString kDryRunMessage(const QString &language = {});
QString kErrorBadUpdateData(const QString &language = {});
QString kErrorIncorrectPacketMarker(const QString &language = {});
QString kErrorIncorrectPacketSignature(const QString &language = {});
QString kErrorNoUpdateData(const QString &language = {});
QString kErrorOccurredMessage(const QString &language = {});
QString kGenericErrorMessage(const QString &language = {});
QString kInstallButton(const QString &language = {});
QString kLaterButton(const QString &language = {});
QString kMainNotice(const QString &language = {});
QString kMissingAppNameReason(const QString &language = {});
QString kMissingReason(const QString &language = {});
QString kNoUpdateInfoMessage(const QString &language = {});
QString kPaymentRequiredMessage(const QString &language = {});
QString kProceedButton(const QString &language = {});
QString kProcessingFileMessage(const QString &language = {});
QString kQuitButton(const QString &language = {});
QString kReadyMessage(const QString &language = {});
QString kReleaseNotesLabel(const QString &language = {});
QString kRemindMeLaterButton(const QString &language = {});
QString kSecondaryNoticeMultiple(const QString &language = {});
QString kSecondaryNoticeOne(const QString &language = {});
QString kSkipVersionButton(const QString &language = {});
QString kStopButton(const QString &language = {});
QString kThisApplication(const QString &language = {});
QString kTimedOutMessage(const QString &language = {});
QString kTryAgainButton(const QString &language = {});
QString kTryLaterButton(const QString &language = {});
QString kVersionMustBeInFormReason(const QString &language = {});
QString kVersionsLabel(const QString &language = {});
QString kWindowTitle(const QString &language = {});

} // namespace LiftLocale
