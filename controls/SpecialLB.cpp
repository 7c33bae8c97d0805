#include "controls/SpecialLB.h"

#include "platform/TextUtil.h"

#include "controls/GridPalette.h"
#include "controls/SpecialLBTags.h"
#include "platform/Format.h"
#include "platform/SystemLog.h"
#include "platform/widgets/ListBoxModel.h"

#include <QFontMetricsF>
#include <QLocale>

#include <algorithm>
#include <array>
#include <utility>

using namespace SpecialLBTags;
#include <cmath>

namespace {

// Entries of a comma-separated configuration text, made exactly count long.
QStringList fittedEntries(const QString &text, qsizetype count, const QString &pad)
{
    QStringList entries = text.isEmpty() ? QStringList() : text.split(QLatin1Char(','));
    while (entries.size() < count)
        entries.append(pad);
    entries.resize(count);
    return entries;
}

// Month and day names of the default locale, asked of the locale once (asking is slow: the
// system locale formats a date for each name) and again only when the default locale changes.
struct LocaleNames
{
    QString id;
    std::array<QString, 13> monthLong;
    std::array<QString, 13> monthShort;
    std::array<QString, 8> dayLong;
    std::array<QString, 8> dayShort;
};

const LocaleNames &localeNames()
{
    thread_local LocaleNames names;
    const QLocale locale;
    const QString id = locale.name() + (locale == QLocale::system() ? QStringLiteral("/system") : QString());
    if (names.id.isNull() || names.id != id) {
        names.id = id;
        for (int m = 1; m <= 12; ++m) {
            names.monthLong[size_t(m)] = locale.monthName(m, QLocale::LongFormat);
            names.monthShort[size_t(m)] = locale.monthName(m, QLocale::ShortFormat);
        }
        for (int d = 1; d <= 7; ++d) {
            names.dayLong[size_t(d)] = locale.dayName(d, QLocale::LongFormat);
            names.dayShort[size_t(d)] = locale.dayName(d, QLocale::ShortFormat);
        }
    }
    return names;
}

} // namespace

SpecialLB::SpecialLB(QWidget *parent)
    : ListBox(parent), m_timeFormat(QStringLiteral("hh:tt:ss")), m_checkBoxTrueFalseText(QStringLiteral("True,False")),
      m_backgroundColor(QColor::fromRgb(GridPalette::kBackground)),
      m_highlightColor(QColor::fromRgb(GridPalette::kHighlight)), m_textColor(QColor::fromRgb(GridPalette::kText)),
      m_dateColor(QColor::fromRgb(GridPalette::kDate)), m_numberColor(QColor::fromRgb(GridPalette::kNumber)),
      m_negativeColor(QColor::fromRgb(GridPalette::kNegative)),
      m_checkBoxTrueColor(QColor::fromRgb(GridPalette::kCheckBoxTrue)),
      m_checkBoxFalseColor(QColor::fromRgb(GridPalette::kCheckBoxFalse)),
      m_alternateColor(QColor::fromRgb(GridPalette::kAlternate))
{
    // A new fill formats its dates afresh (the locale's names may have changed since).
    // Money cells keep their units; the text is worked out in the grid's format when it is read.
    Model()->derivedText = [this](int, qint64 raw) { return FormatCurrency(Currency::FromRaw(raw), m_currencyFormat); };
    // The date texts are kept from one fill to the next, while the locale that names the
    // months and days stays the same.
    connect(Model(), &QAbstractItemModel::modelReset, this, [this] {
        // Rows gone take their choices with them: a row that a refill gives none (an opening,
        // closing or total row) offers none, rather than those of the row that stood there before.
        for (std::vector<qint32> &cells : m_dropList)
            std::fill(cells.begin(), cells.end(), 0);
        const QString locale = QLocale().name();
        if (locale != m_dateTextsLocale) {
            m_dateTexts.clear();
            m_timeTexts.clear();
            m_dateTextsLocale = locale;
        }
    });
}

SpecialLB::~SpecialLB() = default;

void SpecialLB::CurrencyFormat(const QString &value)
{
    if (value == m_currencyFormat)
        return;
    // Cells already filled keep the text they show.
    for (int r = 0; r < ListCount(); ++r)
        for (int c = 0; c < ColumnCount(); ++c)
            Model()->KeepText(r, c);
    m_currencyFormat = value;
}

void SpecialLB::BackgroundColor(const QColor &value)
{
    m_backgroundColor = value;
    viewport()->update();
}

void SpecialLB::HighlightColor(const QColor &value)
{
    m_highlightColor = value;
    viewport()->update();
}

void SpecialLB::TextColor(const QColor &value)
{
    m_textColor = value;
    viewport()->update();
}

void SpecialLB::DateColor(const QColor &value)
{
    m_dateColor = value;
    viewport()->update();
}

void SpecialLB::NumberColor(const QColor &value)
{
    m_numberColor = value;
    viewport()->update();
}

void SpecialLB::NegativeColor(const QColor &value)
{
    m_negativeColor = value;
    viewport()->update();
}

void SpecialLB::CheckBoxTrueColor(const QColor &value)
{
    m_checkBoxTrueColor = value;
    viewport()->update();
}

void SpecialLB::CheckBoxFalseColor(const QColor &value)
{
    m_checkBoxFalseColor = value;
    viewport()->update();
}

void SpecialLB::AlternateColor(const QColor &value)
{
    m_alternateColor = value;
    viewport()->update();
}

qint64 SpecialLB::ColumnTypeCode(qint64 column) const
{
    return column >= 0 && column < colType.size() ? colType.at(column) : ctText;
}

QString SpecialLB::ColumnEditFlag(qint64 column) const
{
    return column >= 0 && column < m_colEdit.size() ? m_colEdit.at(column) : QStringLiteral("n");
}

void SpecialLB::setColumnTypes()
{
    const QStringList entries = fittedEntries(m_columnTypes, ColumnCount(), QString());
    colType.resize(entries.size());
    for (qsizetype c = 0; c < entries.size(); ++c) {
        QString entry = entries.at(c).toLower().trimmed();
        if (entry.isEmpty())
            entry = QStringLiteral("t");
        static const QString letters = QStringLiteral("tdincrbm");
        if (entry.size() == 1) {
            const qsizetype code = letters.indexOf(entry.at(0));
            if (code >= 0)
                colType[c] = code;
        }
    }
}

void SpecialLB::setEditTypes()
{
    QStringList entries = fittedEntries(m_editableColumns, ColumnCount(), QString());
    for (QString &entry : entries) {
        entry = entry.toLower().trimmed();
        if (entry.isEmpty())
            entry = QStringLiteral("n");
    }
    m_colEdit = entries;
}

void SpecialLB::setTrueFalse()
{
    const QStringList entries =
        m_checkBoxTrueFalseText.isEmpty() ? QStringList() : m_checkBoxTrueFalseText.split(QLatin1Char(','));
    m_cbTrueText = entries.size() > 0 ? entries.at(0) : QString();
    m_cbFalseText = entries.size() > 1 ? entries.at(1) : QString();
    m_cbTrueCell = QStringLiteral("  ") + m_cbTrueText;
    m_cbFalseCell = QStringLiteral("  ") + m_cbFalseText;
}

void SpecialLB::setDefaultHeight()
{
    QFont bold = font();
    bold.setBold(true);
    const QFontMetricsF metrics(bold);
    DefaultRowHeight(int(metrics.height() * 1.6));
}

void SpecialLB::ColumnOrient(const QString &codes)
{
    const int columns = ColumnCount();
    QStringList entries = codes.isEmpty() ? QStringList() : codes.split(QLatin1Char(','));
    for (QString &entry : entries) {
        entry = entry.toUpper().trimmed();
        if (entry.isEmpty())
            entry = QStringLiteral("F");
    }
    while (entries.size() < columns)
        entries.append(QStringLiteral("L"));
    entries.resize(columns);

    QFont measure = font();
    const int digitWidth = int(QFontMetricsF(measure).horizontalAdvance(QLatin1Char('8')));
    for (int c = 0; c < columns; ++c) {
        if (ColumnTypeCode(c) == ctDropdown) {
            ColumnAlignment(c, AlignCenter);
            continue;
        }
        const QString &entry = entries.at(c);
        switch (entry.at(0).unicode()) {
        case 'F':
            ColumnAlignment(c, AlignDefault);
            break;
        case 'L':
            ColumnAlignment(c, AlignLeft);
            break;
        case 'C':
            ColumnAlignment(c, AlignCenter);
            break;
        case 'R':
            ColumnAlignment(c, AlignRight);
            break;
        case 'D': {
            const int decimals = int(Val(entry.mid(1)));
            ColumnAlignment(c, AlignDecimal);
            ColumnAlignmentOffset(c, -(decimals * digitWidth) - 7);
            break;
        }
        default:
            break;
        }
    }
}

void SpecialLB::ColumnResize()
{
    const int selected = ListIndex();
    const int columns = ColumnCount();
    std::vector<int> widths(size_t(columns), 0);
    const QStringList entries = fittedEntries(ColumnWidths(), columns, QString());

    // Measured as the cells are drawn: the viewport's font on the viewport. A cell's padding (8)
    // passes the edges its text must keep clear of (2 either side of 4) by more than the advance's
    // fraction that the whole pixels drop.
    QFont plain = viewport()->font();
    QFont bold = plain;
    bold.setBold(true);
    const QFontMetricsF boldMetrics(bold, viewport());
    const QStringList titles = InitialValue().isEmpty() ? QStringList() : InitialValue().split(QLatin1Char('\t'));
    for (int c = 0; c < columns && c < titles.size(); ++c)
        widths[size_t(c)] = std::max(widths[size_t(c)], int(boldMetrics.horizontalAdvance(titles.at(c)) + 8));
    // A title drawn by a heading strip in a font of its own gets what the strip needs.
    const QList<int> titleNeeds = TitleMinimumWidths();
    for (int c = 0; c < columns && c < titleNeeds.size(); ++c)
        widths[size_t(c)] = std::max(widths[size_t(c)], titleNeeds.at(c));
    // A column that may shorten its texts needs no more than its title.
    const std::vector<int> titleWidths = widths;

    const QFontMetricsF metrics(plain, viewport());
    // A cheap upper bound of a Latin-1 text's width (its glyphs' advances plus a margin for
    // kerning); only a text whose bound passes the widest so far is measured exactly.
    // Asked of the font only for the letters the texts hold (a list holds few of the 256).
    std::array<qreal, 256> advances;
    advances.fill(-1.0);
    const auto advance = [&advances, &metrics](char16_t ch) {
        qreal &known = advances[size_t(ch)];
        if (known < 0.0)
            known = metrics.horizontalAdvance(QChar(ch));
        return known;
    };
    // Where every digit is as wide as every other, texts that differ only in their digits
    // (amounts of the same length and sign) are as wide as each other: one of them is measured.
    bool tabularDigits = true;
    for (int ch = '1'; ch <= '9'; ++ch)
        tabularDigits = tabularDigits && advance(char16_t(ch)) == advance(u'0');
    const auto shapeChar = [tabularDigits](char16_t ch) -> char16_t {
        return tabularDigits && ch >= '0' && ch <= '9' ? char16_t('0') : ch;
    };
    const auto sameShape = [&shapeChar](const QString &a, const QString &b) {
        if (a.size() != b.size())
            return false;
        for (qsizetype i = 0; i < a.size(); ++i) {
            if (shapeChar(a.at(i).unicode()) != shapeChar(b.at(i).unicode()))
                return false;
        }
        return true;
    };
    // Money whose text is worked out is fitted from its extreme amounts where that is exact:
    // digits all of one width, and a mask that always shows all its decimals.
    const bool extremesSuffice = tabularDigits && MaskHasFixedDecimals(m_currencyFormat);
    // Row by row, every column at once: the cells of a row lie together in memory.
    struct Fit
    {
        int extra = 8;
        // A decimal-aligned text stands with its separator at the offset from the right edge: it
        // needs its part up to the separator and this room (0: the column is not decimal-aligned).
        int decimalRoom = 0;
        int widest = 0;
        // Texts measured, by the hash of their shape: each is no wider than widest.
        QHash<quint64, QString> measured;
        std::array<std::pair<const QChar *, qsizetype>, 1024> seen{};
        // Money whose text is worked out: the extremes of each sign, by their units.
        bool anyPositive = false;
        bool anyNegative = false;
        qint64 positiveLow = 0;
        qint64 positiveHigh = 0;
        qint64 negativeLow = 0;
        qint64 negativeHigh = 0;
    };
    const auto decimalNeed = [&metrics](const QString &text, int room) {
        const qsizetype point = text.indexOf(QLatin1Char('.'));
        const qreal before =
            point >= 0 ? metrics.horizontalAdvance(text.left(point + 1)) : metrics.horizontalAdvance(text);
        return int(std::ceil(before - 1e-6)) + room;
    };
    std::vector<Fit> fits(static_cast<size_t>(columns));
    for (int c = 0; c < columns; ++c) {
        // Pop-up cells keep their text clear of the arrows, yes/no cells of the picture.
        fits[size_t(c)].extra = ColumnTypeCode(c) == ctDropdown   ? 30
                                : ColumnTypeCode(c) == ctCheckbox ? 8 + RowHeight()
                                                                  : 8;
        if (ColumnAlignment(c) == AlignDecimal)
            fits[size_t(c)].decimalRoom = 4 - ColumnAlignmentOffset(c) + DecimalExtraRoom(metrics);
        fits[size_t(c)].widest = widths[size_t(c)];
    }
    const int rows = ListCount();
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            Fit &fit = fits[size_t(c)];
            const ListBoxModel::CellData *cell = Model()->At(r, c);
            if (cell->textDerived() && extremesSuffice) {
                const qint64 raw = cell->derivedRaw();
                if (raw >= 0) {
                    fit.positiveLow = fit.anyPositive ? std::min(fit.positiveLow, raw) : raw;
                    fit.positiveHigh = fit.anyPositive ? std::max(fit.positiveHigh, raw) : raw;
                    fit.anyPositive = true;
                } else {
                    fit.negativeLow = fit.anyNegative ? std::min(fit.negativeLow, raw) : raw;
                    fit.negativeHigh = fit.anyNegative ? std::max(fit.negativeHigh, raw) : raw;
                    fit.anyNegative = true;
                }
                continue;
            }
            const QString derived = cell->textDerived() ? Model()->Text(r, c) : QString();
            const QString &text = cell->textDerived() ? derived : cell->text();
            // The same shared text as the row above (a date, a repeated name): already seen.
            if (!cell->textDerived()) {
                // A text shared with a cell seen before (a date, a repeated name) is seen: every
                // text looked at here is held by the grid, so its data cannot stand for another.
                const auto slot = size_t((quint64(quintptr(text.constData())) * 0x9E3779B97F4A7C15ULL) >> 54);
                if (fit.seen[slot].first == text.constData() && fit.seen[slot].second == text.size())
                    continue;
                fit.seen[slot] = {text.constData(), text.size()};
            }
            qreal most = 1.0;
            quint64 shape = 14695981039346656037ULL;
            bool latin = true;
            for (const QChar ch : text) {
                // Control characters (a tab) and letters beyond Latin-1 are measured exactly.
                if (ch.unicode() > 0xFF || ch.unicode() < 0x20) {
                    latin = false;
                    break;
                }
                most += advance(ch.unicode());
                shape = (shape ^ shapeChar(ch.unicode())) * 1099511628211ULL;
            }
            if (latin && int(most + std::max(fit.extra, fit.decimalRoom)) <= fit.widest)
                continue;
            if (latin) {
                const auto seen = fit.measured.constFind(shape);
                if (seen != fit.measured.constEnd() && sameShape(*seen, text))
                    continue;
            }
            fit.widest = std::max(fit.widest, int(metrics.horizontalAdvance(text) + fit.extra));
            if (fit.decimalRoom > 0)
                fit.widest = std::max(fit.widest, decimalNeed(text, fit.decimalRoom));
            if (latin)
                fit.measured.insert(shape, text);
        }
    }
    for (int c = 0; c < columns; ++c) {
        Fit &fit = fits[size_t(c)];
        // Within one sign the texts of a mask with fixed decimals differ only in their count of
        // integer digits, which grows with the size of the amount: the smallest and the largest
        // amount of each sign (the smallest may round to the zero text) give the widest text.
        std::vector<qint64> extremes;
        if (fit.anyPositive)
            extremes.insert(extremes.end(), {fit.positiveLow, fit.positiveHigh});
        if (fit.anyNegative)
            extremes.insert(extremes.end(), {fit.negativeLow, fit.negativeHigh});
        for (const qint64 raw : extremes) {
            const QString text = FormatCurrency(Currency::FromRaw(raw), m_currencyFormat);
            fit.widest = std::max(fit.widest, int(metrics.horizontalAdvance(text) + fit.extra));
            if (fit.decimalRoom > 0)
                fit.widest = std::max(fit.widest, decimalNeed(text, fit.decimalRoom));
        }
        widths[size_t(c)] = fit.widest;
    }
    int total = 0;
    for (int c = 0; c < columns; ++c) {
        if (entries.at(c).trimmed() == QLatin1String("0"))
            widths[size_t(c)] = 0;
        total += widths[size_t(c)];
    }
    QString text;
    for (int c = 0; c < columns - 1; ++c) {
        if (widths[size_t(c)] == 0)
            text += QStringLiteral("0,");
        else
            text += QString::number(double(widths[size_t(c)]) / double(total) * 100.0) + QStringLiteral("%,");
    }
    text += QStringLiteral("*");
    // Each column keeps at least the width of its widest text: the shares of a list too narrow
    // for all it holds would cut every text, so such a list scrolls sideways instead. A column that
    // may shorten its texts keeps at least its title.
    QList<int> least(widths.begin(), widths.end());
    for (int c = 0; c < columns; ++c)
        if (ColumnElides(c) && least[c] > 0)
            least[c] = std::min(least[c], std::max(titleWidths[size_t(c)], 1));
    ColumnMinimumWidths(least);
    ColumnWidths(text);
    ListIndex(selected);
    viewport()->update();
}

void SpecialLB::ElidedColumns(const QString &value)
{
    m_elidedColumns = value;
    const QStringList entries = value.split(QLatin1Char(','));
    for (int c = 0; c < entries.size(); ++c)
        ColumnElides(c, TextEquals(entries.at(c).trimmed(), QStringLiteral("y")));
}

void SpecialLB::refitFor(int row, int column)
{
    const QString text = Cell(row, column);
    if (text.isEmpty())
        return;
    const QFontMetricsF metrics(viewport()->font(), viewport());
    const qint64 type = ColumnTypeCode(column);
    const int extra = type == ctDropdown ? 30 : type == ctCheckbox ? 8 + RowHeight() : 8;
    // As ColumnResize measures: the padding of the cell leaves room for the advance's fraction.
    int need = int(metrics.horizontalAdvance(text) + extra);
    if (ColumnAlignment(column) == AlignDecimal) {
        const qsizetype point = text.indexOf(QLatin1Char('.'));
        const int before = TextWidth(metrics, point >= 0 ? text.left(point + 1) : text);
        need = std::max(need, before + 4 - ColumnAlignmentOffset(column) + DecimalExtraRoom(metrics));
    }
    const int widest = ColumnElides(column) ? ColumnPixelWidth(column) : ColumnMinimumWidths().value(column);
    if (need > widest)
        ColumnResize();
}

void SpecialLB::CenterSelectedRow()
{
    const int headingHeight = HasHeader() ? HeaderHeight() : 0;
    const int rowHeight = RowHeight();
    const int visible = rowHeight > 0 ? (height() - headingHeight) / rowHeight : 0;
    const int half = (visible - 1) / 2;
    const int selected = ListIndex();
    if (selected >= 0 && half < ListCount())
        ScrollPosition(std::max(0, selected - half));
}

bool SpecialLB::validCell(qint64 row, qint64 column) const
{
    return row >= 0 && row < ListCount() && column >= 0 && column < ColumnCount();
}

bool SpecialLB::setTextAndTag(qint64 row, qint64 column, const QString &text, const QVariant &tag)
{
    if (!validCell(row, column))
        return false;
    ListBoxModel::CellData *cell = Model()->At(int(row), int(column));
    cell->set(text, tag);
    Model()->CellChanged(int(row), int(column));
    return true;
}

std::optional<QVariant> SpecialLB::tagOf(qint64 row, qint64 column) const
{
    if (!validCell(row, column))
        return std::nullopt;
    return Model()->At(int(row), int(column))->tag();
}

const QString &SpecialLB::cachedDateText(const DateTime &date, const QString &format, DateTexts &texts)
{
    const int small[] = {date.Month(), date.Day(), date.Hour(), date.Minute(), date.Second()};
    quint64 key = quint64(quint32(date.Year()));
    bool fits = date.Year() >= -32768 && date.Year() <= 32767;
    for (const int field : small) {
        fits = fits && field >= 0 && field <= 255;
        key = (key << 8) | quint64(quint8(field));
    }
    if (!fits) {
        texts.hasLast = false;
        texts.last = FormattedDate(date, format);
        return texts.last;
    }
    if (texts.hasLast && texts.lastKey == qint64(key))
        return texts.last;
    auto found = texts.texts.constFind(qint64(key));
    if (found == texts.texts.constEnd()) {
        // Month and day names come from the locale, which may change between fills.
        if (texts.texts.size() >= 50000)
            texts.texts.clear();
        found = texts.texts.insert(qint64(key), FormattedDate(date, format));
    }
    texts.lastKey = qint64(key);
    texts.hasLast = true;
    texts.last = *found;
    return texts.last;
}

bool SpecialLB::CellStringValue(qint64 row, qint64 column, const QString &value)
{
    if (!validCell(row, column))
        return false;
    Model()->At(int(row), int(column))->setString(value);
    Model()->CellChanged(int(row), int(column));
    return true;
}

bool SpecialLB::CellStringValue(qint64 row, qint64 column, QString &&value)
{
    if (!validCell(row, column))
        return false;
    Model()->At(int(row), int(column))->setString(std::move(value));
    Model()->CellChanged(int(row), int(column));
    return true;
}

bool SpecialLB::CellDateValue(qint64 row, qint64 column, const std::optional<DateTime> &value)
{
    if (!value)
        return false;
    if (!validCell(row, column))
        return false;
    // The tag is a copy of its own: later changes to the caller's date do not reach the cell.
    Model()->At(int(row), int(column))->setDate(cachedDateText(*value, m_dateFormat, m_dateTexts), *value);
    Model()->CellChanged(int(row), int(column));
    return true;
}

bool SpecialLB::CellTimeValue(qint64 row, qint64 column, const std::optional<DateTime> &value)
{
    if (!value)
        return false;
    return setTextAndTag(row, column, cachedDateText(*value, m_timeFormat, m_timeTexts), QVariant::fromValue(*value));
}

bool SpecialLB::CellIntegerValue(qint64 row, qint64 column, qint64 value)
{
    // The mask "-#": a whole number without grouping, a leading minus when negative.
    return setTextAndTag(row, column, QString::number(value), QVariant::fromValue(value));
}

bool SpecialLB::CellDoubleValue(qint64 row, qint64 column, double value)
{
    return setTextAndTag(row, column, Format(value, m_doubleFormat), value);
}

bool SpecialLB::CellCurrencyValue(qint64 row, qint64 column, Currency value)
{
    // Half of a register's money cells are zero: its text is made once per format.
    if (value.Raw() == 0) {
        if (m_zeroCurrencyFormat != m_currencyFormat || m_zeroCurrencyText.isNull()) {
            m_zeroCurrencyFormat = m_currencyFormat;
            m_zeroCurrencyText = FormatCurrency(value, m_currencyFormat);
        }
        if (!validCell(row, column))
            return false;
        Model()->At(int(row), int(column))->setCurrency(m_zeroCurrencyText, 0);
        Model()->CellChanged(int(row), int(column));
        return true;
    }
    if (!validCell(row, column))
        return false;
    Model()->At(int(row), int(column))->setDerivedCurrency(value.Raw());
    Model()->CellChanged(int(row), int(column));
    return true;
}

bool SpecialLB::CellCheckBoxValue(qint64 row, qint64 column, bool value)
{
    return setTextAndTag(row, column, value ? m_cbTrueCell : m_cbFalseCell, value);
}

QString SpecialLB::CellStringValue(qint64 row, qint64 column) const
{
    const std::optional<QVariant> tag = tagOf(row, column);
    if (!tag) {
        SystemLog::Write(QStringLiteral("CellStringValue Error"));
        return {};
    }
    return tagAsPlainText(*tag);
}

DateTime SpecialLB::CellDateValue(qint64 row, qint64 column) const
{
    const std::optional<QVariant> tag = tagOf(row, column);
    if (!tag || tag->metaType() != QMetaType::fromType<DateTime>()) {
        SystemLog::Write(QStringLiteral("CellDateValue Error"));
        return DateTime();
    }
    return DateTime::FromTotalSeconds(tag->value<DateTime>().TotalSeconds());
}

DateTime SpecialLB::CellTimeValue(qint64 row, qint64 column) const
{
    const std::optional<QVariant> tag = tagOf(row, column);
    if (!tag || tag->metaType() != QMetaType::fromType<DateTime>()) {
        SystemLog::Write(QStringLiteral("CellTimeValue Error"));
        return DateTime();
    }
    return DateTime::FromTotalSeconds(tag->value<DateTime>().TotalSeconds());
}

qint64 SpecialLB::CellIntegerValue(qint64 row, qint64 column) const
{
    const std::optional<QVariant> tag = tagOf(row, column);
    const std::optional<qint64> value = tag ? tagAsInteger(*tag) : std::nullopt;
    if (!value) {
        SystemLog::Write(QStringLiteral("CellIntegerValue Error"));
        return 0;
    }
    return *value;
}

double SpecialLB::CellDoubleValue(qint64 row, qint64 column) const
{
    const std::optional<QVariant> tag = tagOf(row, column);
    const std::optional<double> value = tag ? tagAsNumber(*tag) : std::nullopt;
    if (!value) {
        SystemLog::Write(QStringLiteral("CellDoubleValue Error"));
        return 0.0;
    }
    return *value;
}

Currency SpecialLB::CellCurrencyValue(qint64 row, qint64 column) const
{
    const std::optional<QVariant> tag = tagOf(row, column);
    const std::optional<Currency> value = tag ? tagAsCurrency(*tag) : std::nullopt;
    if (!value) {
        SystemLog::Write(QStringLiteral("CellCurrencyValue Error"));
        return Currency();
    }
    return *value;
}

bool SpecialLB::CellCheckBoxValue(qint64 row, qint64 column) const
{
    const std::optional<QVariant> tag = tagOf(row, column);
    if (!tag)
        return false;
    return tagAsBoolean(*tag).value_or(false);
}

void SpecialLB::DropDownList(qint64 row, qint64 column, const QStringList &choices)
{
    // Pages give every row the same list; converted once, the rows share one list.
    if (choices != m_lastChoices || m_lastChoiceEntries.size() != choices.size()) {
        m_lastChoices = choices;
        m_lastChoiceEntries.clear();
        m_lastChoiceEntries.reserve(choices.size());
        for (const QString &text : choices)
            m_lastChoiceEntries.append(DropChoice{text, text});
    }
    DropDownList(row, column, m_lastChoiceEntries);
}

void SpecialLB::DropDownList(qint64 row, qint64 column, const QString &choices)
{
    QStringList texts;
    if (!choices.isNull())
        texts = choices.split(QLatin1Char(','));
    DropDownList(row, column, texts);
}

void SpecialLB::DropDownList(qint64 row, qint64 column, const DropChoices &choices)
{
    if (row < 0 || column < 0 || column >= ColumnCount())
        return;
    // The store grows to hold rows 0 to this row, and one column more than the grid has.
    if (row >= m_dropRows) {
        m_dropRows = row + 1;
        m_dropColumns = std::max<qint64>(m_dropColumns, ColumnCount() + 1);
    }
    // A column added to the grid after the store was made widens the store.
    m_dropColumns = std::max(m_dropColumns, column + 1);
    // Rows are given the same list one after another: known at once by its data.
    qint32 number = m_lastChoiceNumber;
    if (number == 0 || m_choiceLists.at(number - 1).constData() != choices.constData() ||
        m_choiceLists.at(number - 1).size() != choices.size()) {
        number = choices.isEmpty() ? 0 : m_choiceNumbers.value(choices.constData(), 0);
        if (number == 0) {
            m_choiceLists.append(choices);
            number = qint32(m_choiceLists.size());
            if (!choices.isEmpty())
                m_choiceNumbers.insert(m_choiceLists.constLast().constData(), number);
        }
        m_lastChoiceNumber = number;
    }
    if (m_dropList.size() <= size_t(column))
        m_dropList.resize(size_t(column) + 1);
    std::vector<qint32> &cells = m_dropList[size_t(column)];
    if (cells.size() <= size_t(row))
        cells.resize(size_t(row) + 1, 0);
    cells[size_t(row)] = number;
}

bool SpecialLB::HasDropDownChoices(qint64 row, qint64 column) const
{
    return row >= 0 && row < m_dropRows && column >= 0 && column < m_dropColumns;
}

DropChoices SpecialLB::DropDownChoiceList(qint64 row, qint64 column) const
{
    if (!HasDropDownChoices(row, column) || size_t(column) >= m_dropList.size())
        return {};
    const std::vector<qint32> &cells = m_dropList[size_t(column)];
    const qint32 number = size_t(row) < cells.size() ? cells[size_t(row)] : 0;
    return number > 0 ? m_choiceLists.at(number - 1) : DropChoices();
}

QString SpecialLB::DropDownChoices(qint64 row, qint64 column) const
{
    QString text;
    const DropChoices choices = DropDownChoiceList(row, column);
    for (qsizetype i = 0; i < choices.size(); ++i) {
        if (i > 0)
            text += QLatin1Char(',');
        text += choices.at(i).text;
    }
    return text;
}

QColor SpecialLB::OpColor(const QColor &color)
{
    return QColor(255 - color.red(), 255 - color.green(), 255 - color.blue());
}

QString SpecialLB::FormattedDate(const DateTime &date, const QString &format)
{
    // Field letters become private-use marks first, so text put in for one field is never
    // read as another field's letters.
    enum : char16_t
    {
        kYear = 0xE001,
        kMonth,
        kDay,
        kWeekday,
        kHour,
        kMinute,
        kSecond,
        kAmPm
    };
    QString text = format.toUpper();
    text.replace(QLatin1String("AP"), QString(QChar(kAmPm)));
    for (QChar &ch : text) {
        switch (ch.unicode()) {
        case 'Y':
            ch = QChar(kYear);
            break;
        case 'M':
            ch = QChar(kMonth);
            break;
        case 'D':
            ch = QChar(kDay);
            break;
        case 'N':
            ch = QChar(kWeekday);
            break;
        case 'H':
            ch = QChar(kHour);
            break;
        case 'T':
            ch = QChar(kMinute);
            break;
        case 'S':
            ch = QChar(kSecond);
            break;
        default:
            break;
        }
    }
    const auto run = [](char16_t mark, int length) { return QString(length, QChar(mark)); };
    // Replaces the first run of mark of the given length; true when there was one.
    const auto fill = [&text, &run](char16_t mark, int length, const QString &value) {
        const qsizetype at = text.indexOf(run(mark, length));
        if (at < 0)
            return false;
        text.replace(at, length, value);
        return true;
    };
    const auto two = [](int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); };

    int hour = date.Hour();
    if (text.contains(QChar(kAmPm))) {
        fill(kAmPm, 1, hour < 12 ? QStringLiteral("am") : QStringLiteral("pm"));
        if (hour > 12)
            hour -= 12;
        else if (hour == 0)
            hour = 12;
    }
    if (!fill(kHour, 2, two(hour)))
        fill(kHour, 1, QString::number(hour));
    fill(kMinute, 2, two(date.Minute()));
    fill(kSecond, 2, two(date.Second()));

    const QString year = QString::number(date.Year());
    if (!fill(kYear, 4, year))
        fill(kYear, 2, year.rightJustified(4, QLatin1Char('0')).mid(2, 2));

    const LocaleNames &names = localeNames();
    // A month out of range has no name, as the locale gives none.
    const bool named = date.Month() >= 1 && date.Month() <= 12;
    if (!fill(kMonth, 4, named ? names.monthLong[size_t(date.Month())] : QString()) &&
        !fill(kMonth, 3, named ? names.monthShort[size_t(date.Month())] : QString()) &&
        !fill(kMonth, 2, two(date.Month())))
        fill(kMonth, 1, QString::number(date.Month()));

    const int day = date.Day();
    QString suffix = QStringLiteral("th");
    if (day < 10 || day > 13) {
        switch (day % 10) {
        case 1:
            suffix = QStringLiteral("st");
            break;
        case 2:
            suffix = QStringLiteral("nd");
            break;
        case 3:
            suffix = QStringLiteral("rd");
            break;
        default:
            break;
        }
    }
    if (!fill(kDay, 3, QString::number(day) + suffix) && !fill(kDay, 2, two(day)))
        fill(kDay, 1, QString::number(day));

    // DayOfWeek counts from Sunday = 1; the locale from Monday = 1.
    const int weekday = date.DayOfWeek() == 1 ? 7 : date.DayOfWeek() - 1;
    if (!fill(kWeekday, 2, names.dayLong[size_t(weekday)]))
        fill(kWeekday, 1, names.dayShort[size_t(weekday)]);

    // Letters that no rule consumed show as the letters they were.
    for (QChar &ch : text) {
        switch (ch.unicode()) {
        case kYear:
            ch = QLatin1Char('Y');
            break;
        case kMonth:
            ch = QLatin1Char('M');
            break;
        case kDay:
            ch = QLatin1Char('D');
            break;
        case kWeekday:
            ch = QLatin1Char('N');
            break;
        case kHour:
            ch = QLatin1Char('H');
            break;
        case kMinute:
            ch = QLatin1Char('T');
            break;
        case kSecond:
            ch = QLatin1Char('S');
            break;
        default:
            break;
        }
    }
    text.replace(QChar(kAmPm), QLatin1String("AP"));
    return text;
}
