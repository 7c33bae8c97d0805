/*
 * Fills a new SQLite file with made-up household books: names and IDs come from fixed tables, the
 * rest from one seeded generator. Write runs the schema script, adds accounts and categories, and
 * then dated transactions that refer to both, all in one transaction. Each stage goes on only
 * while ok holds, so the first failure stops the later ones and the file is removed at the end.
 * The random draws share one sequence, so adding or moving a draw changes the rows after it.
 */
#include "bench/BookGenerator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <random>
#include <vector>

namespace BookGenerator {

namespace {

const char *const kAccountTypes[] = {"CHECKING", "SAVINGS", "CCARD",     "CHECKING", "ASSET",
                                     "SAVINGS",  "CCARD",   "LIABILITY", "CHECKING", "ASSET"};

const char *const kAccountNames[] = {"Current Account",  "Easy Saver", "Visa Card",      "Joint Account",
                                     "Premium Bonds",    "ISA",        "Store Card",     "Mortgage",
                                     "Household",        "House",      "Holiday Fund",   "Amex",
                                     "Business Current", "Pension",    "Car Loan",       "Rainy Day",
                                     "Children's Saver", "Mastercard", "Second Current", "Shares"};

const char *const kIncome[] = {"Salary",        "Bonus",        "Interest",       "Dividends",
                               "Child Benefit", "Tax Refund",   "Rental Income",  "Gifts Received",
                               "Cashback",      "Other Income", "Pension Income", "Sales"};

const char *const kExpense[] = {"Groceries",
                                "Eating Out",
                                "Coffee",
                                "Fuel",
                                "Car Insurance",
                                "Car Service",
                                "Parking",
                                "Trains",
                                "Buses",
                                "Taxis",
                                "Council Tax",
                                "Electricity",
                                "Gas",
                                "Water",
                                "Broadband",
                                "Mobile Phone",
                                "TV Licence",
                                "Streaming",
                                "Home Insurance",
                                "Mortgage Interest",
                                "Rent",
                                "Repairs",
                                "Garden",
                                "Furniture",
                                "Clothing",
                                "Shoes",
                                "Hairdresser",
                                "Pharmacy",
                                "Dentist",
                                "Optician",
                                "Gym",
                                "Sport",
                                "Books",
                                "Music",
                                "Games",
                                "Cinema",
                                "Theatre",
                                "Holidays",
                                "Hotels",
                                "Flights",
                                "Gifts Given",
                                "Charity",
                                "School",
                                "Childcare",
                                "Pets",
                                "Vet",
                                "Bank Charges",
                                "Card Interest",
                                "Subscriptions",
                                "Electronics",
                                "Software",
                                "Post",
                                "Stationery",
                                "Cleaning",
                                "DIY",
                                "Alcohol",
                                "Takeaway",
                                "Lunch",
                                "Newspapers",
                                "Other Spending",
                                "Life Insurance",
                                "Savings Plan"};

// Combined with each entry of kTowns: 62 stems by 8 towns give 496 payees.
const char *const kPayeeStems[] = {
    "TESCO STORES", "SAINSBURYS",  "ASDA",          "WAITROSE",     "LIDL",          "ALDI",          "SHELL",
    "BP",           "ESSO",        "AMAZON MKTP",   "AMAZON PRIME", "NETFLIX",       "SPOTIFY",       "COUNCIL TAX",
    "BRITISH GAS",  "EDF ENERGY",  "THAMES WATER",  "BT GROUP",     "VODAFONE",      "EE LIMITED",    "TV LICENCE",
    "AVIVA",        "DIRECT LINE", "HALFORDS",      "KWIK FIT",     "NCP PARKING",   "TRAINLINE",     "UBER",
    "COSTA",        "STARBUCKS",   "PRET A MANGER", "GREGGS",       "NANDOS",        "PIZZA EXPRESS", "JUST EAT",
    "DELIVEROO",    "BOOTS",       "SUPERDRUG",     "JOHN LEWIS",   "MARKS SPENCER", "NEXT",          "PRIMARK",
    "IKEA",         "B&Q",         "WICKES",        "ARGOS",        "CURRYS",        "APPLE.COM",     "STEAM",
    "WATERSTONES",  "ODEON",       "VUE CINEMA",    "EASYJET",      "RYANAIR",       "PREMIER INN",   "OXFAM",
    "PETS AT HOME", "ROYAL MAIL",  "PAYPAL",        "EMPLOYER LTD", "HMRC",          "INTEREST PAID"};

const char *const kTowns[] = {"LONDON", "LEEDS", "BRISTOL", "YORK", "BATH", "OXFORD", "DERBY", ""};

// Runs one or more statements without reading rows. SQLite allocates the message, so it is copied
// into error and then freed; freeing null is harmless, and error may be null when the caller wants
// no text.
bool exec(sqlite3 *db, const QByteArray &sql, QString *error)
{
    char *message = nullptr;
    if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    if (error)
        *error = QString::fromUtf8(message ? message : sqlite3_errmsg(db));
    sqlite3_free(message);
    return false;
}

void fail(QString *error, const QString &message)
{
    if (error)
        *error = message;
}

QByteArray text(const QString &s)
{
    return s.toUtf8();
}

// Money in pence, as a user's statements hold it: round prices repeat, so amounts tie.
qint64 expensePence(std::mt19937 &rng)
{
    static const std::array<qint64, 12> common{199, 250, 500, 999, 1000, 1250, 2000, 2500, 4999, 5000, 9999, 12000};
    std::uniform_int_distribution<int> pick(0, 99);
    const int p = pick(rng);
    // Three draws in ten take a common price. As p runs from 0 to 29, the first six prices have
    // three chances each and the last six two; p = 14 gives index 2, 500 pence.
    if (p < 30)
        return common[p % common.size()];
    std::lognormal_distribution<double> amount(7.0, 1.2); // median about 11.00
    return std::clamp<qint64>(std::llround(amount(rng)), 1, 500000);
}

} // namespace

QString SchemaScript()
{
    // A script found relative to the program's directory wins. The source-tree path is compiled in
    // and returned without a check, so a missing script shows up only when Write opens it.
    const QString beside =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../resources/SQL/PopulateDatabase.sql"));
    if (QFileInfo::exists(beside))
        return QDir::cleanPath(beside);
    return QStringLiteral(OSTREL_SOURCE_DIR "/resources/SQL/PopulateDatabase.sql");
}

bool Write(const QString &path, const Shape &shape, Book *book, QString *error)
{
    // The script is read before the old database is removed, so a missing script leaves an
    // existing book in place.
    QFile script(SchemaScript());
    if (!script.open(QIODevice::ReadOnly)) {
        fail(error, QStringLiteral("the schema script %1 could not be read").arg(script.fileName()));
        return false;
    }
    const QByteArray schema = script.readAll();
    QFile::remove(path);
    // SQLite could take a journal left from an earlier file of this name for the new database's
    // own and roll it back into it.
    QFile::remove(path + QStringLiteral("-journal"));

    sqlite3 *db = nullptr;
    if (sqlite3_open(text(path).constData(), &db) != SQLITE_OK) {
        fail(error, QStringLiteral("%1 could not be created").arg(path));
        sqlite3_close(db);
        return false;
    }
    Book made;
    made.path = path;
    std::mt19937 rng(shape.seed);
    // With journalling off there is no rollback to rely on, which is why a failed run deletes the
    // file. The negative cache size counts KiB, so 65536 is 64 MiB. BEGIN comes last, so that the
    // inserts below share one transaction.
    bool ok = exec(db, "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; PRAGMA cache_size = -65536", error) &&
              exec(db, schema, error) && exec(db, "BEGIN", error);

    // Accounts: every type; the first one takes the household's day-to-day spending.
    struct Account
    {
        QByteArray id;
        QByteArray type;
        bool card;
    };
    std::vector<Account> accounts;
    sqlite3_stmt *insertAccount = nullptr;
    ok = ok && sqlite3_prepare_v2(db,
                                  "INSERT INTO Accounts (AcctID, AcName, AcType, OpBal, LastBalDate, CreditLimit, "
                                  "Notes) VALUES (?, ?, ?, ?, ?, ?, '')",
                                  -1, &insertAccount, nullptr) == SQLITE_OK;
    // IDs are worked out from the index, with no random draw: account 1 is 21-13-37 11234567 and
    // card account 2 is 4929 1074 4022.
    for (int a = 0; ok && a < shape.accounts; ++a) {
        const char *type = kAccountTypes[a % std::size(kAccountTypes)];
        const bool card = qstrcmp(type, "CCARD") == 0;
        const QString id = card ? QStringLiteral("4929 %1 %2").arg(1000 + a * 37).arg(4000 + a * 11)
                                : QStringLiteral("%1-%2-%3 %4")
                                      .arg(20 + a % 70)
                                      .arg(10 + a * 3 % 90)
                                      .arg(30 + a * 7 % 70)
                                      .arg(10000000 + a * 1234567);
        QString name = QString::fromUtf8(kAccountNames[a % std::size(kAccountNames)]);
        if (a >= int(std::size(kAccountNames)))
            name += QStringLiteral(" %1").arg(a / std::size(kAccountNames) + 1);
        const QByteArray idText = text(id);
        const QByteArray nameText = text(name);
        const QByteArray balanceDate = text(shape.today.toString(Qt::ISODate));
        sqlite3_bind_text(insertAccount, 1, idText.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insertAccount, 2, nameText.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insertAccount, 3, type, -1, SQLITE_STATIC);
        sqlite3_bind_double(insertAccount, 4, card ? 0.0 : double(100 * (a + 1)) + 0.25);
        sqlite3_bind_text(insertAccount, 5, balanceDate.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(insertAccount, 6, card ? 5000.0 : 500.0);
        ok = sqlite3_step(insertAccount) == SQLITE_DONE;
        sqlite3_reset(insertAccount);
        accounts.push_back({idText, QByteArray(type), card});
        made.accountIDs << id;
        made.accountNames << name;
    }
    // Finalizing null is a no-op, so this also holds when the prepare was skipped or failed.
    sqlite3_finalize(insertAccount);

    // Categories: a fifth income, the rest expense; keys follow the reserved category 0.
    std::vector<qint64> incomeKeys;
    std::vector<qint64> expenseKeys;
    sqlite3_stmt *insertCategory = nullptr;
    ok = ok && sqlite3_prepare_v2(db, "INSERT INTO PostAcs (mKey, AcName, AcType) VALUES (?, ?, ?)", -1,
                                  &insertCategory, nullptr) == SQLITE_OK;
    // 60 categories give 12 income and 48 expense. Income comes first, so a Shape with a single
    // category has no expense keys, which the transaction loop allows for.
    const int incomeCount = std::max(1, shape.categories / 5);
    for (int c = 0; ok && c < shape.categories; ++c) {
        const bool income = c < incomeCount;
        const int n = income ? c : c - incomeCount;
        QString name = QString::fromUtf8(income ? kIncome[n % std::size(kIncome)] : kExpense[n % std::size(kExpense)]);
        // How many times the table has been used up: the 13th income category has n = 12, round 1
        // and the name Salary 2.
        const int round = income ? n / int(std::size(kIncome)) : n / int(std::size(kExpense));
        if (round > 0)
            name += QStringLiteral(" %1").arg(round + 1);
        const QByteArray nameText = text(name);
        sqlite3_bind_int64(insertCategory, 1, c + 1);
        sqlite3_bind_text(insertCategory, 2, nameText.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insertCategory, 3, income ? "Income" : "Expense", -1, SQLITE_STATIC);
        ok = sqlite3_step(insertCategory) == SQLITE_DONE;
        sqlite3_reset(insertCategory);
        (income ? incomeKeys : expenseKeys).push_back(c + 1);
        made.categoryNames << name;
    }
    sqlite3_finalize(insertCategory);

    // Payees: a few hundred names, some with a town, as statements print them.
    QList<QByteArray> payees;
    for (const char *stem : kPayeeStems)
        for (const char *town : kTowns)
            payees << (*town ? QByteArray(stem) + ' ' + town : QByteArray(stem));

    sqlite3_stmt *insertTrans = nullptr;
    ok = ok && sqlite3_prepare_v2(db,
                                  "INSERT INTO Trans (BankOrCredit, AcctID, FITID, TrnType, DtPosted, RefNum, Payee, "
                                  "TrnAmt, SecAc) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                                  -1, &insertTrans, nullptr) == SQLITE_OK;
    // One counter per account, so imported rows are numbered 1, 2, 3 within their own account;
    // transfer rows take no number.
    std::vector<qint64> nextFitID(accounts.size(), 1);
    // Writes one Trans row from signed pence, negative for money out. Imported rows get a FITID, a
    // bank or card mark and sometimes a reference, which transfers do without. The result says
    // whether SQLite accepted the row, and the loop keeps it in ok.
    const auto insert = [&](int account, const QDateTime &when, const QByteArray &type, const QByteArray &payee,
                            qint64 pence, qint64 category, bool imported) {
        const Account &a = accounts[std::size_t(account)];
        const QByteArray date = when.time() == QTime(0, 0) ? text(when.date().toString(Qt::ISODate))
                                                           : text(when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        const QByteArray fitID = imported ? QByteArray::number(nextFitID[std::size_t(account)]++) : QByteArray();
        // Only amounts divisible by 7 get a reference, so no random draw is used. The remainder
        // keeps the sign: -1400 pence gives 99500, 250600 pence gives 100400.
        const QByteArray refNum = imported && pence % 7 == 0 ? QByteArray::number(100000 + pence % 900) : QByteArray();
        sqlite3_bind_text(insertTrans, 1, imported ? (a.card ? "C" : "B") : "", -1, SQLITE_STATIC);
        // No copy is needed: accounts no longer changes, so each id outlives the statement.
        sqlite3_bind_text(insertTrans, 2, a.id.constData(), -1, SQLITE_STATIC);
        sqlite3_bind_text(insertTrans, 3, fitID.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insertTrans, 4, type.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insertTrans, 5, date.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insertTrans, 6, refNum.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insertTrans, 7, payee.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(insertTrans, 8, double(pence) / 100.0);
        sqlite3_bind_int64(insertTrans, 9, category);
        const bool stepped = sqlite3_step(insertTrans) == SQLITE_DONE;
        sqlite3_reset(insertTrans);
        ++made.transactions;
        return stepped;
    };

    // Which account a row belongs to: the first about 27 %, the rest in falling shares.
    std::vector<double> weights(accounts.size(), 1.0);
    for (std::size_t a = 1; a < weights.size(); ++a)
        weights[a] = 2.0 / double(a + 1);
    // A weight of 0.37 times the sum of the others is 0.37 / 1.37 of the total, about 27 %. With
    // 20 accounts the others add up to about 5.20 and the first gets 1.92. A single account has no
    // others, so 1 is added to keep its weight above zero.
    if (!weights.empty())
        weights[0] = 0.37 * std::accumulate(weights.begin() + 1, weights.end(), 0.0) + (weights.size() == 1);
    std::discrete_distribution<int> whichAccount(weights.begin(), weights.end());
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<int> whichPayee(0, int(payees.size()) - 1);
    // The distributions need a valid range even for an empty list, so they fall back to 0 to 0;
    // the branches below test for empty before they index.
    std::uniform_int_distribution<std::size_t> whichIncome(0, incomeKeys.empty() ? 0 : incomeKeys.size() - 1);
    std::uniform_int_distribution<std::size_t> whichExpense(0, expenseKeys.empty() ? 0 : expenseKeys.size() - 1);

    // Both ends count: ten years up to 2024-06-30 start on 2014-07-01 and hold 3653 days.
    const QDate first = shape.today.addYears(-shape.years).addDays(1);
    const qint64 days = std::max<qint64>(1, first.daysTo(shape.today) + 1);
    made.first = first;
    made.last = shape.today;
    qint64 i = 0;
    // The day follows the share of rows already written: with 100000 rows over 3653 days, the row
    // after 50000 others falls 1826 days after the first day, and the last row 3652 days after it,
    // which is today. Each pass writes a row or clears ok, so the loop ends.
    while (ok && made.transactions < shape.transactions) {
        // Rows come in date order, as imports add them; several share each day. The day follows the
        // rows written (a transfer writes two), so that the last rows fall on today.
        const QDate day =
            first.addDays(std::min(days - 1, made.transactions * days / std::max<qint64>(1, shape.transactions)));
        // Counts passes, not rows, and only feeds the clock times below: pass 100 gives 04:40:40.
        ++i;
        QDateTime when(day, QTime(0, 0));
        // Every third pass takes the day's last second. The formula gives 00:00:00 only at
        // multiples of 120, which are also multiples of 3, so an imported row on this date keeps a
        // time.
        const bool newYearsEve = day.month() == 12 && day.day() == 31;
        // A time of day on some rows; on 31 December on every row, up to a second before midnight.
        if (newYearsEve)
            when.setTime(i % 3 == 0 ? QTime(23, 59, 59) : QTime(int(i % 24), int(i * 7 % 60), int(i * 13 % 60)));
        else if (percent(rng) < 5)
            when.setTime(QTime(int(i % 24), int(i * 7 % 60), int(i * 13 % 60)));

        // One draw chooses the kind of row: 0 to 3 a transfer, 4 to 11 income, 12 and 13 unposted,
        // 14 to 39 POS, 40 to 54 direct debit, the rest debit. A roll whose branch is not possible
        // falls through, so 0 to 3 become income when there is only one account.
        const int roll = percent(rng);
        const int account = whichAccount(rng);
        // A transfer needs two rows; with a single row left it is passed over, so that the total
        // ends exactly on shape.transactions.
        if (roll < 4 && accounts.size() > 1 && made.transactions + 2 <= shape.transactions) {
            // A transfer: two rows in the reserved category, today's Transfers page's way.
            int other = whichAccount(rng);
            if (other == account)
                other = (account + 1) % int(accounts.size());
            const qint64 pence = 1000 * (1 + percent(rng));
            // Transfers ignore the time chosen above, so they are stored as a bare date even on 31
            // December.
            const QDateTime midnight(day, QTime(0, 0));
            // The two rows mirror each other and add up to zero across the accounts; the second is
            // not tried when the first fails.
            ok = insert(account, midnight, "DEBIT", "Transfer to " + accounts[std::size_t(other)].id, -pence, 0,
                        false) &&
                 insert(other, midnight, "CREDIT", "Transfer from " + accounts[std::size_t(account)].id, pence, 0,
                        false);
            continue;
        }
        const QByteArray &payee = payees.at(whichPayee(rng));
        if (roll < 12 && !incomeKeys.empty()) {
            // Rolls below 6 are pay-sized, from 2500.00 to 2599.00; the other income reuses the
            // expense amounts with a plus sign.
            const qint64 pence = roll < 6 ? 250000 + 100 * percent(rng) : expensePence(rng);
            ok = insert(account, when, "CREDIT", payee, pence, incomeKeys[whichIncome(rng)], true);
        } else if (roll < 14) {
            ok = insert(account, when, "DEBIT", payee, -expensePence(rng), 999999999, true); // not posted yet
        } else if (!expenseKeys.empty()) {
            const QByteArray type = roll < 40 ? "POS" : roll < 55 ? "DIRECTDEBIT" : "DEBIT";
            ok = insert(account, when, type, payee, -expensePence(rng), expenseKeys[whichExpense(rng)], true);
        } else {
            // Without expense categories the row is left unposted, so the loop still moves
            // forward.
            ok = insert(account, when, "DEBIT", payee, -expensePence(rng), 999999999, true);
        }
    }
    sqlite3_finalize(insertTrans);
    // exec has set its own message already; a failed prepare or insert has not, and its text must
    // be fetched before the database is closed.
    if (!ok && error && error->isEmpty())
        *error = QString::fromUtf8(sqlite3_errmsg(db));
    ok = ok && exec(db, "COMMIT", error); // no ANALYZE: the application never runs it
    sqlite3_close(db);
    if (!ok) {
        QFile::remove(path);
        return false;
    }
    if (book)
        *book = made;
    return true;
}

} // namespace BookGenerator
