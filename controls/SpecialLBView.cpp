// The grid on screen: opening, painting, clicks, in-place edits and pop-up choices.
#include "controls/SpecialLB.h"

#include "controls/GridPalette.h"
#include "controls/GridPickers.h"
#include "controls/SpecialLBTags.h"
#include "platform/Format.h"
#include "platform/Modal.h"
#include "platform/SystemLog.h"
#include "platform/TextUtil.h"
#include "platform/widgets/ListBoxModel.h"

#include <QCursor>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScopeGuard>

#include <exception>
#include <stdexcept>
#include <utility>

using namespace SpecialLBTags;

namespace {

// A hand with the thumb up, outlined in colour on a transparent 150 x 150 picture; the
// thumbs-down picture is the same hand turned over.
QImage thumbPicture(QRgb colour, bool up)
{
    QImage image(150, 150, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    if (!up) {
        p.translate(0, 150);
        p.scale(1, -1);
    }
    QPen pen{QColor::fromRgb(colour)};
    pen.setWidth(8);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(18, 68, 26, 68), 6, 6); // cuff
    QPainterPath hand;
    hand.moveTo(52, 72);
    hand.lineTo(74, 40);
    hand.cubicTo(80, 26, 82, 14, 92, 14);
    hand.cubicTo(104, 14, 106, 30, 100, 48);
    hand.lineTo(96, 62);
    hand.lineTo(124, 62);
    hand.cubicTo(138, 62, 138, 80, 126, 82);
    hand.cubicTo(136, 86, 134, 100, 122, 102);
    hand.cubicTo(130, 108, 126, 120, 116, 120);
    hand.cubicTo(122, 128, 116, 136, 106, 136);
    hand.lineTo(52, 136);
    hand.closeSubpath();
    p.drawPath(hand);
    return image;
}

// The pictures are the same for every grid: drawn once, when a yes/no cell is first painted.
const QImage &thumbPictureFor(bool value)
{
    static const QImage down = thumbPicture(GridPalette::kThumbDown, false);
    static const QImage up = thumbPicture(GridPalette::kThumbUp, true);
    return value ? up : down;
}

void logLine(const char *line)
{
    SystemLog::Write(QString::fromLatin1(line));
}

} // namespace

void SpecialLB::Event_Open()
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    m_dropList.clear();
    m_choiceLists.clear();
    m_choiceNumbers.clear();
    m_lastChoiceNumber = 0;
    m_dropRows = 0;
    m_dropColumns = 0;
    setDefaultHeight();
    setColumnTypes();
    setEditTypes();
    setTrueFalse();
    ColumnOrient(m_columnOrientation);
    Q_EMIT Open();
}

bool SpecialLB::Event_CellBackgroundPaint(QPainter &g, int row, int column, int width, int height)
{
    const bool exists = row < ListCount();
    QColor fill = row % 2 == 0 ? m_alternateColor : m_backgroundColor;
    if (exists && Selected(row))
        fill = m_highlightColor;
    g.fillRect(0, 0, width, height, fill);
    if (!exists)
        return true;

    const qint64 type = ColumnTypeCode(column);
    if (type == ctDropdown) {
        // Arrows promise a choice: a row given none (an opening, closing or total row) has none.
        if (!DropDownChoiceList(row, column).isEmpty()) {
            DrawRightArrow(g, width, height);
            DrawLeftArrow(g, width, height);
        }
    } else if (type == ctCheckbox) {
        const std::optional<QVariant> tag = tagOf(row, column);
        const std::optional<bool> value = tag ? tagAsBoolean(*tag) : std::nullopt;
        if (!value) {
            logLine("CellBackgroundPaint Error");
            return true;
        }
        g.drawImage(QRect(2, 2, height - 4, height - 4), thumbPictureFor(*value));
        const QRect box(height, 2, width - height - 2, height - 4);
        if (box.width() > 0 && box.height() > 0) {
            g.fillRect(box, *value ? m_checkBoxTrueColor : m_checkBoxFalseColor);
            g.save();
            g.setRenderHint(QPainter::Antialiasing, false);
            g.setPen(QPen(QColor::fromRgb(GridPalette::kBoxFrame), 1));
            g.setBrush(Qt::NoBrush);
            g.drawRect(box.adjusted(0, 0, -1, -1));
            g.restore();
        }
    }
    return true;
}

bool SpecialLB::Event_CellTextPaint(QPainter &g, int row, int column, int, int)
{
    QColor colour = m_textColor;
    if (Selected(row)) {
        colour = OpColor(m_textColor);
    } else {
        switch (ColumnTypeCode(column)) {
        case ctDate:
        case ctTime:
            colour = m_dateColor;
            break;
        case ctDouble:
        case ctCurrency:
            colour = CellDoubleValue(row, column) < 0 ? m_negativeColor : m_numberColor;
            break;
        case ctCheckbox:
            colour = CellCheckBoxValue(row, column) ? OpColor(m_checkBoxTrueColor) : OpColor(m_checkBoxFalseColor);
            break;
        default:
            break;
        }
    }
    g.setPen(colour);
    return false;
}

void SpecialLB::DrawRightArrow(QPainter &g, int, int height) const
{
    const int x = 2;
    const int y = (height - 9) / 2;
    g.save();
    g.setRenderHint(QPainter::Antialiasing, false);
    g.setPen(Qt::NoPen);
    g.setBrush(QColor::fromRgb(GridPalette::kArrow));
    // Column by column: a solid triangle 5 wide and 9 high, pointing right.
    for (int i = 0; i < 5; ++i)
        g.drawRect(x + i, y + i, 1, 9 - 2 * i);
    g.restore();
}

void SpecialLB::DrawLeftArrow(QPainter &g, int width, int height) const
{
    const int x = width - 9;
    const int y = (height - 9) / 2;
    g.save();
    g.setRenderHint(QPainter::Antialiasing, false);
    g.setPen(Qt::NoPen);
    g.setBrush(QColor::fromRgb(GridPalette::kArrow));
    for (int i = 0; i < 5; ++i)
        g.drawRect(x + 4 - i, y + i, 1, 9 - 2 * i);
    g.restore();
}

void SpecialLB::DrawUpArrow(QPainter &g, int width, int height, const QString &side) const
{
    const int x = TextEquals(side, QStringLiteral("L")) ? 6 : width - 13;
    const int y = (height - 5) / 2;
    g.save();
    g.setPen(Qt::NoPen);
    g.setBrush(QColor::fromRgb(GridPalette::kArrow));
    for (int i = 0; i < 5; ++i)
        g.drawRect(x + 4 - i, y + i, 1 + 2 * i, 1);
    g.restore();
}

void SpecialLB::DrawDownArrow(QPainter &g, int width, int height, const QString &side) const
{
    const int x = TextEquals(side, QStringLiteral("L")) ? 6 : width - 13;
    const int y = (height - 5) / 2;
    g.save();
    g.setPen(Qt::NoPen);
    g.setBrush(QColor::fromRgb(GridPalette::kArrow));
    for (int i = 0; i < 5; ++i)
        g.drawRect(x + i, y + i, 9 - 2 * i, 1);
    g.restore();
}

bool SpecialLB::CellIsNumber(int, int column) const
{
    const qint64 type = ColumnTypeCode(column);
    return type == ctInteger || type == ctDouble || type == ctCurrency;
}

QMargins SpecialLB::CellTextInsets(int column) const
{
    switch (ColumnTypeCode(column)) {
    case ctDropdown:
        return {6, 0, 8, 0}; // the arrows at 2 and at the width minus 9
    case ctCheckbox:
        return {RowHeight() - 2, 0, 2, 0}; // the picture's square and the box's frame
    default:
        return {};
    }
}

bool SpecialLB::isEditableColumn(qint64 column) const
{
    return !TextEquals(ColumnEditFlag(column), QStringLiteral("n"));
}

bool SpecialLB::Event_CellClick(int row, int column, int, int)
{
    if (!validCell(row, column) || !isEditableColumn(column))
        return false;
    const qint64 type = ColumnTypeCode(column);
    if (type < ctText || type > ctTime)
        return false;
    // The clicked row is held by its tag: an edit ended, a selection change, a pop-up or a
    // picker may each run a handler that rebuilds the list, and a change made after one of them
    // goes to the same record, never to whatever row then has the same number.
    const RowRef clicked = RefOfRow(row);
    const auto stillThere = [&]() {
        row = RowOf(clicked);
        return row >= 0 && validCell(row, column);
    };
    // The grid's own pop-ups and pickers are modal: no edit stays open behind them.
    CommitAllEdits();
    if (!stillThere())
        return true;

    switch (type) {
    case ctText:
    case ctInteger:
    case ctDouble:
    case ctCurrency: {
        // A click selects the row (its change event runs), then opens the editor.
        ListIndex(row);
        if (!stillThere())
            return true;
        // The editor shows the plain value, never its formatted form.
        const QVariant tag = *tagOf(row, column);
        QString plain;
        if (type == ctText)
            plain = tagAsPlainText(tag);
        else if (tag.isValid())
            plain = Format(tagAsNumber(tag).value_or(0.0), type == ctInteger
                                                               ? QStringLiteral("-############")
                                                               : QStringLiteral("-############.############"));
        Cell(row, column, plain);
        CellType(row, column, TypeEditable);
        EditCell(row, column);
        return true;
    }
    case ctCheckbox: {
        ListIndex(row);
        if (!stillThere())
            return true;
        const bool oldValue = CellCheckBoxValue(row, column);
        CellCheckBoxValue(row, column, !oldValue);
        Q_EMIT CheckboxChanged(row, column, oldValue, !oldValue);
        return true;
    }
    case ctDate:
    case ctTime: {
        ListIndex(row);
        if (!stillThere())
            return true;
        const QVariant tag = *tagOf(row, column);
        if (tag.metaType() != QMetaType::fromType<DateTime>())
            return true; // a cell that holds no date opens nothing
        const DateTime oldValue = DateTime::FromTotalSeconds(tag.value<DateTime>().TotalSeconds());
        const std::optional<DateTime> picked = type == ctDate ? PickDate(this, oldValue, LastClickGlobalPos())
                                                              : PickTime(this, oldValue, LastClickGlobalPos());
        if (!picked || picked->TotalSeconds() == 0 || !stillThere())
            return true;
        const DateTime newValue = DateTime::FromTotalSeconds(picked->TotalSeconds());
        if (type == ctDate) {
            CellDateValue(row, column, newValue);
            Q_EMIT DateChanged(row, column, oldValue, newValue);
        } else {
            CellTimeValue(row, column, newValue);
            Q_EMIT TimeChanged(row, column, oldValue, newValue);
        }
        return true;
    }
    case ctDropdown:
        try {
            ListIndex(row);
            if (!stillThere())
                return true;
            const QString oldText = Cell(row, column);
            if (!HasDropDownChoices(row, column)) {
                logLine("CellClick ctDropdown Error");
                return true;
            }
            // The list is held here: whatever the pop-up's event loop does to the grid, the
            // chosen entry and its key stay the ones the user saw.
            const DropChoices choices = DropDownChoiceList(row, column);
            const qsizetype chosen = PopUpCellChoices(row, column, choices);
            if (!stillThere())
                return true;
            const QString newText = Cell(row, column);
            CellTag(row, column, newText);
            ColumnResize();
            const QVariant previousKey =
                std::exchange(m_dropChosenKey, chosen >= 0 ? choices.at(chosen).key : QVariant());
            const auto restoreKey = qScopeGuard([&] { m_dropChosenKey = previousKey; });
            Q_EMIT DropDownChanged(row, column, oldText, newText);
        } catch (const std::exception &) {
            logLine("CellClick ctDropdown Error");
        } catch (...) {
            logLine("CellClick ctDropdown Error");
        }
        return true;
    default:
        return false;
    }
}

void SpecialLB::PopUpCellChoices(qint64 row, qint64 column, const QString &choices)
{
    PopUpCellChoices(row, column, choices.split(QLatin1Char(',')));
}

void SpecialLB::PopUpCellChoices(qint64 row, qint64 column, const QStringList &choices)
{
    DropChoices entries;
    entries.reserve(choices.size());
    for (const QString &text : choices)
        entries.append(DropChoice{text, text});
    PopUpCellChoices(row, column, entries);
}

qsizetype SpecialLB::PopUpCellChoices(qint64 row, qint64 column, const DropChoices &choices)
{
    const QString current = Cell(int(row), int(column));
    QMenu menu(this);
    // The menu's actions stand one for one with the entries, separators included.
    for (const DropChoice &item : choices) {
        if (item.text == QLatin1String("-")) {
            menu.addSeparator();
            continue;
        }
        // "&" in a name stands as it is, never as a shortcut mark.
        QAction *action = menu.addAction(QString(item.text).replace(QLatin1Char('&'), QLatin1String("&&")));
        action->setData(item.text);
        if (TextEquals(item.text, current)) {
            action->setCheckable(true);
            action->setChecked(true);
        }
    }
    // The menu runs its own event loop: the choice goes to the row the menu was opened for,
    // wherever a rebuild meanwhile has put it.
    const RowRef target = RefOfRow(int(row));
    QAction *chosen = ExecPopupMenu(menu, QCursor::pos());
    row = RowOf(target);
    if (!chosen || row < 0)
        return -1;
    // An answer that is none of the menu's entries is an error of the pop-up unit: the click
    // logs it and stops there, raising nothing.
    const qsizetype index = menu.actions().indexOf(chosen);
    if (index < 0 || index >= choices.size() || chosen->isSeparator())
        throw std::out_of_range("pop-up answer outside the menu");
    Cell(int(row), int(column), choices.at(index).text);
    return index;
}

void SpecialLB::Event_CellAction(int row, int column)
{
    if (!validCell(row, column))
        return;
    const qint64 type = ColumnTypeCode(column);
    switch (type) {
    case ctText:
        try {
            const QString oldValue = tagAsPlainText(*tagOf(row, column));
            const QString newValue = Cell(row, column);
            CellTag(row, column, newValue);
            // A text wider than its column's widest is shown whole at once, not at the next refill.
            refitFor(row, column);
            Q_EMIT TextChanged(row, column, oldValue, newValue);
        } catch (...) {
            logLine("CellAction ctText Error");
        }
        break;
    case ctInteger:
    case ctDouble:
    case ctCurrency:
        commitNumberCell(row, column, type);
        break;
    case ctCheckbox: {
        const bool value = CellCheckBoxValue(row, column);
        Q_EMIT CheckboxChanged(row, column, !value, value);
        break;
    }
    default:
        break;
    }
}

QString SpecialLB::numberProblem(const QString &text, qint64 type) const
{
    const std::optional<double> entered = ParseEnteredNumber(text);
    if (!entered) {
        const QString expected =
            type == ctInteger  ? QStringLiteral("a whole number, such as 1234")
            : type == ctDouble ? QStringLiteral("a number with a point before its decimals, such as 1234.5")
                               : QStringLiteral("an amount with a point before its two decimals, such as 1234.56 or "
                                                "1,234.56");
        return QStringLiteral("\u201C%1\u201D is not a number that can be read. Please type %2.")
            .arg(text.trimmed(), expected);
    }
    if (type == ctCurrency && !Currency::FromDouble(RoundToMask(*entered, m_currencyFormat)).IsEnterable())
        return Currency::OutOfRangeMessage();
    return {};
}

QString SpecialLB::EditedTextProblem(int row, int column, const QString &text) const
{
    const qint64 type = ColumnTypeCode(column);
    if (type != ctInteger && type != ctDouble && type != ctCurrency)
        return {};
    if (validCell(row, column) && text.trimmed() == shownText(row, column).trimmed())
        return {}; // nothing typed: the cell keeps its value
    return numberProblem(text, type);
}

void SpecialLB::commitNumberCell(int row, int column, qint64 type)
{
    const char *errorLine = type == ctInteger  ? "CellAction ctInteger Error"
                            : type == ctDouble ? "CellAction ctDouble Error"
                                               : "CellAction ctCurrency Error";
    try {
        // A number that cannot be read or stored is refused in words (an edit ended by Return
        // was refused before it closed): the cell keeps its value and nothing is raised.
        if (const QString problem = numberProblem(Cell(row, column), type); !problem.isEmpty()) {
            // Left as it was shown (a blank cell opened and closed again): nothing was typed to refuse.
            const bool untouched = Cell(row, column).trimmed() == shownText(row, column).trimmed();
            restoreDisplay(row, column);
            if (!untouched)
                Modal::Get().MsgBox(problem);
            return;
        }
        const std::optional<double> entered = ParseEnteredNumber(Cell(row, column));
        if (type == ctInteger) {
            const qint64 oldValue = CellIntegerValue(row, column);
            CellTag(row, column, *entered);
            Cell(row, column, Format(*entered, QStringLiteral("-#")));
            refitFor(row, column);
            Q_EMIT IntegerChanged(row, column, oldValue, CellIntegerValue(row, column));
        } else if (type == ctDouble) {
            const double oldValue = CellDoubleValue(row, column);
            CellTag(row, column, *entered);
            Cell(row, column, Format(*entered, m_doubleFormat));
            refitFor(row, column);
            Q_EMIT DoubleChanged(row, column, oldValue, *entered);
        } else {
            const Currency oldValue = CellCurrencyValue(row, column);
            // The cell holds what it shows: rounded once, from the typed value, to the shown decimals.
            const Currency newValue = Currency::FromDouble(RoundToMask(*entered, m_currencyFormat));
            CellTag(row, column, QVariant::fromValue(newValue));
            Cell(row, column, Format(newValue.ToDouble(), m_currencyFormat));
            refitFor(row, column);
            Q_EMIT CurrencyChanged(row, column, oldValue, newValue);
        }
    } catch (...) {
        logLine(errorLine);
    }
}

void SpecialLB::Event_CellEditCancelled(int row, int column)
{
    if (validCell(row, column))
        restoreDisplay(row, column);
}

void SpecialLB::restoreDisplay(int row, int column)
{
    Cell(row, column, shownText(row, column));
}

QString SpecialLB::shownText(int row, int column) const
{
    const QVariant tag = *tagOf(row, column);
    if (!tag.isValid())
        return QString();
    switch (ColumnTypeCode(column)) {
    case ctInteger:
        return Format(tagAsNumber(tag).value_or(0.0), QStringLiteral("-#"));
    case ctDouble:
        return Format(tagAsNumber(tag).value_or(0.0), m_doubleFormat);
    case ctCurrency:
        return Format(CellCurrencyValue(row, column).ToDouble(), m_currencyFormat);
    default:
        return tagAsPlainText(tag);
    }
}

QWidget *SpecialLB::CreateCellEditor(QWidget *parent, int row, int column)
{
    auto *editor = qobject_cast<QLineEdit *>(ListBox::CreateCellEditor(parent, row, column));
    switch (ColumnTypeCode(column)) {
    case ctInteger:
    case ctDouble:
    case ctCurrency:
        // Numbers are edited from the right, as they are shown.
        editor->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        break;
    default:
        break;
    }
    QPalette palette = editor->palette();
    palette.setColor(QPalette::Text, m_textColor);
    editor->setPalette(palette);
    return editor;
}
