/*
 * Checks the account note box: its state when created, the reports it sends while the text
 * changes, the two forms of a note and the font. The stored form is a single line with "|" for
 * each line end, and the box shows real line ends. TextChanged carries the whole note in its
 * stored form, and a disabled box is expected to send nothing. The order of TextEnabled, NoteText
 * and the creation of the spy therefore decides which reports a test counts.
 */
#include "accounts/ccAccountNote.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QtTest>

class tst_ccAccountNote final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void createdDisabledWithSampleText();
    void eachKeystrokeReportsWholeNote();
    void storedForm_data();
    void storedForm();
    void deletingAllReportsEmptyText();
    void setTextReportsOnlyWhileEnabled();
    void textIsDrawnInTheNoteFace_data();
    void textIsDrawnInTheNoteFace();
};

void tst_ccAccountNote::createdDisabledWithSampleText()
{
    ccAccountNote note;
    QCOMPARE(note.Label1()->text(), QStringLiteral("Account Note"));
    QVERIFY(note.Label1()->font().bold());
    QVERIFY(!note.ta()->isEnabled());
    QCOMPARE(note.ta()->toPlainText(), QStringLiteral("This is some text."));
}

void tst_ccAccountNote::eachKeystrokeReportsWholeNote()
{
    ccAccountNote note;
    // Removes the sample text before the spy exists, so the reports hold the typed characters
    // alone.
    note.NoteText(QString());
    note.TextEnabled(true);
    note.show();
    QSignalSpy reported(&note, &ccAccountNote::TextChanged);
    QTest::keyClicks(note.ta(), QStringLiteral("ab"));
    QTest::keyClick(note.ta(), Qt::Key_Return);
    QTest::keyClicks(note.ta(), QStringLiteral("c|'"));
    // Two letters, Return and three more characters make six reports. Return and a typed bar both
    // add "|", so the stored form cannot tell them apart.
    QCOMPARE(reported.count(), 6);
    QStringList texts;
    for (const QList<QVariant> &args : reported)
        texts << args.at(0).toString();
    QCOMPARE(texts, (QStringList{"a", "ab", "ab|", "ab|c", "ab|c|", "ab|c|'"}));
}

void tst_ccAccountNote::storedForm_data()
{
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("stored");
    QTest::newRow("two lines") << QStringLiteral("first\nsecond") << QStringLiteral("first|second");
    QTest::newRow("trailing line end") << QStringLiteral("first\n") << QStringLiteral("first|");
    // This one does not survive a round trip: DisplayForm would turn the stored bar into a line
    // end.
    QTest::newRow("typed bar unchanged") << QStringLiteral("a|b") << QStringLiteral("a|b");
    // QTextDocument's toPlainText() turns a no-break space into an ordinary one, so a stored form
    // taken from it would fail here.
    QTest::newRow("quotes and spaces kept")
        << QStringLiteral("it's \"x\"\u00a0 ") << QStringLiteral("it's \"x\"\u00a0 ");
    QTest::newRow("empty") << QString() << QString();
}

void tst_ccAccountNote::storedForm()
{
    QFETCH(QString, shown);
    QFETCH(QString, stored);
    ccAccountNote note;
    note.TextEnabled(true);
    QSignalSpy reported(&note, &ccAccountNote::TextChanged);
    note.NoteText(shown);
    // How many signals one new text sends is left open, so the last report is the one compared.
    // The "empty" row reports too, because it replaces the sample text.
    QVERIFY(reported.count() >= 1);
    QCOMPARE(reported.last().at(0).toString(), stored);
    QCOMPARE(ccAccountNote::StoredForm(shown), stored);
}

void tst_ccAccountNote::deletingAllReportsEmptyText()
{
    ccAccountNote note;
    note.TextEnabled(true);
    // Set before the spy is created, so the one report counted below is that of the deletion,
    // though it removes two lines.
    note.NoteText(QStringLiteral("old\nnote"));
    note.show();
    QSignalSpy reported(&note, &ccAccountNote::TextChanged);
    note.ta()->selectAll();
    QTest::keyClick(note.ta(), Qt::Key_Delete);
    QCOMPARE(reported.count(), 1);
    QCOMPARE(reported.at(0).at(0).toString(), QString());
}

void tst_ccAccountNote::setTextReportsOnlyWhileEnabled()
{
    ccAccountNote note;
    QSignalSpy reported(&note, &ccAccountNote::TextChanged);
    note.NoteText(QStringLiteral("quiet"));
    QCOMPARE(reported.count(), 0);
    QCOMPARE(note.ta()->toPlainText(), QStringLiteral("quiet"));
    // The host passes the display form: "|" is not turned into a line end here.
    note.TextEnabled(true);
    note.NoteText(QStringLiteral("a|b"));
    QCOMPARE(note.ta()->toPlainText(), QStringLiteral("a|b"));
    QVERIFY(reported.count() >= 1);
    // Each bar becomes a line end, the trailing ones too, so blank lines at the end of a note are
    // kept.
    QCOMPARE(ccAccountNote::DisplayForm(QStringLiteral("a|b||")), QStringLiteral("a\nb\n\n"));
}

void tst_ccAccountNote::textIsDrawnInTheNoteFace_data()
{
    // Steps: "empty" (no text), "text" (a text), "on"/"off" (enabled or not), "show".
    QTest::addColumn<QStringList>("steps");
    // The box keeps its initial state here: disabled, with the sample text. The other rows vary
    // the order of filling, enabling and showing, and the font must come out the same.
    QTest::newRow("shown with the sample text") << QStringList{"show"};
    QTest::newRow("given a text while shown") << QStringList{"empty", "off", "show", "text"};
    QTest::newRow("enabled while shown") << QStringList{"empty", "off", "show", "on"};
    QTest::newRow("enabled, then shown") << QStringList{"empty", "on", "show"};
    QTest::newRow("given a text, then shown") << QStringList{"off", "text", "show"};
    QTest::newRow("given a text and enabled, as an account is chosen")
        << QStringList{"empty", "off", "show", "text", "on"};
}

void tst_ccAccountNote::textIsDrawnInTheNoteFace()
{
    QFETCH(QStringList, steps);
    ccAccountNote note;
    // Steps run in the order listed and an unknown word is passed over silently. Every row needs a
    // "show", as the box must be visible at the end.
    for (const QString &step : steps) {
        if (step == QLatin1String("empty"))
            note.NoteText(QString());
        else if (step == QLatin1String("text"))
            note.NoteText(QStringLiteral("1 High Street"));
        else if (step == QLatin1String("on"))
            note.TextEnabled(true);
        else if (step == QLatin1String("off"))
            note.TextEnabled(false);
        else if (step == QLatin1String("show"))
            note.show();
    }
    QVERIFY(note.ta()->isVisible());
    // QFont::family() gives the family asked for, not the one found, so this holds on a machine
    // without that font. The style hint checked below guides the choice of a substitute.
    QCOMPARE(note.ta()->font().family(), QStringLiteral("Courier New"));
    QCOMPARE(note.ta()->font().pixelSize(), 12);
    QCOMPARE(note.ta()->font().styleHint(), QFont::Monospace);
}

QTEST_MAIN(tst_ccAccountNote)
#include "tst_ccAccountNote.moc"
