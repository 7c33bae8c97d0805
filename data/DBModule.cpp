#include "data/DBModule.h"

#include "data/DBConstants.h"
#include "data/imDB.h"
#include "data/imDB_SQLITE.h"
#include "data/qxDatabaseExtends.h"
#include "platform/DecimalRounding.h"
#include "platform/Processors.h"

#include <QFileInfo>
#include <QHash>

#include <future>
#include <optional>
#include <utility>

using qxDatabaseExtends::ParamByName;

namespace DBModule {

namespace {

// The statements keep to what SQLite and PostgreSQL both run with the same result.

// The filters in key order; they are matched here (see FilterMatches), once per payee.
const QString kFilters = QStringLiteral("SELECT Filters.Contains, Filters.SecAc FROM Filters ORDER BY Filters.mKey");
const QString kCatKey =
    QStringLiteral("SELECT PostAcs.mKey FROM PostAcs WHERE PostAcs.AcName = :name ORDER BY PostAcs.mKey");
const QString kAccountKey =
    QStringLiteral("SELECT Accounts.mKey FROM Accounts WHERE Accounts.AcName = :name ORDER BY Accounts.mKey");
const QString kCategoryList =
    QStringLiteral("SELECT PostAcs.mKey, PostAcs.AcName FROM PostAcs ORDER BY PostAcs.AcName, PostAcs.mKey");
const QString kAccountList =
    QStringLiteral("SELECT Accounts.mKey, Accounts.AcName FROM Accounts ORDER BY Accounts.AcName, Accounts.mKey");
const QString kCategoryBalance =
    QStringLiteral("SELECT COALESCE(SUM(Trans.TrnAmt), 0) AS \"AcBal\" FROM Trans "
                   "WHERE Trans.SecAc = :k AND Trans.DtPosted >= :start AND Trans.DtPosted < :asat");
// Rounded to 2 decimals after reading, the same on every engine.
const QString kAccountBalance =
    QStringLiteral("SELECT Accounts.OpBal + (SELECT COALESCE(SUM(Trans.TrnAmt), 0) FROM Trans "
                   "WHERE Trans.AcctID = Accounts.AcctID AND Trans.DtPosted < :asat) AS \"AcBal\" "
                   "FROM Accounts WHERE Accounts.mKey = :k");
// kAccountBalance with positional parameters, for connections of their own.
const QByteArray kAccountBalancePositional =
    "SELECT Accounts.OpBal + (SELECT COALESCE(SUM(Trans.TrnAmt), 0) FROM Trans "
    "WHERE Trans.AcctID = Accounts.AcctID AND Trans.DtPosted < ?2) AS \"AcBal\" "
    "FROM Accounts WHERE Accounts.mKey = ?1";
const QString kCreditLimit = QStringLiteral("SELECT Accounts.CreditLimit FROM Accounts WHERE Accounts.mKey = :k");
const QString kTransForAccount = QStringLiteral("SELECT Trans.mKey FROM Trans WHERE Trans.AcctID = :acctid LIMIT 1");
const QString kTransForCategory = QStringLiteral("SELECT Trans.mKey FROM Trans WHERE Trans.SecAc = :k LIMIT 1");
const QString kCategoryExists = QStringLiteral("SELECT PostAcs.mKey FROM PostAcs WHERE PostAcs.mKey = :k");
const QString kAccountExists = QStringLiteral("SELECT Accounts.mKey FROM Accounts WHERE Accounts.mKey = :k");
const QString kTransExists =
    QStringLiteral("SELECT Trans.mKey FROM Trans WHERE Trans.AcctID = :acctid AND Trans.FITID = :fitid LIMIT 1");
const QString kImportExists = QStringLiteral(
    "SELECT ImportTrans.mKey FROM ImportTrans WHERE ImportTrans.AcctID = :acctid AND ImportTrans.FITID = :fitid "
    "LIMIT 1");
const QString kRevenue = QStringLiteral("SELECT COALESCE(SUM(Trans.TrnAmt), 0) AS \"Revenue\" FROM Trans "
                                        "WHERE substr(Trans.DtPosted, 1, 4) = :year AND Trans.TrnAmt > 0");
const QString kExpense = QStringLiteral("SELECT COALESCE(SUM(Trans.TrnAmt), 0) AS \"Expense\" FROM Trans "
                                        "WHERE substr(Trans.DtPosted, 1, 4) = :year AND Trans.TrnAmt < 0");
const QString kProfLoss = QStringLiteral("SELECT COALESCE(SUM(Trans.TrnAmt), 0) AS \"ProfLoss\" FROM Trans "
                                         "WHERE substr(Trans.DtPosted, 1, 4) = :year");
// The three sums of every year in one pass, years ordered as the report lists them.
const QString kProfLossByYear =
    QStringLiteral("SELECT substr(Trans.DtPosted, 1, 4) AS \"Yr\", "
                   "COALESCE(SUM(CASE WHEN Trans.TrnAmt > 0 THEN Trans.TrnAmt END), 0) AS \"Revenue\", "
                   "COALESCE(SUM(CASE WHEN Trans.TrnAmt < 0 THEN Trans.TrnAmt END), 0) AS \"Expense\", "
                   "COALESCE(SUM(Trans.TrnAmt), 0) AS \"ProfLoss\" FROM Trans "
                   "GROUP BY substr(Trans.DtPosted, 1, 4) ORDER BY substr(Trans.DtPosted, 1, 4) NULLS FIRST");

// The rows, or nullptr without a connection or after a rejected query.
RecordSetPtr select(const SQLStatement &statement)
{
    return imDB::db ? imDB::db->SQLSelect(statement) : nullptr;
}

// The first column of the first row, or nullopt when there is none.
std::optional<DatabaseField> firstValue(const SQLStatement &statement)
{
    const RecordSetPtr rs = select(statement);
    if (!rs || rs->AfterLastRow())
        return std::nullopt;
    return rs->IdxField(1);
}

bool anyRow(const SQLStatement &statement)
{
    const RecordSetPtr rs = select(statement);
    return rs && !rs->AfterLastRow();
}

qint64 keyByName(const QString &text, const QString &name)
{
    SQLStatement statement(text);
    ParamByName(statement, QStringLiteral("name"), name);
    const auto value = firstValue(statement);
    return value ? value->IntegerValue() : -1;
}

std::vector<Common::struct_KeyList> keyList(const QString &text)
{
    std::vector<Common::struct_KeyList> list;
    const RecordSetPtr rs = select(SQLStatement(text));
    if (!rs)
        return list;
    for (; !rs->AfterLastRow(); rs->MoveNext()) {
        Common::struct_KeyList entry;
        entry.Key = rs->Field(QStringLiteral("mKey")).IntegerValue();
        entry.Text(rs->Field(QStringLiteral("AcName")).StringValue());
        list.push_back(entry);
    }
    return list;
}

Currency yearSum(const QString &text, const QString &year)
{
    SQLStatement statement(text);
    ParamByName(statement, QStringLiteral("year"), year);
    const auto value = firstValue(statement);
    return value ? value->CurrencyValue() : Currency();
}

// Half away from zero to whole hundredths of a currency unit.
Currency roundToCents(Currency value)
{
    const qint64 step = Currency::kScale / 100;
    const qint64 raw = value.Raw();
    const qint64 half = step / 2;
    const qint64 rounded = raw >= 0 ? (raw + half) / step * step : -((-raw + half) / step * step);
    return Currency::FromRaw(rounded);
}

// A balance summed by the engine, to cents by the one rule every shown amount follows: a REAL sum
// is rounded once as it was written, an exact one (text, integer) to its cents.
Currency balanceCents(const DatabaseField &field)
{
    if (const auto *d = std::get_if<double>(&field.Value()))
        return CentsOf(*d);
    return roundToCents(field.CurrencyValue());
}

} // namespace

void CloseDatabase()
{
    if (!imDB::db)
        return;
    imDB::db->Close();
    imDB::db.reset();
}

qint64 PostAcFromFilters(const QString &payee)
{
    FilterSet filters;
    filters.Load();
    return filters.Category(payee);
}

QString FoldForMatch(const QString &text)
{
    // Upper case first takes the letters that fold to several ("ß" to "SS"), then the simple
    // folding makes one form of each letter; composed first, so that "é" written as "e" and an
    // accent is the same letter.
    return text.normalized(QString::NormalizationForm_C).toUpper().toCaseFolded();
}

namespace {

bool isAscii(QStringView text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

// LIKE over characters that the caller has folded: "%" any run, "_" any one character. The last
// "%" seen is the only point to go back to, which is enough for LIKE (no character classes).
template <typename Text, typename Fold>
bool likeMatches(const Text &text, const std::vector<char32_t> &pattern, Fold fold)
{
    const size_t n = size_t(text.size());
    const size_t m = pattern.size();
    size_t t = 0;
    size_t p = 0;
    size_t starP = m; // none yet
    size_t starT = 0;
    while (t < n) {
        if (p < m && pattern[p] == U'%') {
            starP = p++;
            starT = t;
        } else if (p < m && (pattern[p] == U'_' || pattern[p] == fold(text[t]))) {
            ++t;
            ++p;
        } else if (starP < m) {
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    while (p < m && pattern[p] == U'%')
        ++p;
    return p == m;
}

// Plain ASCII folds to its small letters (upper case, then folded).
char32_t asciiFold(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') ? char32_t(u + 32) : char32_t(u);
}

} // namespace

FilterPattern::FilterPattern(const QString &filterText)
{
    const QList<uint> folded = FoldForMatch(filterText).toUcs4();
    m_pattern.reserve(size_t(folded.size()) + 2);
    m_pattern.push_back(U'%');
    for (const uint c : folded) {
        m_pattern.push_back(char32_t(c));
        m_ascii = m_ascii && c < 0x80;
    }
    m_pattern.push_back(U'%');
}

FilterPattern::Payee::Payee(QStringView text) : m_text(text), m_ascii(isAscii(text))
{
    // A payee in plain ASCII (most are) is folded as it is read, with nothing made.
    if (!m_ascii)
        m_folded = FoldForMatch(text.toString()).toUcs4();
}

bool FilterPattern::Matches(QStringView payee) const
{
    return Matches(Payee(payee));
}

bool FilterPattern::Matches(const Payee &payee) const
{
    // A payee in plain ASCII folds to plain ASCII, so a pattern with any other letter cannot match it.
    if (payee.m_ascii)
        return m_ascii && likeMatches(payee.m_text, m_pattern, asciiFold);
    return likeMatches(payee.m_folded, m_pattern, [](uint c) { return char32_t(c); });
}

bool FilterMatches(const QString &payee, const QString &filterText)
{
    return FilterPattern(filterText).Matches(payee);
}

namespace {

const QString kAsciiSmall = QStringLiteral("abcdefghijklmnopqrstuvwxyz");
const QString kAsciiCapitals = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ");

// The rows that may match: those whose payee LIKE matches the folded pattern with ASCII letters
// compared without case (exactly the fold for a payee in plain ASCII), and every payee with a
// character beyond ASCII, which is folded and matched here. SQLite's LIKE ignores the case of
// ASCII letters and knows no escape; PostgreSQL's is made to do the same.
const QString kCandidatesSQLite =
    QStringLiteral("SELECT Trans.mKey, Trans.Payee FROM Trans WHERE Trans.Payee LIKE :pattern "
                   "OR length(CAST(Trans.Payee AS BLOB)) <> length(Trans.Payee) ORDER BY Trans.mKey");
const QString kCandidatesPostgreSQL =
    QStringLiteral("SELECT Trans.mKey, Trans.Payee FROM Trans WHERE translate(Trans.Payee, '") + kAsciiCapitals +
    QStringLiteral("', '") + kAsciiSmall +
    QStringLiteral("') LIKE :pattern ESCAPE '' "
                   "OR octet_length(Trans.Payee) <> char_length(Trans.Payee) ORDER BY Trans.mKey");

} // namespace

std::optional<std::vector<qint64>> TransMatchingFilter(const QString &filterText)
{
    if (!imDB::db)
        return std::nullopt;
    // The cubeSQL server runs SQLite's dialect.
    const bool postgres = imDB::db->GetTypeName() == QLatin1String("P");
    SQLStatement statement(postgres ? kCandidatesPostgreSQL : kCandidatesSQLite);
    ParamByName(statement, QStringLiteral("pattern"), QLatin1Char('%') + FoldForMatch(filterText) + QLatin1Char('%'));
    const RecordSetPtr rs = imDB::db->SQLSelect(statement);
    if (!rs)
        return std::nullopt;
    const FilterPattern pattern(filterText);
    std::vector<qint64> keys;
    for (; !rs->AfterLastRow(); rs->MoveNext()) {
        const SQLValue &payee = rs->IdxValue(2);
        const auto *text = std::get_if<QString>(&payee);
        if (text != nullptr ? pattern.Matches(*text) : pattern.Matches(DatabaseField(QString(), payee).StringValue()))
            keys.push_back(rs->IdxField(1).IntegerValue());
    }
    return keys;
}

bool FilterSet::Load()
{
    m_filters.clear();
    m_known.clear();
    const RecordSetPtr rs = select(SQLStatement(kFilters));
    if (!rs)
        return false;
    for (; !rs->AfterLastRow(); rs->MoveNext()) {
        // A filter without a text (NULL, not empty) matches nothing.
        if (const DatabaseField text = rs->IdxField(1); !text.IsNull())
            m_filters.push_back({FilterPattern(text.StringValue()), rs->IdxField(2).IntegerValue()});
    }
    return true;
}

qint64 FilterSet::Category(const QString &payee) const
{
    if (m_filters.empty())
        return UnpostedCategoryKey;
    if (const auto known = m_known.constFind(payee); known != m_known.constEnd())
        return known.value();
    qint64 category = UnpostedCategoryKey;
    const FilterPattern::Payee prepared(payee);
    for (const Filter &filter : m_filters) {
        if (filter.pattern.Matches(prepared)) {
            category = filter.category;
            break;
        }
    }
    if (m_known.size() < 100000)
        m_known.insert(payee, category);
    return category;
}

qint64 CatKey(const QString &name)
{
    return keyByName(kCatKey, name);
}

qint64 CatKeyFromDesc(const QString &name)
{
    return keyByName(kCatKey, name);
}

qint64 AccountKey(const QString &name)
{
    return keyByName(kAccountKey, name);
}

std::vector<Common::struct_KeyList> CategoryList()
{
    return keyList(kCategoryList);
}

std::vector<Common::struct_KeyList> AccountList()
{
    return keyList(kAccountList);
}

Currency CategoryBalanceAsAt(qint64 categoryKey, const DateTime &asAt)
{
    const DateTime start(asAt.Year(), 1, 1);
    SQLStatement statement(kCategoryBalance);
    ParamByName(statement, QStringLiteral("k"), categoryKey);
    ParamByName(statement, QStringLiteral("start"), start.SQLDate());
    ParamByName(statement, QStringLiteral("asat"), asAt.SQLDate());
    const auto value = firstValue(statement);
    return value ? value->CurrencyValue() : Currency();
}

Currency AccountBalanceAsAt(qint64 accountKey, const DateTime &asAt)
{
    SQLStatement statement(kAccountBalance);
    ParamByName(statement, QStringLiteral("k"), accountKey);
    ParamByName(statement, QStringLiteral("asat"), asAt.SQLDate());
    const auto value = firstValue(statement);
    return value ? balanceCents(*value) : Currency();
}

namespace {

// Balances being read in the background, and what they are valid for.
struct BalancePrefetch
{
    const imDBInterface *connection = nullptr;
    QString file;
    QString asAt;
    qint64 changes = 0;
    std::future<std::optional<std::pair<std::vector<SQLValue>, std::vector<SQLValue>>>> result; // keys, balances
};

std::optional<BalancePrefetch> &balancePrefetch()
{
    static std::optional<BalancePrefetch> prefetch;
    return prefetch;
}

} // namespace

void PrefetchAccountBalances(const DateTime &asAt, qint64 sharedFromFileBytes)
{
    balancePrefetch().reset(); // an earlier one is finished and dropped
    auto *sqlite = dynamic_cast<imDB_SQLITE *>(imDB::db.get());
    if (sqlite == nullptr || sqlite->InTransaction() || sqlite->dbFile().isEmpty())
        return;
    BalancePrefetch prefetch;
    prefetch.connection = sqlite;
    prefetch.file = sqlite->dbFile();
    prefetch.asAt = asAt.SQLDate();
    prefetch.changes = sqlite->TotalChanges();
    const int connections = QFileInfo(prefetch.file).size() >= sharedFromFileBytes ? 4 : 1;
    // The reading and its helper connections run beside the main thread, which builds the window.
    const int mainProcessor = Processors::Current();
    prefetch.result =
        std::async(std::launch::async, [file = prefetch.file, day = prefetch.asAt, connections, mainProcessor] {
            Processors::KeepThisThreadOff(mainProcessor);
            std::optional<std::pair<std::vector<SQLValue>, std::vector<SQLValue>>> read;
            const auto keys = SQLiteDatabase::FirstColumn(file, "SELECT Accounts.mKey FROM Accounts");
            if (!keys)
                return read;
            std::vector<std::vector<SQLValue>> sets;
            for (const SQLValue &key : *keys)
                sets.push_back({key, day});
            if (auto values = SQLiteDatabase::FirstValuesInParallel(file, kAccountBalancePositional, sets, connections))
                read.emplace(*keys, std::move(*values));
            return read;
        });
    balancePrefetch() = std::move(prefetch);
}

std::vector<Currency> AccountBalancesAsAt(const std::vector<qint64> &accountKeys, const DateTime &asAt,
                                          qint64 sharedFromFileBytes)
{
    if (std::optional<BalancePrefetch> taken = std::exchange(balancePrefetch(), std::nullopt)) {
        auto *sqlite = dynamic_cast<imDB_SQLITE *>(imDB::db.get());
        if (sqlite != nullptr && sqlite == taken->connection && sqlite->dbFile() == taken->file &&
            taken->asAt == asAt.SQLDate() && sqlite->TotalChanges() == taken->changes && !sqlite->InTransaction()) {
            if (const auto read = taken->result.get()) {
                QHash<qint64, Currency> byKey;
                for (size_t i = 0; i < read->first.size() && i < read->second.size(); ++i)
                    byKey.insert(DatabaseField(QString(), read->first[i]).IntegerValue(),
                                 balanceCents(DatabaseField(QString(), read->second[i])));
                std::vector<Currency> balances;
                balances.reserve(accountKeys.size());
                for (const qint64 key : accountKeys) {
                    const auto found = byKey.constFind(key);
                    balances.push_back(found != byKey.constEnd() ? *found : AccountBalanceAsAt(key, asAt));
                }
                return balances;
            }
        }
    }
    // Each balance reads the account's whole history: on SQLite the accounts are shared among a
    // few read-only connections working at once. Changes not committed yet are seen only by the
    // program's own connection, which then answers alone.
    constexpr int kConnections = 4;
    auto *sqlite = dynamic_cast<imDB_SQLITE *>(imDB::db.get());
    if (sqlite != nullptr && accountKeys.size() > 1 && !sqlite->InTransaction() && !sqlite->dbFile().isEmpty() &&
        QFileInfo(sqlite->dbFile()).size() >= sharedFromFileBytes) {
        std::vector<std::vector<SQLValue>> sets;
        sets.reserve(accountKeys.size());
        for (const qint64 key : accountKeys)
            sets.push_back({key, asAt.SQLDate()});
        if (const auto values = SQLiteDatabase::FirstValuesInParallel(sqlite->dbFile(), kAccountBalancePositional, sets,
                                                                      kConnections)) {
            std::vector<Currency> balances;
            balances.reserve(values->size());
            for (const SQLValue &value : *values)
                balances.push_back(balanceCents(DatabaseField(QString(), value)));
            return balances;
        }
    }
    std::vector<Currency> balances;
    balances.reserve(accountKeys.size());
    for (const qint64 key : accountKeys)
        balances.push_back(AccountBalanceAsAt(key, asAt));
    return balances;
}

Currency AccountCreditLimit(qint64 accountKey)
{
    SQLStatement statement(kCreditLimit);
    ParamByName(statement, QStringLiteral("k"), accountKey);
    const auto value = firstValue(statement);
    return value ? value->CurrencyValue() : Currency();
}

bool TransExistForAccount(const QString &acctID)
{
    SQLStatement statement(kTransForAccount);
    ParamByName(statement, QStringLiteral("acctid"), acctID);
    return anyRow(statement);
}

namespace {

std::optional<bool> keyStored(const QString &text, qint64 key)
{
    SQLStatement statement(text);
    ParamByName(statement, QStringLiteral("k"), key);
    const RecordSetPtr rs = select(statement);
    if (!rs)
        return std::nullopt;
    return !rs->AfterLastRow();
}

} // namespace

std::optional<bool> CategoryExists(qint64 categoryKey)
{
    return keyStored(kCategoryExists, categoryKey);
}

std::optional<bool> AccountExists(qint64 accountKey)
{
    return keyStored(kAccountExists, accountKey);
}

bool TransExistForCategory(qint64 categoryKey)
{
    SQLStatement statement(kTransForCategory);
    ParamByName(statement, QStringLiteral("k"), categoryKey);
    return anyRow(statement);
}

bool TransactionExists(const QString &acctID, const QString &fitID)
{
    SQLStatement inTrans(kTransExists);
    ParamByName(inTrans, QStringLiteral("acctid"), acctID);
    ParamByName(inTrans, QStringLiteral("fitid"), fitID);
    if (anyRow(inTrans))
        return true;
    SQLStatement inImport(kImportExists);
    ParamByName(inImport, QStringLiteral("acctid"), acctID);
    ParamByName(inImport, QStringLiteral("fitid"), fitID);
    return anyRow(inImport);
}

namespace {

// The year as the statements compare it with the stored text.
QString yearText(qint64 year)
{
    return QStringLiteral("%1").arg(year, 4, 10, QLatin1Char('0'));
}

} // namespace

std::vector<struct_ProfLoss> ProfitLossByYear()
{
    // Each year's row carries the sums of the stored year text it is read back as, exactly as
    // ProfitLossForYear asks for them: a year read from odd text (or no date) shows that text's sums.
    struct Sums
    {
        Currency revenue;
        Currency expense;
        Currency profLoss;
    };
    std::vector<qint64> years;
    QHash<QString, Sums> byText;
    const RecordSetPtr rs = select(SQLStatement(kProfLossByYear));
    if (!rs)
        return {};
    for (; !rs->AfterLastRow(); rs->MoveNext()) {
        const DatabaseField year = rs->Field(QStringLiteral("Yr"));
        years.push_back(year.IntegerValue());
        if (!year.IsNull())
            byText.insert(year.StringValue(), {rs->Field(QStringLiteral("Revenue")).CurrencyValue(),
                                               rs->Field(QStringLiteral("Expense")).CurrencyValue(),
                                               rs->Field(QStringLiteral("ProfLoss")).CurrencyValue()});
    }
    std::vector<struct_ProfLoss> result;
    result.reserve(years.size());
    for (const qint64 year : years) {
        struct_ProfLoss row;
        row.Year = year;
        const auto it = byText.constFind(yearText(year));
        if (it != byText.constEnd()) {
            row.Revenue = it->revenue;
            row.Expense = it->expense;
            row.ProfLoss = it->profLoss;
        }
        result.push_back(row);
    }
    return result;
}

struct_ProfLoss ProfitLossForYear(qint64 year)
{
    struct_ProfLoss result;
    result.Year = year;
    const QString text = yearText(year);
    result.Revenue = yearSum(kRevenue, text);
    result.Expense = yearSum(kExpense, text);
    result.ProfLoss = yearSum(kProfLoss, text);
    return result;
}

} // namespace DBModule
