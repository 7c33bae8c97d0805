#pragma once

#include <QWidget>

class QLabel;
class QPlainTextEdit;

// The note beside the account list: a caption and a text area. It never reaches the database;
// it hands every change of the text to its host in stored form (line ends as "|").
class ccAccountNote final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ccAccountNote)

public:
    explicit ccAccountNote(QWidget *parent = nullptr);

    // Sets the text as given (the host passes the display form, with real line ends).
    void NoteText(const QString &text);
    // A disabled text area cannot be edited and reports nothing.
    void TextEnabled(bool enabled);

    // The stored form of a text: every line end replaced by "|".
    static QString StoredForm(const QString &text);
    // The display form of a stored note: every "|" a line end.
    static QString DisplayForm(const QString &stored);

    QLabel *Label1() const { return m_label1; }
    QPlainTextEdit *ta() const { return m_ta; }

Q_SIGNALS:
    void TextChanged(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ta_TextChange();
    // Gives the text area its face when it first has something to draw in it.
    void useNoteFont();

    QLabel *m_label1 = nullptr;
    QPlainTextEdit *m_ta = nullptr;
    bool m_noteFontUsed = false;
};
