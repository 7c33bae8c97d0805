#pragma once

#include <QWidget>

// The six pages of the main window. Each is a container with a public Update that rebuilds its
// lists from the database. Until a page's own subsystem lands it is an empty container here;
// the counters let the shell's tests see which page was refreshed.

class ccMainAccounts final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ccMainAccounts)

public:
    explicit ccMainAccounts(QWidget *parent = nullptr);
    void Update();
    // Index 1: the account list's splitter; any other index answers 0 and sets nothing.
    qint64 Splitter(qint64 index) const;
    void Splitter(qint64 index, qint64 position);

    int UpdateCount() const { return m_updates; }

private:
    int m_updates = 0;
    qint64 m_splitter1 = 0;
};

class ccTransactions final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ccTransactions)

public:
    explicit ccTransactions(QWidget *parent = nullptr);
    void Update();
    // Index 1: the transfers pane's border between the destination list and the transfer
    // panel; index 2: its border between the two account lists; others answer 0.
    qint64 Splitter(qint64 index) const;
    void Splitter(qint64 index, qint64 position);

    int UpdateCount() const { return m_updates; }

private:
    int m_updates = 0;
    qint64 m_splitter1 = 0;
    qint64 m_splitter2 = 0;
};

class ccImportData final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ccImportData)

public:
    explicit ccImportData(QWidget *parent = nullptr);
    void Update();
    int UpdateCount() const { return m_updates; }

private:
    int m_updates = 0;
};

class ccFilters final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ccFilters)

public:
    explicit ccFilters(QWidget *parent = nullptr);
    void Update();
    int UpdateCount() const { return m_updates; }

private:
    int m_updates = 0;
};

class ccRegPay final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ccRegPay)

public:
    explicit ccRegPay(QWidget *parent = nullptr);
    void Update();
    int UpdateCount() const { return m_updates; }

private:
    int m_updates = 0;
};

class ccInfo final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ccInfo)

public:
    explicit ccInfo(QWidget *parent = nullptr);
    void Update();
    int UpdateCount() const { return m_updates; }

private:
    int m_updates = 0;
};
