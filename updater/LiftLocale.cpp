/*
 * Supplies the updater's user-visible texts. Each text function passes Lookup a key made of
 * "LiftLocale." and its own name, with an English default that serves when no translation is
 * found. Nothing is cached here, so a translator installed later takes effect from the next call.
 * Texts with a <<Name>> marker come back with the marker still in them, and Fill puts the value
 * in; a translation therefore has to keep the markers exactly as spelled.
 */
#include "updater/LiftLocale.h"

#include <QCoreApplication>

namespace LiftLocale {

QString Lookup(const QString &key, const QString &defaultText, const QString &language)
{
    // Qt's translators are chosen per run, not per call: the language is the one installed.
    Q_UNUSED(language)
    const QByteArray keyBytes = key.toUtf8();
    // The whole key, prefix included, is the source text under the context "LiftLocale", so
    // renaming a key cuts it off from its translations.
    const QString found = QCoreApplication::translate("LiftLocale", keyBytes.constData());
    // Qt returns the source text when it has no translation, so getting the key back means none
    // was found; an empty result is treated the same way, so a blank translation gives the
    // default.
    return found.isEmpty() || found == key ? defaultText : found;
}

QString Fill(QString text, const QString &placeholder, const QString &value)
{
    // Replaces each occurrence, matching letter case, and leaves a text without the placeholder
    // unchanged. With several placeholders the calls run one after another, so a value put in
    // first is searched again by the next call. "needs <<Size>> MB" with "<<Size>>" and "120"
    // gives "needs 120 MB".
    return text.replace(placeholder, value);
}

QString kBadDownloadMessage(const QString &language)
{
    return Lookup(QStringLiteral("LiftLocale.kBadDownloadMessage"),
                  QStringLiteral("The downloaded file appears to be corrupted."), language);
}

QString kBinaryInfoInvalidReason(const QString &language)
{
    return Lookup(QStringLiteral("LiftLocale.kBinaryInfoInvalidReason"),
                  QStringLiteral("Binary information is not valid"), language);
}

// In Qt button texts a single "&" marks the next letter as the shortcut, here C; the "&" itself is
// not shown.
QString kCancelButton(const QString &language)
{
    return Lookup(QStringLiteral("LiftLocale.kCancelButton"), QStringLiteral("&Cancel"), language);
}

QString kCannotInstallMessage(const QString &language)
{
    return Lookup(QStringLiteral("LiftLocale.kCannotInstallMessage"),
                  QStringLiteral("This update cannot be installed."), language);
}

QString kCannotInstallNowMessage(const QString &language)
{
    return Lookup(QStringLiteral("LiftLocale.kCannotInstallNowMessage"),
                  QStringLiteral("This update cannot be installed now."), language);
}

// Needs two Fill calls, one for <<Folder>> and one for <<Size>>. The unit is part of the text, so
// the size has to be a bare number of megabytes.
QString kNotEnoughSpaceReason(const QString &language)
{
    return Lookup(QStringLiteral("LiftLocale.kNotEnoughSpaceReason"),
                  QStringLiteral("not enough free disk space on <<Folder>> (needs <<Size>> MB)"), language);
}

QString kFolderNotWriteableReason(const QString &language)
{
    return Lookup(QStringLiteral("LiftLocale.kFolderNotWriteableReason"),
                  QStringLiteral("the folder <<Folder>> cannot be written"), language);
}

// One marker stands for the whole list: the item names have to be joined into one value before
// Fill, since a second call would find no marker left.
QString kKeptItemsMessage(const QString &language)
{
    return Lookup(QStringLiteral("LiftLocale.kKeptItemsMessage"),
                  QStringLiteral("Kept from the installed folder, as the new version does not have them: <<Items>>."),
                  language);
}

QString kCannotSkipVersionsMessage(const QString &language)
{
    return Lookup(QStringLiteral("LiftLocale.kCannotSkipVersionsMessage"),
                  QStringLiteral("You cannot skip versions until you have updated to version <<Version>> or beyond."),
                  language);
}

QString kDownloadingMessage(const QString &language)
{
    return Lookup(QStringLiteral("LiftLocale.kDownloadingMessage"), QStringLiteral("Downloading..."), language);
}

QString kDownloadTooLargeMessage(const QString &language)
{
    return Lookup(QStringLiteral("LiftLocale.kDownloadTooLargeMessage"),
                  QStringLiteral("The download is larger than the update states."), language);
}

QString kDryRunMessage(const QString &language)
{
    return Lookup(QStringLiteral("LiftLocale.kDryRunMessage"), QStringLiteral("(Dry run, not really installing)"),
                  language);
}

QString kErrorBadUpdateData(const QString &language)
{
    return Lookup(QStringLiteral("LiftLocale.kErrorBadUpdateData"), QStringLiteral("The update data cannot be read."),
                  language);
}

// Kept apart from kErrorIncorrectPacketSignature, so that a wrong marker and a failed RSA check
// can be told apart by their messages.
QString kErrorIncorrectPacketMarker(const QString &language)
{
    return Lookup(QStringLiteral("LiftLocale.kErrorIncorrectPacketMarker"),
                  QStringLiteral("The update packet signature marker was incorrect."), language);
}

QString kErrorIncorrectPacketSignature(const QString &language)
{
    return Lookup(QStringLiteral("LiftLocale.kErrorIncorrectPacketSignature"),
                  QStringLiteral("The RSA signature of the update packet cannot be verified."), language);
}

QString kErrorNoUpdateData(const QString &language)
{
    return Lookup(QStringLiteral("LiftLocale.kErrorNoUpdateData"), QStringLiteral("No update data was available."),
                  language);
}

// Asks a question with two answers, now or later; kGenericErrorMessage states the error alone and
// so suits a place that offers no choice.
QString kErrorOccurredMessage(const QString &language)
{
    return Lookup(QStringLiteral("LiftLocale.kErrorOccurredMessage"),
                  QStringLiteral("An error has occurred. Would you like to try again now or later?"), language);
}

QString kGenericErrorMessage(const QString &language)
{
    return Lookup(QStringLiteral("LiftLocale.kGenericErrorMessage"), QStringLiteral("An error has occurred."),
                  language);
}

QString kInstallButton(const QString &language)
{
    return Lookup(QStringLiteral("LiftLocale.kInstallButton"), QStringLiteral("Install Update"), language);
}

QString kLaterButton(const QString &language)
{
    return Lookup(QStringLiteral("LiftLocale.kLaterButton"), QStringLiteral("Later"), language);
}

// The name stands inside the sentence; filled with the default of kThisApplication it reads "A new
// version of this application is available!"
QString kMainNotice(const QString &language)
{
    return Lookup(QStringLiteral("LiftLocale.kMainNotice"),
                  QStringLiteral("A new version of <<AppName>> is available!"), language);
}

QString kMissingAppNameReason(const QString &language)
{
    return Lookup(QStringLiteral("LiftLocale.kMissingAppNameReason"), QStringLiteral("Missing app name"), language);
}

QString kMissingReason(const QString &language)
{
    return Lookup(QStringLiteral("LiftLocale.kMissingReason"), QStringLiteral("Missing"), language);
}

QString kNoUpdateInfoMessage(const QString &language)
{
    return Lookup(QStringLiteral("LiftLocale.kNoUpdateInfoMessage"), QStringLiteral("NO UPDATE INFORMATION"), language);
}

QString kPaymentRequiredMessage(const QString &language)
{
    return Lookup(QStringLiteral("LiftLocale.kPaymentRequiredMessage"),
                  QStringLiteral("This update is not free and will require payment. Proceed anyway?"), language);
}

QString kProceedButton(const QString &language)
{
    return Lookup(QStringLiteral("LiftLocale.kProceedButton"), QStringLiteral("Proceed"), language);
}

QString kProcessingFileMessage(const QString &language)
{
    return Lookup(QStringLiteral("LiftLocale.kProcessingFileMessage"), QStringLiteral("Processing file..."), language);
}

// The doubled "&" is shown as one "&" on a Qt button; a single one would be taken as a shortcut
// mark.
QString kQuitButton(const QString &language)
{
    return Lookup(QStringLiteral("LiftLocale.kQuitButton"), QStringLiteral("Quit && Install"), language);
}

QString kReadyMessage(const QString &language)
{
    return Lookup(QStringLiteral("LiftLocale.kReadyMessage"), QStringLiteral("Ready to install"), language);
}

// The colon belongs to the text, so a translation can follow its own language's spacing before it.
QString kReleaseNotesLabel(const QString &language)
{
    return Lookup(QStringLiteral("LiftLocale.kReleaseNotesLabel"), QStringLiteral("Release Notes:"), language);
}

QString kRemindMeLaterButton(const QString &language)
{
    return Lookup(QStringLiteral("LiftLocale.kRemindMeLaterButton"), QStringLiteral("Remind Me Later"), language);
}

// Has a marker for the present version only, as no single new version can be named when several
// are available.
QString kSecondaryNoticeMultiple(const QString &language)
{
    return Lookup(
        QStringLiteral("LiftLocale.kSecondaryNoticeMultiple"),
        QStringLiteral("You have version <<ThisVersion>> and there are multiple updates available. Install one?"),
        language);
}

// Takes two values: with 1.2 for <<ThisVersion>> and 1.3 for <<NewVersion>> it reads "You have
// version 1.2. Would you like to install version 1.3?"
QString kSecondaryNoticeOne(const QString &language)
{
    return Lookup(QStringLiteral("LiftLocale.kSecondaryNoticeOne"),
                  QStringLiteral("You have version <<ThisVersion>>. Would you like to install version <<NewVersion>>?"),
                  language);
}

QString kSkipVersionButton(const QString &language)
{
    return Lookup(QStringLiteral("LiftLocale.kSkipVersionButton"), QStringLiteral("Skip Version"), language);
}

QString kStopButton(const QString &language)
{
    return Lookup(QStringLiteral("LiftLocale.kStopButton"), QStringLiteral("Stop"), language);
}

QString kThisApplication(const QString &language)
{
    return Lookup(QStringLiteral("LiftLocale.kThisApplication"), QStringLiteral("this application"), language);
}

QString kTimedOutMessage(const QString &language)
{
    return Lookup(QStringLiteral("LiftLocale.kTimedOutMessage"), QStringLiteral("The operation has timed out."),
                  language);
}

QString kTryAgainButton(const QString &language)
{
    return Lookup(QStringLiteral("LiftLocale.kTryAgainButton"), QStringLiteral("Try Again"), language);
}

// Has a key of its own beside kLaterButton and kRemindMeLaterButton, so each can be translated to
// suit its own button.
QString kTryLaterButton(const QString &language)
{
    return Lookup(QStringLiteral("LiftLocale.kTryLaterButton"), QStringLiteral("Try Later"), language);
}

// Ends without punctuation and names no forms, so the accepted forms have to be added after it.
QString kVersionMustBeInFormReason(const QString &language)
{
    return Lookup(QStringLiteral("LiftLocale.kVersionMustBeInFormReason"),
                  QStringLiteral("Version must be in one of these forms"), language);
}

QString kVersionsLabel(const QString &language)
{
    return Lookup(QStringLiteral("LiftLocale.kVersionsLabel"), QStringLiteral("Available Versions:"), language);
}

QString kWindowTitle(const QString &language)
{
    return Lookup(QStringLiteral("LiftLocale.kWindowTitle"), QStringLiteral("Update Available"), language);
}

} // namespace LiftLocale
