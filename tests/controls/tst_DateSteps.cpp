/*
 * Checks the date steps and the list centring with data-driven tests. Each date row carries a step
 * function, a start and an expected result; the test body applies the step to a copy in place and
 * compares both dates as SQL text. The centring rows give a row count and a selection, and the
 * test builds a list of fixed pixel size so that the expected scroll position can be worked out by
 * hand.
 */
#include "controls/ExtendsLB.h"
#include "controls/qxExtendsDate.h"
#include "platform/widgets/ListBox.h"

#include <QHeaderView>

#include <QtTest>

#include <functional>

// Test data columns keep their values through Qt's meta-type system, so both DateTime and Step are
// declared to it.
Q_DECLARE_METATYPE(DateTime)

using Step = std::function<void(DateTime &)>;
Q_DECLARE_METATYPE(Step)

class tst_DateSteps final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void steps_data();
    void steps();
    void stepsKeepTheTimeOfDay();
    void centerSelectedRow_data();
    void centerSelectedRow();
};

void tst_DateSteps::steps_data()
{
    QTest::addColumn<Step>("step");
    QTest::addColumn<DateTime>("start");
    QTest::addColumn<DateTime>("expected");

    // Each function is wrapped in a Step first, because a data row accepts only values of exactly
    // the column's type.
    const Step month = qxExtendsDate::AddMonth;
    const Step quarter = qxExtendsDate::AddQuarter;
    const Step halfYear = qxExtendsDate::AddHalfYear;
    const Step year = qxExtendsDate::AddYear;
    const Step fourWeeks = [](DateTime &d) {
        for (int i = 0; i < 4; ++i)
            qxExtendsDate::AddWeek(d);
    };
    // Returns a Step rather than the bare lambda, whose own type would not match the column; n is
    // captured by value because the step runs after this function has returned.
    const auto days = [](qint64 n) { return Step([n](DateTime &d) { qxExtendsDate::AddDay(d, n); }); };

    QTest::newRow("month over the year end")
        << month << DateTime(2019, 12, 15, 10, 30) << DateTime(2020, 1, 15, 10, 30);
    QTest::newRow("month 31 Dec") << month << DateTime(2019, 12, 31) << DateTime(2020, 1, 31);
    // 31 Jan plus a month is 31 Feb, and the surplus days run on: 28 days in Feb leave 3 Mar, 29
    // in a leap year leave 2 Mar.
    QTest::newRow("month 31 Jan carries") << month << DateTime(2019, 1, 31) << DateTime(2019, 3, 3);
    QTest::newRow("month 31 Jan leap year") << month << DateTime(2020, 1, 31) << DateTime(2020, 3, 2);
    QTest::newRow("month 31 Mar") << month << DateTime(2019, 3, 31) << DateTime(2019, 5, 1);
    QTest::newRow("month 28th keeps its day") << month << DateTime(2019, 1, 28) << DateTime(2019, 2, 28);
    // The months are added one by one, each from the last result: 31 Jan, 3 Mar, 3 Apr, 3 May. A
    // single jump to 31 Apr would give 1 May.
    QTest::newRow("quarter drifts from the 31st") << quarter << DateTime(2019, 1, 31) << DateTime(2019, 5, 3);
    QTest::newRow("quarter 30 Nov") << quarter << DateTime(2019, 11, 30) << DateTime(2020, 3, 1);
    QTest::newRow("half year over the year end") << halfYear << DateTime(2019, 8, 15) << DateTime(2020, 2, 15);
    QTest::newRow("year from 29 Feb") << year << DateTime(2020, 2, 29) << DateTime(2021, 3, 1);
    QTest::newRow("year into a leap year") << year << DateTime(2019, 2, 28) << DateTime(2020, 2, 28);
    QTest::newRow("four weeks") << fourWeeks << DateTime(2019, 1, 3) << DateTime(2019, 1, 31);
    QTest::newRow("four weeks over Feb of a leap year") << fourWeeks << DateTime(2020, 2, 10) << DateTime(2020, 3, 9);
    QTest::newRow("day back") << days(-1) << DateTime(2019, 3, 1) << DateTime(2019, 2, 28);
    QTest::newRow("day none") << days(0) << DateTime(2019, 3, 1, 7, 8, 9) << DateTime(2019, 3, 1, 7, 8, 9);
    QTest::newRow("day into a leap day") << days(1) << DateTime(2020, 2, 28) << DateTime(2020, 2, 29);
    // 366 days lead through the leap year to 31 Dec 2020, and the other 34 to 3 Feb 2021.
    QTest::newRow("days over the year end") << days(400) << DateTime(2019, 12, 31) << DateTime(2021, 2, 3);
    QTest::newRow("remove time") << Step(qxExtendsDate::RemoveHMS) << DateTime(2019, 3, 5, 14, 7, 9)
                                 << DateTime(2019, 3, 5);
    QTest::newRow("remove time at midnight")
        << Step(qxExtendsDate::RemoveHMS) << DateTime(2019, 3, 5) << DateTime(2019, 3, 5);
}

void tst_DateSteps::steps()
{
    QFETCH(Step, step);
    QFETCH(DateTime, start);
    QFETCH(DateTime, expected);

    DateTime date = start;
    step(date);
    QCOMPARE(date.SQLDateTime(), expected.SQLDateTime());
}

void tst_DateSteps::stepsKeepTheTimeOfDay()
{
    // The 28th exists in every month, so nothing carries: 28 Apr 2019, 28 Apr 2020, then 5 May
    // 2020.
    DateTime date(2019, 1, 28, 23, 59, 58);
    qxExtendsDate::AddQuarter(date);
    qxExtendsDate::AddYear(date);
    qxExtendsDate::AddWeek(date);
    QCOMPARE(date.SQLDateTime(), QStringLiteral("2020-05-05 23:59:58"));
}

void tst_DateSteps::centerSelectedRow_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("selected"); // -1: none
    QTest::addColumn<int>("expected"); // -1: the position before the call stays
    // 300 pixels high, a 20-pixel heading row, 20-pixel rows: 14 visible, half 6.
    QTest::newRow("middle") << 100 << 40 << 34;
    // 3 - 6 is negative, so the position stops at 0.
    QTest::newRow("near the top") << 100 << 3 << 0;
    QTest::newRow("further down") << 100 << 60 << 54;
    QTest::newRow("no selection") << 100 << -1 << -1;
    QTest::newRow("short list") << 6 << 5 << -1;
    QTest::newRow("seven rows") << 7 << 6 << 0;
}

void tst_DateSteps::centerSelectedRow()
{
    QFETCH(int, rows);
    QFETCH(int, selected);
    QFETCH(int, expected);

    ListBox list;
    list.ColumnCount(1);
    list.HasHeader(true);
    list.horizontalHeader()->setFixedHeight(20);
    list.DefaultRowHeight(20);
    list.resize(200, 300);
    list.show();
    list.AddRows(rows);
    list.ListIndex(selected);
    // Long lists start at 10, so a call that does nothing cannot pass for one that scrolls to 0,
    // 34 or 54.
    list.ScrollPosition(rows > 10 ? 10 : 0);
    const int before = list.ScrollPosition();
    // The expected positions hold only with a 20-pixel heading.
    QCOMPARE(list.HeaderHeight(), 20);

    ExtendsLB::CenterSelectedRow(list);
    QCOMPARE(list.ScrollPosition(), expected < 0 ? before : expected);
}

QTEST_MAIN(tst_DateSteps)
#include "tst_DateSteps.moc"
