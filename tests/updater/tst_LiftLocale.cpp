#include "updater/LiftLocale.h"

#include <QCoreApplication>
#include <QTest>
#include <QTranslator>

namespace {

// A translation that knows one key.
class OneKeyTranslator final : public QTranslator
{
public:
    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        if (qstrcmp(context, "LiftLocale") == 0 && qstrcmp(sourceText, "LiftLocale.kMainNotice") == 0)
            return QStringLiteral("<<AppName>>: eine neue Version von <<AppName>>!");
        return {};
    }
    bool isEmpty() const override { return false; }
};

} // namespace

class tst_LiftLocale final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void englishDefaults_data();
    void englishDefaults();
    void translationAndPlaceholders();
};

void tst_LiftLocale::englishDefaults_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("ellipsis") << LiftLocale::kProcessingFileMessage() << QStringLiteral("Processing file...");
    QTest::newRow("mnemonic") << LiftLocale::kCancelButton() << QStringLiteral("&Cancel");
    QTest::newRow("doubled ampersand") << LiftLocale::kQuitButton() << QStringLiteral("Quit && Install");
    QTest::newRow("placeholders kept") << LiftLocale::kSecondaryNoticeOne()
                                       << QStringLiteral("You have version <<ThisVersion>>. Would you like to install "
                                                         "version <<NewVersion>>?");
    QTest::newRow("language given") << LiftLocale::kWindowTitle(QStringLiteral("de"))
                                    << QStringLiteral("Update Available");
}

void tst_LiftLocale::englishDefaults()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(text, expected);
}

void tst_LiftLocale::translationAndPlaceholders()
{
    OneKeyTranslator translator;
    QCoreApplication::installTranslator(&translator);
    const QString main = LiftLocale::kMainNotice();
    const QString other = LiftLocale::kThisApplication();
    QCoreApplication::removeTranslator(&translator);

    // Every occurrence is filled; a placeholder the text lacks changes nothing.
    QCOMPARE(LiftLocale::Fill(main, QStringLiteral("<<AppName>>"), QStringLiteral("Ostrel")),
             QStringLiteral("Ostrel: eine neue Version von Ostrel!"));
    QCOMPARE(LiftLocale::Fill(main, QStringLiteral("<<Version>>"), QStringLiteral("1.15")), main);
    QCOMPARE(other, QStringLiteral("this application"));
    QCOMPARE(LiftLocale::kMainNotice(), QStringLiteral("A new version of <<AppName>> is available!"));
}

QTEST_MAIN(tst_LiftLocale)
#include "tst_LiftLocale.moc"
