/*
 * Sets up custom controls in various states on a host window and writes one PNG for each drawing
 * slot. initTestCase runs first and fixes the folder; each slot then makes a host, places and
 * configures its controls as children of it, and passes it to Save. Save shows the host, grabs it
 * and writes the picture. Only exposure, writing and the size read back are checked, so a change
 * in how a control looks does not fail a test.
 */
#include "controls/InfoBar.h"
#include "controls/SideBarControl.h"
#include "controls/dropButton.h"
#include "controls/iTunesMenuBar.h"
#include "controls/qxPlusMinus.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QStackedWidget>
#include <QTest>

#include <memory>

// Renders every drawn control, set up as the application's layouts set them, to PNG files in
// <build>/gallery, so that a person can look at them.
class tst_ControlsGallery final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void sideBar();
    void infoBar();
    void plusMinus();
    void tabStrips();
    void dropButtons();

private:
    void Save(QWidget &host, const QString &name);
    QString m_folder;
};

namespace {

// A window of the panes' background colour for the controls to stand on.
std::unique_ptr<QWidget> MakeHost(const QSize &size)
{
    auto host = std::make_unique<QWidget>();
    host->resize(size);
    // Without this the host would not be filled with the palette's Window colour set below.
    host->setAutoFillBackground(true);
    // palette() gives a copy to work on, so the changed palette has to be set back on the host.
    QPalette palette = host->palette();
    palette.setColor(QPalette::Window, QColor(0xFFFFEA));
    host->setPalette(palette);
    return host;
}

} // namespace

void tst_ControlsGallery::initTestCase()
{
    m_folder = QStringLiteral(OSTREL_BINARY_DIR "/gallery");
    // mkpath also succeeds when the folder already exists. A failure here makes Qt Test skip the
    // drawing slots.
    QVERIFY(QDir().mkpath(m_folder));
}

void tst_ControlsGallery::Save(QWidget &host, const QString &name)
{
    host.show();
    // A failed check returns from Save only, not from the slot that called it. Slots therefore
    // call Save as their last step.
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    const QImage image = host.grab().toImage();
    const QString path = m_folder + QLatin1Char('/') + name + QStringLiteral(".png");
    QVERIFY(image.save(path, "PNG"));
    // Reading the file back proves that it decodes: an unreadable one gives a null image of size 0
    // x 0, which cannot match.
    const QImage back(path);
    QCOMPARE(back.size(), image.size());
}

void tst_ControlsGallery::sideBar()
{
    auto host = MakeHost(QSize(560, 300));
    // Replaces the host's usual colour with a grey, against which the bar's own 0xFFFFEA
    // background can be told apart.
    QPalette palette = host->palette();
    palette.setColor(QPalette::Window, QColor(0xECECEC));
    host->setPalette(palette);
    auto *bar = new SideBarControl(host.get());
    bar->setGeometry(20, 20, 520, 260);
    bar->TextFont(QStringLiteral("Gill Sans"));
    bar->TextSize(14);
    bar->BackgroundColor(QColor(0xFFFFEA));
    bar->OutlineColor(QColor(0x808080));
    bar->TextHighlightColor(QColor(0x008040));
    bar->TextColor(QColor(0x800040));
    // The panel is tied to the bar only by being its child. Its pages are added in the order of
    // the captions, the same order in which the items are added below.
    auto *panel = new QStackedWidget(bar);
    const QStringList captions = {QStringLiteral("Accounts"),         QStringLiteral("Transactions"),
                                  QStringLiteral("Import Data"),      QStringLiteral("Filters"),
                                  QStringLiteral("Regular Payments"), QStringLiteral("Information")};
    for (const QString &caption : captions)
        panel->addWidget(new QLabel(QStringLiteral("  page: ") + caption));
    // Connected before OpenControl so that a request for items made while opening is not missed.
    // captions is captured by reference, so the handler may run only while this function's list
    // exists.
    connect(bar, &SideBarControl::PopulateItems, bar, [bar, &captions] {
        for (const QString &caption : captions)
            bar->AddItem(caption);
    });
    bar->OpenControl();
    bar->ItemIndex(1);
    Save(*host, QStringLiteral("SideBarControl"));
}

void tst_ControlsGallery::infoBar()
{
    auto host = MakeHost(QSize(1034, 40));
    auto *bar = new InfoBar(host.get());
    // Orientation and Text each hold one comma-separated entry per panel, so both must agree with
    // the three panels asked for.
    bar->Orientation(QStringLiteral("l,c,r"));
    bar->Text(QStringLiteral("Ostrel,Household accounts,Version 0.0.0"));
    bar->NumberPanels(3);
    bar->OpenControl();
    // Changes the last panel after the bar is open, so the picture should show 1.14.0 and not the
    // 0.0.0 given at first.
    bar->SetPanelText(3, QStringLiteral("Version 1.14.0"), 0);
    Save(*host, QStringLiteral("InfoBar"));
}

void tst_ControlsGallery::plusMinus()
{
    auto host = MakeHost(QSize(330, 30));
    // Type 0 is drawn 43 pixels wide and the other types 22. The control is returned so that the
    // caller can press it.
    const auto add = [&host](int x, qint64 type, bool enabled) {
        auto *pair = new qxPlusMinus(host.get());
        pair->ButtonType(type);
        pair->setGeometry(x, 4, type == 0 ? 43 : 22, 22);
        pair->setEnabled(enabled);
        return pair;
    };
    add(4, 0, true);
    // Pressed and never released, so the picture catches the pressed state. In a control 43 wide,
    // x = 5 lies in the left half and x = 30, on the next line, in the right half.
    QTest::mousePress(add(56, 0, true), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mousePress(add(108, 0, true), Qt::LeftButton, {}, QPoint(30, 5));
    add(160, 0, false);
    add(212, 1, true);
    add(244, 2, true);
    add(276, 1, false);
    Save(*host, QStringLiteral("qxPlusMinus"));
}

void tst_ControlsGallery::tabStrips()
{
    struct Layout
    {
        int width;
        QString items;
        bool outlineView;
    };
    // The last entry repeats the second with outlineView on, so the two styles can be compared on
    // the same items.
    const QList<Layout> layouts = {
        {676, QStringLiteral("Accounts,Categories"), false},
        {592, QStringLiteral("Accounts,Categories,Transfers,Search Payee,Unposted Transactions"), false},
        {768, QStringLiteral("Direct Debits,Forecasting"), false},
        {260, QStringLiteral("Account Movements,Profit & Loss,Balance Sheet"), false},
        {300, QStringLiteral("Balance at end of Year,Movement during Year"), false},
        {592, QStringLiteral("Accounts,Categories,Transfers,Search Payee,Unposted Transactions"), true},
    };
    // Each strip takes 40 pixels: six give a height of 260, with tops from 10 to 210. The width
    // leaves 20 on both sides of the widest strip, 768.
    auto host = MakeHost(QSize(808, 20 + 40 * static_cast<int>(layouts.size())));
    int y = 10;
    for (const Layout &layout : layouts) {
        auto *strip = new iTunesMenuBar(host.get());
        strip->setGeometry(20, y, layout.width, 30);
        strip->DisplayItems(layout.items);
        strip->OutlineView(layout.outlineView);
        strip->BottomBar(false);
        strip->BackgroundColor(QColor(0xFFFFEA));
        // Called once the items, style and colour are set, so the strip opens with them in place.
        strip->OpenControl();
        y += 40;
    }
    Save(*host, QStringLiteral("iTunesMenuBar"));
}

void tst_ControlsGallery::dropButtons()
{
    auto host = MakeHost(QSize(520, 110));
    const auto add = [&host](int x, int y, int width, bool rounded, qint64 position, const QString &caption) {
        auto *button = new dropButton(host.get());
        button->setGeometry(x, y, width, 22);
        button->RoundedCorners(rounded);
        button->ChangeCaptionToSelected(true);
        button->CaptionPosition(position);
        button->Caption(caption);
    };
    add(10, 10, 200, true, 0, QStringLiteral("Current Account"));
    add(230, 10, 270, true, 0, QStringLiteral("Profit & Loss"));
    add(10, 44, 200, false, 1, QStringLiteral("Centred"));
    add(230, 44, 237, true, 2, QStringLiteral("Right"));
    // Shows what happens to a caption that does not fit into 200 pixels.
    add(10, 78, 200, true, 1, QStringLiteral("A caption far too wide for a button of its size"));
    Save(*host, QStringLiteral("dropButton"));
}

QTEST_MAIN(tst_ControlsGallery)
#include "tst_ControlsGallery.moc"
