#pragma once

#include <QWidget>

// Stand-in for the page until its own subsystem lands: an empty container with a public Update;
// the counter lets the shell's tests see which page was refreshed.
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
