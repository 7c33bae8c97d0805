#pragma once

#include <QWidget>

// Stand-in for the page until its own subsystem lands: an empty container with a public Update;
// the counter lets the shell's tests see which page was refreshed.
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
