#pragma once

#include "controls/DropChoice.h"
#include "platform/Currency.h"
#include "platform/DateTime.h"
#include "platform/widgets/ListBox.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <vector>

// The list grid: a list box whose columns carry a type letter. Each cell holds its formatted
// text (what the list shows) and its typed value (the cell tag). Pages set cells through the
// typed setters and read them back through the typed getters; cell edits come back as the
// change signals, raised once the editor or picker has closed. The grid never touches the
// database.
class SpecialLB : public ListBox
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SpecialLB)

public:
    // Column type codes.
    enum ColumnTypeCode : qint64
    {
        ctText = 0,
        ctDate = 1,
        ctInteger = 2,
        ctDouble = 3,
        ctCurrency = 4,
        ctDropdown = 5,
        ctCheckbox = 6,
        ctTime = 7
    };

    explicit SpecialLB(QWidget *parent = nullptr);
    ~SpecialLB() override;

    // Layout properties: getter Name(), setter Name(value).
    QString ColumnTypes() const { return m_columnTypes; }
    void ColumnTypes(const QString &value) { m_columnTypes = value; }
    QString ColumnOrientation() const { return m_columnOrientation; }
    void ColumnOrientation(const QString &value) { m_columnOrientation = value; }
    QString DateFormat() const { return m_dateFormat; }
    void DateFormat(const QString &value)
    {
        m_dateFormat = value;
        m_dateTexts.clear();
    }
    QString DoubleFormat() const { return m_doubleFormat; }
    void DoubleFormat(const QString &value) { m_doubleFormat = value; }
    QString CurrencyFormat() const { return m_currencyFormat; }
    void CurrencyFormat(const QString &value);
    QString TimeFormat() const { return m_timeFormat; }
    void TimeFormat(const QString &value)
    {
        m_timeFormat = value;
        m_timeTexts.clear();
    }
    QString EditableColumns() const { return m_editableColumns; }
    void EditableColumns(const QString &value) { m_editableColumns = value; }
    // Comma-separated "y" or "n", one per column: "y" for a column whose long texts are shortened
    // with an ellipsis (whole in a tooltip) before the list scrolls sideways.
    QString ElidedColumns() const { return m_elidedColumns; }
    void ElidedColumns(const QString &value);
    QString CheckBoxTrueFalseText() const { return m_checkBoxTrueFalseText; }
    void CheckBoxTrueFalseText(const QString &value) { m_checkBoxTrueFalseText = value; }

    QColor BackgroundColor() const { return m_backgroundColor; }
    void BackgroundColor(const QColor &value);
    QColor HighlightColor() const { return m_highlightColor; }
    void HighlightColor(const QColor &value);
    QColor TextColor() const { return m_textColor; }
    void TextColor(const QColor &value);
    QColor DateColor() const { return m_dateColor; }
    void DateColor(const QColor &value);
    QColor NumberColor() const { return m_numberColor; }
    void NumberColor(const QColor &value);
    QColor NegativeColor() const { return m_negativeColor; }
    void NegativeColor(const QColor &value);
    QColor CheckBoxTrueColor() const { return m_checkBoxTrueColor; }
    void CheckBoxTrueColor(const QColor &value);
    QColor CheckBoxFalseColor() const { return m_checkBoxFalseColor; }
    void CheckBoxFalseColor(const QColor &value);
    QColor AlternateColor() const { return m_alternateColor; }
    void AlternateColor(const QColor &value);

    // The parsed type code of each column (one entry per column after setColumnTypes).
    QList<qint64> colType;
    // Type code of a column; ctText for a column without a parsed type.
    qint64 ColumnTypeCode(qint64 column) const;
    // Parsed editability flag of a column ("n" read-only); "n" for a column without one.
    QString ColumnEditFlag(qint64 column) const;
    QString cbTrueText() const { return m_cbTrueText; }
    QString cbFalseText() const { return m_cbFalseText; }

    // Parsers of the configuration texts.
    void setColumnTypes();
    void setEditTypes();
    void setTrueFalse();
    void setDefaultHeight();

    // Column layout.
    void ColumnOrient(const QString &codes);
    void ColumnResize();

    // Typed setters (assignment form: value last) and getters. A setter gives false and
    // leaves the cell as it was when the cell does not exist (or, for dates, no date is given).
    bool CellStringValue(qint64 row, qint64 column, const QString &value);
    bool CellStringValue(qint64 row, qint64 column, QString &&value);
    QString CellStringValue(qint64 row, qint64 column) const;
    bool CellDateValue(qint64 row, qint64 column, const std::optional<DateTime> &value);
    DateTime CellDateValue(qint64 row, qint64 column) const;
    bool CellTimeValue(qint64 row, qint64 column, const std::optional<DateTime> &value);
    DateTime CellTimeValue(qint64 row, qint64 column) const;
    bool CellIntegerValue(qint64 row, qint64 column, qint64 value);
    qint64 CellIntegerValue(qint64 row, qint64 column) const;
    bool CellDoubleValue(qint64 row, qint64 column, double value);
    double CellDoubleValue(qint64 row, qint64 column) const;
    bool CellCurrencyValue(qint64 row, qint64 column, Currency value);
    Currency CellCurrencyValue(qint64 row, qint64 column) const;
    bool CellCheckBoxValue(qint64 row, qint64 column, bool value);
    bool CellCheckBoxValue(qint64 row, qint64 column) const;

    // Pop-up choices of one cell: entries with keys, a list of texts (each its own key), or one
    // comma-separated text. Names may hold commas; only the one-text form splits at them.
    void DropDownList(qint64 row, qint64 column, const DropChoices &choices);
    void DropDownList(qint64 row, qint64 column, const QStringList &choices);
    void DropDownList(qint64 row, qint64 column, const QString &choices);
    // The stored choices of a cell, joined by commas; empty when none was stored.
    QString DropDownChoices(qint64 row, qint64 column) const;
    // The stored choices of a cell as entries.
    DropChoices DropDownChoiceList(qint64 row, qint64 column) const;
    // While DropDownChanged is raised: the key of the entry the user chose; invalid when the
    // pop-up was dismissed without a choice (and outside the event). Pages resolve a choice by
    // this key, never by its text, which two entries may share.
    QVariant DropDownChosenKey() const { return m_dropChosenKey; }
    // Whether the cell lies inside the choices store (rows 0 to the highest row given choices).
    bool HasDropDownChoices(qint64 row, qint64 column) const;
    // Rows held by the choices store.
    qint64 DropListRows() const { return m_dropRows; }

    // The inverse colour (opaque).
    static QColor OpColor(const QColor &color);
    // A date rendered by the grid's own format letters (Y M D N H T S AP); month and
    // weekday names from the default locale.
    static QString FormattedDate(const DateTime &date, const QString &format);

    // Scrolls so that the selected row stands in the middle of the visible rows.
    void CenterSelectedRow();

Q_SIGNALS:
    void Open();
    void TextChanged(qint64 row, qint64 column, const QString &oldValue, const QString &newValue);
    void DateChanged(qint64 row, qint64 column, const DateTime &oldValue, const DateTime &newValue);
    void IntegerChanged(qint64 row, qint64 column, qint64 oldValue, qint64 newValue);
    void DoubleChanged(qint64 row, qint64 column, double oldValue, double newValue);
    void CurrencyChanged(qint64 row, qint64 column, Currency oldValue, Currency newValue);
    void DropDownChanged(qint64 row, qint64 column, const QString &oldValue, const QString &newValue);
    void CheckboxChanged(qint64 row, qint64 column, bool oldValue, bool newValue);
    void TimeChanged(qint64 row, qint64 column, const DateTime &oldValue, const DateTime &newValue);

protected:
    void Event_Open() override;
    bool Event_CellBackgroundPaint(QPainter &g, int row, int column, int width, int height) override;
    bool Event_CellTextPaint(QPainter &g, int row, int column, int x, int y) override;
    bool Event_CellClick(int row, int column, int x, int y) override;
    void Event_CellAction(int row, int column) override;
    void Event_CellEditCancelled(int row, int column) override;
    QWidget *CreateCellEditor(QWidget *parent, int row, int column) override;
    bool CellIsNumber(int row, int column) const override;
    QMargins CellTextInsets(int column) const override;
    QString EditedTextProblem(int row, int column, const QString &text) const override;

    // Shows the choices as a pop-up menu at the pointer and puts the chosen text into the cell.
    // The entry form gives the index of the chosen entry, -1 when the menu was dismissed.
    void PopUpCellChoices(qint64 row, qint64 column, const QString &choices);
    void PopUpCellChoices(qint64 row, qint64 column, const QStringList &choices);
    qsizetype PopUpCellChoices(qint64 row, qint64 column, const DropChoices &choices);

    void DrawRightArrow(QPainter &g, int width, int height) const;
    void DrawLeftArrow(QPainter &g, int width, int height) const;
    void DrawUpArrow(QPainter &g, int width, int height, const QString &side) const;
    void DrawDownArrow(QPainter &g, int width, int height, const QString &side) const;

private:
    bool validCell(qint64 row, qint64 column) const;
    // The text of a date in the grid's date (or time) format, made once for each distinct
    // date and time and shared by every cell that shows it.
    struct DateTexts
    {
        QHash<qint64, QString> texts;
        // The date asked for last (a listing sorted by date asks for each several times running).
        qint64 lastKey = 0;
        bool hasLast = false;
        QString last;
        void clear()
        {
            texts.clear();
            hasLast = false;
            last = QString();
        }
    };
    // The text stays valid until the next call with the same texts.
    const QString &cachedDateText(const DateTime &date, const QString &format, DateTexts &texts);
    bool setTextAndTag(qint64 row, qint64 column, const QString &text, const QVariant &tag);
    std::optional<QVariant> tagOf(qint64 row, qint64 column) const;
    bool isEditableColumn(qint64 column) const;
    void commitNumberCell(int row, int column, qint64 type);
    // What is wrong with a number typed into a cell of that type; empty when it can be stored.
    QString numberProblem(const QString &text, qint64 type) const;
    void restoreDisplay(int row, int column);
    // The text the cell shows for its stored value.
    QString shownText(int row, int column) const;
    // Fits the columns again when a cell's new text is wider than its column's widest.
    void refitFor(int row, int column);

    QString m_columnTypes;
    QString m_columnOrientation;
    QString m_dateFormat;
    QString m_doubleFormat;
    QString m_currencyFormat;
    QString m_timeFormat;
    QString m_editableColumns;
    QString m_checkBoxTrueFalseText;
    QString m_elidedColumns;
    QColor m_backgroundColor;
    QColor m_highlightColor;
    QColor m_textColor;
    QColor m_dateColor;
    QColor m_numberColor;
    QColor m_negativeColor;
    QColor m_checkBoxTrueColor;
    QColor m_checkBoxFalseColor;
    QColor m_alternateColor;
    QStringList m_colEdit;
    // The choices store: each distinct list once, and per column the number of each row's list
    // (0 for a cell given none), so rows given the same list share it.
    QList<DropChoices> m_choiceLists;
    QHash<const void *, qint32> m_choiceNumbers; // by the data of a list held in m_choiceLists
    qint32 m_lastChoiceNumber = 0;
    std::vector<std::vector<qint32>> m_dropList;
    qint64 m_dropRows = 0;
    qint64 m_dropColumns = 0;
    QStringList m_lastChoices;
    DropChoices m_lastChoiceEntries;
    QVariant m_dropChosenKey;
    DateTexts m_dateTexts;
    DateTexts m_timeTexts;
    QString m_dateTextsLocale;
    QString m_zeroCurrencyFormat;
    QString m_zeroCurrencyText;
    QString m_cbTrueText;
    QString m_cbFalseText;
    // A check box cell's text, one shared by every cell of each value.
    QString m_cbTrueCell = QStringLiteral("  ");
    QString m_cbFalseCell = QStringLiteral("  ");
};
