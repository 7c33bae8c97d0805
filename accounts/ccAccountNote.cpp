#include "accounts/ccAccountNote.h"

#include "accounts/AccountsPalette.h"

#include <QEvent>
#include <QLabel>
#include <QPalette>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QVBoxLayout>

ccAccountNote::ccAccountNote(QWidget *parent) : QWidget(parent)
{
    resize(300, 300);

    m_label1 = new QLabel(QStringLiteral("Account Note"), this);
    m_label1->setObjectName(QStringLiteral("Label1"));
    m_label1->setFixedHeight(20);
    m_label1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QFont captionFont = m_label1->font();
    captionFont.setBold(true);
    m_label1->setFont(captionFont);
    QPalette captionPalette = m_label1->palette();
    captionPalette.setColor(QPalette::WindowText, QColor(AccountsPalette::LabelText));
    m_label1->setPalette(captionPalette);

    m_ta = new QPlainTextEdit(this);
    m_ta->setObjectName(QStringLiteral("ta"));
    m_ta->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_ta->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_ta->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_ta->setTabChangesFocus(true);
    // The monospace face is a face of its own for the font system to find and load, and the list
    // empties and disables the note before the window first shows: the text area takes its face
    // when it is first shown holding a text, or given one, or enabled (useNoteFont).
    m_ta->installEventFilter(this);
    QPalette notePalette = m_ta->palette();
    notePalette.setColor(QPalette::Base, QColor(AccountsPalette::NoteBackground));
    notePalette.setColor(QPalette::Text, QColor(AccountsPalette::NoteText));
    m_ta->setPalette(notePalette);
    m_ta->setEnabled(false);
    m_ta->setPlainText(QStringLiteral("This is some text."));
    connect(m_ta, &QPlainTextEdit::textChanged, this, &ccAccountNote::ta_TextChange);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(m_label1);
    column->addWidget(m_ta, 1);
}

QString ccAccountNote::StoredForm(const QString &text)
{
    QString stored = text;
    stored.replace(QLatin1String("\r\n"), QLatin1String("|"));
    for (const QChar end : {QChar(u'\r'), QChar(u'\n'), QChar(QChar::ParagraphSeparator), QChar(QChar::LineSeparator)})
        stored.replace(end, QLatin1Char('|'));
    return stored;
}

QString ccAccountNote::DisplayForm(const QString &stored)
{
    QString display = stored;
    display.replace(QLatin1Char('|'), QLatin1Char('\n'));
    return display;
}

void ccAccountNote::NoteText(const QString &text)
{
    if (!text.isEmpty() && m_ta->isVisible())
        useNoteFont();
    m_ta->setPlainText(text);
}

void ccAccountNote::TextEnabled(bool enabled)
{
    if (enabled)
        useNoteFont();
    m_ta->setEnabled(enabled);
}

bool ccAccountNote::eventFilter(QObject *watched, QEvent *event)
{
    const bool shownOrEnabled = event->type() == QEvent::Show || event->type() == QEvent::EnabledChange;
    if (shownOrEnabled && watched == m_ta && !m_noteFontUsed && (m_ta->isEnabled() || !m_ta->document()->isEmpty()))
        useNoteFont();
    return QWidget::eventFilter(watched, event);
}

void ccAccountNote::useNoteFont()
{
    if (m_noteFontUsed)
        return;
    m_noteFontUsed = true;
    QFont noteFont(QStringLiteral("Courier New"));
    noteFont.setPixelSize(12);
    noteFont.setStyleHint(QFont::Monospace);
    m_ta->setFont(noteFont);
}

void ccAccountNote::ta_TextChange()
{
    if (!m_ta->isEnabled())
        return;
    // The raw text keeps every character as typed (the plain-text form would turn
    // non-breaking spaces into blanks); blocks are separated by paragraph separators.
    Q_EMIT TextChanged(StoredForm(m_ta->document()->toRawText()));
}
