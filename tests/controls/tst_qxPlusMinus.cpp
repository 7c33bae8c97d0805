/*
 * Tests a small control that shows a plus button, a minus button or both, by comparing rendered
 * pixels and counting its two click signals. The 20 x 20 pictures are checked first by themselves,
 * in their own coordinates; later cases locate those pictures inside the widget by their frame
 * corners. Mouse cases split a click into press and release, because the press picks the button,
 * the held picture moves by one pixel, and the signal waits for the release. Without a ButtonType
 * call the control is a pair, 43 pixels wide.
 */
#include "controls/qxPlusMinus.h"

#include <QImage>
#include <QSignalSpy>
#include <QTest>

namespace {

// Renders with no flags, which leaves out the window background and child widgets. What remains
// transparent is therefore what the control itself did not paint. It works on a widget that has
// not been shown, too.
QImage OwnPixels(QWidget *widget)
{
    QImage image(widget->size(), QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it must be cleared before the alpha checks mean
    // anything.
    image.fill(Qt::transparent);
    widget->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

// Where the top-left corner of a 20 x 20 picture lies: its frame corner is drawn, the pixel
// up-left of it is not.
bool PictureAt(const QImage &image, int x, int y, const QColor &frame)
{
    // Two opposite corners fix position and size together; the transparent neighbour rules out a
    // picture that begins one pixel earlier. x and y must be at least 1 for that neighbour to
    // exist.
    return image.pixelColor(x, y) == frame && image.pixelColor(x + 19, y + 19) == frame &&
           image.pixelColor(x - 1, y - 1).alpha() == 0;
}

const QColor Frame(0x7A7A7A);

} // namespace

class tst_qxPlusMinus final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pictures_data();
    void pictures();
    void pressAndRelease_data();
    void pressAndRelease();
    void pressedLook_data();
    void pressedLook();
    void singleButtonIsNarrow_data();
    void singleButtonIsNarrow();
    void disabledPairIsGrey();
    void unknownTypeDrawsAndReportsNothing();
};

void tst_qxPlusMinus::pictures_data()
{
    QTest::addColumn<bool>("plus");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QColor>("colour");

    // The two signs differ slightly in colour when enabled, and they share one grey when disabled.
    const QColor sign(0x242424);
    const QColor minusSign(0x222222);
    const QColor grey(0xABABAB);
    const QColor white(0xFFFFFF);
    QTest::newRow("plus frame corner") << true << true << QPoint(0, 0) << Frame;
    QTest::newRow("plus frame far corner") << true << true << QPoint(19, 19) << Frame;
    // Ends are tested in pairs with the pixel just past them: the bar covers x 3 to 15 and is gone
    // at 16, the stem covers y 3 to 16 and is gone at 17.
    QTest::newRow("plus bar left end") << true << true << QPoint(3, 10) << sign;
    QTest::newRow("plus bar right end") << true << true << QPoint(15, 10) << sign;
    QTest::newRow("plus beyond bar") << true << true << QPoint(16, 10) << QColor(Qt::transparent);
    QTest::newRow("plus stem top") << true << true << QPoint(9, 3) << sign;
    QTest::newRow("plus stem bottom") << true << true << QPoint(9, 16) << sign;
    QTest::newRow("plus below stem") << true << true << QPoint(9, 17) << QColor(Qt::transparent);
    QTest::newRow("plus inside transparent") << true << true << QPoint(5, 5) << QColor(Qt::transparent);
    QTest::newRow("minus line left end") << false << true << QPoint(4, 10) << minusSign;
    QTest::newRow("minus line right end") << false << true << QPoint(16, 10) << minusSign;
    QTest::newRow("minus before line") << false << true << QPoint(3, 10) << QColor(Qt::transparent);
    QTest::newRow("minus no stem") << false << true << QPoint(9, 5) << QColor(Qt::transparent);
    QTest::newRow("disabled plus frame") << true << false << QPoint(0, 7) << grey;
    QTest::newRow("disabled plus stem") << true << false << QPoint(9, 12) << grey;
    // A disabled picture is filled with white, while an enabled one lets the background through.
    QTest::newRow("disabled plus inside white") << true << false << QPoint(5, 5) << white;
    QTest::newRow("disabled minus line") << false << false << QPoint(10, 10) << grey;
    QTest::newRow("disabled minus inside white") << false << false << QPoint(10, 5) << white;
}

void tst_qxPlusMinus::pictures()
{
    QFETCH(bool, plus);
    QFETCH(bool, enabled);
    QFETCH(QPoint, at);
    QFETCH(QColor, colour);
    const QImage picture =
        qxPlusMinus::MakePicture(plus ? qxPlusMinus::Picture::Plus : qxPlusMinus::Picture::Minus, enabled);
    QCOMPARE(picture.size(), QSize(20, 20));
    const QColor actual = picture.pixelColor(at);
    // A fully transparent pixel has no meaningful colour, so just its alpha is compared.
    if (colour.alpha() == 0)
        QCOMPARE(actual.alpha(), 0);
    else
        QCOMPARE(actual, colour);
}

// The split lies between x 21 and 22. Drag rows expect the signal of the button that was pressed,
// wherever the release happens, even outside the control.
void tst_qxPlusMinus::pressAndRelease_data()
{
    QTest::addColumn<int>("pressX");
    QTest::addColumn<QPoint>("release");
    QTest::addColumn<int>("plus");
    QTest::addColumn<int>("minus");

    QTest::newRow("left edge") << 0 << QPoint(0, 10) << 1 << 0;
    QTest::newRow("x 21 is plus") << 21 << QPoint(21, 10) << 1 << 0;
    QTest::newRow("x 22 is minus") << 22 << QPoint(22, 10) << 0 << 1;
    QTest::newRow("right edge") << 42 << QPoint(42, 10) << 0 << 1;
    QTest::newRow("plus dragged onto minus") << 5 << QPoint(35, 10) << 1 << 0;
    QTest::newRow("minus dragged onto plus") << 30 << QPoint(3, 10) << 0 << 1;
    QTest::newRow("plus released outside") << 10 << QPoint(200, -40) << 1 << 0;
    QTest::newRow("minus released outside") << 40 << QPoint(-100, 90) << 0 << 1;
}

void tst_qxPlusMinus::pressAndRelease()
{
    QFETCH(int, pressX);
    QFETCH(QPoint, release);
    QFETCH(int, plus);
    QFETCH(int, minus);

    QWidget window;
    auto *pair = new qxPlusMinus(&window);
    pair->setGeometry(10, 10, 43, 22);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy plusSpy(pair, &qxPlusMinus::ClickPlus);
    QSignalSpy minusSpy(pair, &qxPlusMinus::ClickMinus);
    QTest::mousePress(pair, Qt::LeftButton, {}, QPoint(pressX, 10));
    QCOMPARE(plusSpy.count() + minusSpy.count(), 0); // nothing before the release
    QTest::mouseRelease(pair, Qt::LeftButton, {}, release);
    QCOMPARE(plusSpy.count(), plus);
    QCOMPARE(minusSpy.count(), minus);
    QCOMPARE(pair->width(), 43); // the pair keeps its layout width

    // A second click reports again.
    QTest::mouseClick(pair, Qt::LeftButton, {}, QPoint(pressX, 10));
    // A total of 2 for the pressed button and 0 for the other shows that the first release, even
    // one outside, left no stale state behind.
    QCOMPARE(plusSpy.count(), 2 * plus);
    QCOMPARE(minusSpy.count(), 2 * minus);
}

// A held picture moves one pixel right and down while its neighbour stays: plus from (1, 1) to (2,
// 2), minus from (22, 1) to (23, 2). The moved minus ends at (42, 21), the last pixel of a 43 x 22
// widget.
void tst_qxPlusMinus::pressedLook_data()
{
    QTest::addColumn<int>("pressX"); // -1: no press
    QTest::addColumn<QPoint>("plusAt");
    QTest::addColumn<QPoint>("minusAt");

    QTest::newRow("idle") << -1 << QPoint(1, 1) << QPoint(22, 1);
    QTest::newRow("plus held") << 5 << QPoint(2, 2) << QPoint(22, 1);
    QTest::newRow("minus held") << 30 << QPoint(1, 1) << QPoint(23, 2);
}

void tst_qxPlusMinus::pressedLook()
{
    QFETCH(int, pressX);
    QFETCH(QPoint, plusAt);
    QFETCH(QPoint, minusAt);

    qxPlusMinus pair;
    pair.resize(43, 22);
    // The button is left down while the image is taken, as the shift lasts only until the release.
    if (pressX >= 0)
        QTest::mousePress(&pair, Qt::LeftButton, {}, QPoint(pressX, 10));
    const QImage image = OwnPixels(&pair);
    QVERIFY(PictureAt(image, plusAt.x(), plusAt.y(), Frame));
    QVERIFY(PictureAt(image, minusAt.x(), minusAt.y(), Frame));
    // The plus stem sits in the picture's column 9, the minus has none.
    QCOMPARE(image.pixelColor(plusAt.x() + 9, plusAt.y() + 5), QColor(0x242424));
    QCOMPARE(image.pixelColor(minusAt.x() + 10, minusAt.y() + 10), QColor(0x222222));
    if (pressX >= 0) {
        QTest::mouseRelease(&pair, Qt::LeftButton, {}, QPoint(pressX, 10));
        // Both pictures must be back at their idle places after the release.
        const QImage after = OwnPixels(&pair);
        QVERIFY(PictureAt(after, 1, 1, Frame));
        QVERIFY(PictureAt(after, 22, 1, Frame));
    }
}

void tst_qxPlusMinus::singleButtonIsNarrow_data()
{
    QTest::addColumn<qint64>("type");
    QTest::addColumn<bool>("plus");
    QTest::newRow("plus alone") << qint64(1) << true;
    QTest::newRow("minus alone") << qint64(2) << false;
}

// A lone button shrinks to 22 pixels although setGeometry asked for 43. Either sign is then drawn
// at (1, 1), and the whole width belongs to that one button.
void tst_qxPlusMinus::singleButtonIsNarrow()
{
    QFETCH(qint64, type);
    QFETCH(bool, plus);

    QWidget window;
    auto *button = new qxPlusMinus(&window);
    button->ButtonType(type);
    button->setGeometry(0, 0, 43, 22);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(button->width(), 22);

    const QImage image = OwnPixels(button);
    QVERIFY(PictureAt(image, 1, 1, Frame));
    // Widget pixel (10, 6) is picture pixel (9, 5), which lies on the stem of a plus and is empty
    // in a minus.
    QCOMPARE(image.pixelColor(10, 6) == QColor(0x242424), plus); // the plus stem

    QSignalSpy plusSpy(button, &qxPlusMinus::ClickPlus);
    QSignalSpy minusSpy(button, &qxPlusMinus::ClickMinus);
    // Both edges and a point between them must act alike; three clicks give three signals of one
    // kind and none of the other.
    for (const int x : {0, 15, 21}) {
        QTest::mousePress(button, Qt::LeftButton, {}, QPoint(x, 5));
        const QImage held = OwnPixels(button);
        QVERIFY(PictureAt(held, 2, 2, Frame));
        QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(x, 5));
    }
    QCOMPARE(plusSpy.count(), plus ? 3 : 0);
    QCOMPARE(minusSpy.count(), plus ? 0 : 3);
}

void tst_qxPlusMinus::disabledPairIsGrey()
{
    qxPlusMinus pair;
    pair.resize(43, 22);
    // Disabling changes the colours but not the positions, so the frame corners are looked up
    // where the enabled pair has them.
    pair.setEnabled(false);
    const QImage image = OwnPixels(&pair);
    const QColor grey(0xABABAB);
    QVERIFY(PictureAt(image, 1, 1, grey));
    QVERIFY(PictureAt(image, 22, 1, grey));
    QCOMPARE(image.pixelColor(1 + 9, 1 + 5), grey);
    QCOMPARE(image.pixelColor(1 + 5, 1 + 5), QColor(0xFFFFFF));
    QCOMPARE(image.pixelColor(22 + 10, 1 + 10), grey);
    QCOMPARE(image.pixelColor(22 + 10, 1 + 5), QColor(0xFFFFFF));

    pair.setEnabled(true);
    // The white filling must vanish again, which shows that the drawing follows the current state
    // in both directions.
    QCOMPARE(OwnPixels(&pair).pixelColor(1 + 5, 1 + 5).alpha(), 0);
}

// Type 3 is neither 1 nor 2 and not the pair. The click at (5, 5) would hit the plus of a pair,
// yet no signal may come and no pixel may be painted.
void tst_qxPlusMinus::unknownTypeDrawsAndReportsNothing()
{
    QWidget window;
    auto *pair = new qxPlusMinus(&window);
    pair->ButtonType(3);
    pair->setGeometry(0, 0, 43, 22);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy plusSpy(pair, &qxPlusMinus::ClickPlus);
    QSignalSpy minusSpy(pair, &qxPlusMinus::ClickMinus);
    QTest::mouseClick(pair, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(plusSpy.count() + minusSpy.count(), 0);
    const QImage image = OwnPixels(pair);
    // The loops take their limits from the image, so the check does not depend on the width this
    // type ends up with.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            QCOMPARE(image.pixelColor(x, y).alpha(), 0);
}

QTEST_MAIN(tst_qxPlusMinus)
#include "tst_qxPlusMinus.moc"
