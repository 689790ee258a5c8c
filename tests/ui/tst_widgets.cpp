// The painted widgets and the drag bar.
#include <QImage>
#include <QMouseEvent>
#include <QMovie>
#include <QPixmap>
#include <QTest>

#include "ui/widgets/gradient_widget.h"
#include "ui/widgets/rounded_image_label.h"
#include "ui/widgets/title_bar.h"

namespace {
QImage painted(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

void send_mouse(QWidget* target, QEvent::Type type, QPoint global, Qt::MouseButton button,
                Qt::MouseButtons held) {
    QMouseEvent event(type, QPointF(5, 5), QPointF(global), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}
}  // namespace

class TestWidgets : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rounded_label_paints_its_content_clipped() {
        RoundedImageLabel label(nullptr, 12);
        label.resize(100, 60);
        label.setText(QStringLiteral("never drawn"));
        QImage empty = painted(label);
        QCOMPARE(empty.pixelColor(50, 30).alpha(), 0);

        QPixmap picture(10, 10);
        picture.fill(Qt::green);
        label.setPixmap(picture);
        const QImage filled = painted(label);
        QCOMPARE(filled.pixelColor(50, 30), QColor(Qt::green));  // stretched over the label
        QCOMPARE(filled.pixelColor(99, 59).alpha(), 0);          // outside the rounded corner
        QCOMPARE(filled.pixelColor(0, 0).alpha(), 0);
    }

    void movie_without_a_frame_paints_nothing() {
        RoundedImageLabel label;
        label.resize(40, 40);
        QPixmap picture(10, 10);
        picture.fill(Qt::green);
        label.setPixmap(picture);
        QMovie movie(QStringLiteral("/nonexistent/anim.gif"));
        label.setMovie(&movie);
        QCOMPARE(painted(label).pixelColor(20, 20).alpha(), 0);
    }

    void gradient_fades_in_from_the_top() {
        GradientWidget strip(QStringLiteral("#0a0a0a"));
        strip.resize(30, 40);
        QVERIFY(strip.testAttribute(Qt::WA_TransparentForMouseEvents));
        const QImage image = painted(strip);
        QVERIFY(image.pixelColor(10, 0).alpha() <= 6);
        QVERIFY(image.pixelColor(10, 39).alpha() >= 214);
        QVERIFY(image.pixelColor(10, 39).alpha() <= 220);
        QVERIFY(image.pixelColor(10, 20).alpha() > 90 && image.pixelColor(10, 20).alpha() < 130);
    }

    void drag_moves_the_window_with_the_left_button_alone_data() {
        QTest::addColumn<int>("press");
        QTest::addColumn<int>("held");
        QTest::addColumn<bool>("moves");
        QTest::newRow("left") << int(Qt::LeftButton) << int(Qt::LeftButton) << true;
        QTest::newRow("right") << int(Qt::RightButton) << int(Qt::RightButton) << false;
        QTest::newRow("left and right")
            << int(Qt::LeftButton) << int(Qt::LeftButton | Qt::RightButton) << false;
    }
    void drag_moves_the_window_with_the_left_button_alone() {
        QFETCH(int, press);
        QFETCH(int, held);
        QFETCH(bool, moves);
        QWidget window(nullptr, Qt::FramelessWindowHint);
        window.setGeometry(100, 100, 300, 200);
        auto* bar = new TitleBar(&window);
        bar->setGeometry(0, 0, 300, 40);
        QCOMPARE(bar->dragPos, QPoint(0, 0));
        const auto pressed = Qt::MouseButton(press);
        send_mouse(bar, QEvent::MouseButtonPress, {120, 110}, pressed, pressed);
        send_mouse(bar, QEvent::MouseMove, {150, 130}, Qt::NoButton, Qt::MouseButtons(held));
        send_mouse(bar, QEvent::MouseMove, {160, 135}, Qt::NoButton, Qt::MouseButtons(held));
        QCOMPARE(window.pos(), moves ? QPoint(140, 125) : QPoint(100, 100));
    }
};

QTEST_MAIN(TestWidgets)
#include "tst_widgets.moc"
