#pragma once

#include <QWidget>

// Stand-in for the page until its own subsystem lands: an empty container with a public Update;
// the counter lets the shell's tests see which page was refreshed.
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
