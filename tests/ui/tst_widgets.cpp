// The painted widgets and the drag bar.
#include <QBuffer>
#include <QImage>
#include <QMouseEvent>
#include <QMovie>
#include <QPainter>
#include <QPainterPath>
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

QImage painted(QWidget& widget, const QRegion& exposed) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), exposed, QWidget::DrawChildren);
    return image;
}

// Pixels that no scaling leaves as they are: any other scaling or stretch shows.
QPixmap noise(QSize size, bool translucent) {
    QImage image(size, translucent ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    quint32 state = 12345;
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            state = state * 1103515245U + 12345U;
            image.setPixel(x, y, translucent ? state : state | 0xff000000U);
        }
    }
    return QPixmap::fromImage(image);
}

// The background as it used to be painted: the whole picture scaled at each paint and drawn
// through the antialiased rounded clip.
QImage scaled_and_clipped(const QPixmap& picture, QSize size, int radius) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(QRect(QPoint(), size)), radius, radius);
    painter.setClipPath(clip);
    painter.drawPixmap(0, 0, picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    return image;
}

// Two frames of 2 x 2 pixels: red, then blue.
QByteArray two_frame_gif() {
    return QByteArray::fromBase64(
        "R0lGODlhAgACAIAAAP8AAAAA/"
        "yH5BAAKAAAALAAAAAACAAIAAAIDBAgUACH5BAAKAAAALAAAAAACAAIAAAIDTJgUADs=");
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

    void rounded_label_looks_as_when_scaled_at_each_paint_data() {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("label");
        QTest::addColumn<int>("radius");
        QTest::addColumn<bool>("translucent");
        QTest::newRow("the shipped window") << QSize(970, 670) << QSize(968, 668) << 12 << false;
        QTest::newRow("stretched, translucent") << QSize(40, 30) << QSize(300, 100) << 12 << true;
        QTest::newRow("shrunk, wide corners") << QSize(300, 200) << QSize(121, 90) << 20 << false;
        QTest::newRow("of the label's size") << QSize(64, 48) << QSize(64, 48) << 12 << true;
        QTest::newRow("radius over half the height")
            << QSize(50, 50) << QSize(41, 29) << 15 << true;
        QTest::newRow("no radius") << QSize(30, 30) << QSize(50, 40) << 0 << false;
    }
    void rounded_label_looks_as_when_scaled_at_each_paint() {
        QFETCH(QSize, picture);
        QFETCH(QSize, label);
        QFETCH(int, radius);
        QFETCH(bool, translucent);
        RoundedImageLabel widget(nullptr, radius);
        widget.resize(label);
        const QPixmap source = noise(picture, translucent);
        widget.setPixmap(source);
        const QImage expected = scaled_and_clipped(source, label, radius);
        QCOMPARE(painted(widget), expected);

        // A repaint of a part: a band across a corner and the middle, and a rectangle within.
        const QRegion exposed = QRegion(0, 0, label.width(), 7) + QRegion(10, 12, 9, 11);
        const QImage part = painted(widget, exposed);
        for (int y = 0; y < label.height(); ++y) {
            for (int x = 0; x < label.width(); ++x) {
                const QRgb want = exposed.contains(QPoint(x, y)) ? expected.pixel(x, y) : 0U;
                QCOMPARE(part.pixel(x, y), want);
            }
        }
    }

    void rounded_label_scales_once_per_picture_and_size() {
        RoundedImageLabel label(nullptr, 12);
        label.resize(968, 668);
        label.setPixmap(noise({970, 670}, false));
        painted(label);
        const QPixmap first = label.stretched();
        QCOMPARE(first.size(), QSize(968, 668));
        painted(label);
        painted(label, QRegion(100, 600, 300, 20));  // a progress tick
        QCOMPARE(label.stretched().cacheKey(), first.cacheKey());

        label.resize(900, 600);
        painted(label);
        QCOMPARE(label.stretched().size(), QSize(900, 600));
        QVERIFY(label.stretched().cacheKey() != first.cacheKey());

        // A picture already of the label's size is drawn as it is, never copied.
        label.setPixmap(noise({900, 600}, false));
        painted(label);
        QCOMPARE(label.stretched().cacheKey(), label.pixmap().cacheKey());

        label.clear();  // nothing to draw: nothing kept
        painted(label);
        QVERIFY(label.stretched().isNull());
    }

    void rounded_label_scales_each_movie_frame_once() {
        QByteArray bytes = two_frame_gif();
        QBuffer file(&bytes);
        QMovie movie(&file);
        RoundedImageLabel label(nullptr, 4);
        label.resize(40, 30);
        label.setMovie(&movie);
        QVERIFY(movie.jumpToFrame(0));
        QCOMPARE(painted(label), scaled_and_clipped(movie.currentPixmap(), label.size(), 4));
        QCOMPARE(painted(label).pixelColor(20, 15), QColor(Qt::red));
        const qint64 red = label.stretched().cacheKey();
        painted(label);
        QCOMPARE(label.stretched().cacheKey(), red);

        QVERIFY(movie.jumpToNextFrame());
        QCOMPARE(painted(label), scaled_and_clipped(movie.currentPixmap(), label.size(), 4));
        QCOMPARE(painted(label).pixelColor(20, 15), QColor(Qt::blue));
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
