#pragma once

#include <QWidget>

class QLabel;
class QStackedWidget;
class ccAcMove;
class ccBalSht;
class ccPandL;
class iTunesMenuBar;

// The "Information" page: a tab strip over the three reports. It decides only which report is
// refreshed when.
class ccInfo final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ccInfo)

public:
    explicit ccInfo(QWidget *parent = nullptr);

    // Rebuilds the account-movements report only.
    void Update();
    int UpdateCount() const { return m_updates; }

    QLabel *Label1() const { return m_label1; }
    iTunesMenuBar *mBar() const { return m_mBar; }
    QStackedWidget *ppInfo() const { return m_ppInfo; }
    ccAcMove *AcMove() const { return m_acMove; }
    ccPandL *PandL() const { return m_pandL; }
    ccBalSht *BalSht() const { return m_balSht; }

private:
    void mBar_Open();
    void mBar_ItemSelected(qint64 index, const QString &text);

    QLabel *m_label1 = nullptr;
    iTunesMenuBar *m_mBar = nullptr;
    QStackedWidget *m_ppInfo = nullptr;
    ccAcMove *m_acMove = nullptr;
    ccPandL *m_pandL = nullptr;
    ccBalSht *m_balSht = nullptr;
    int m_updates = 0;
};
