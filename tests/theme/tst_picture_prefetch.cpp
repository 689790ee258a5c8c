// The background decoded ahead: the same picture as a decoding on the spot, stretched as the
// background label would stretch it, and never another file's.
#include <QImage>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTest>

#include "theme/picture_prefetch.h"

namespace {
QString picture(const QTemporaryDir& dir, const char* name, Qt::GlobalColor colour) {
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = dir.filePath(QString::fromLatin1(name));
    return image.save(path) ? path : QString();
}

// Opaque or translucent, with pixels that any other scaling changes.
QString pattern(const QTemporaryDir& dir, const char* name, QImage::Format format) {
    QImage image(97, 67, format);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            image.setPixel(x, y, qRgba(x * 37 % 256, y * 53 % 256, x * y % 256, (x + y) % 256));
        }
    }
    const QString path = dir.filePath(QString::fromLatin1(name));
    return image.save(path) ? path : QString();
}
}  // namespace

class TestPicturePrefetch : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

private Q_SLOTS:
    void the_file_decoded_ahead_is_that_file() {
        const QString red = picture(dir_, "red.png", Qt::red);
        PicturePrefetch prefetch;
        prefetch.start(red, QSize(40, 30));
        QCOMPARE(prefetch.take(red, QSize(40, 30)), QImage(red));
    }

    void stretched_ahead_as_the_label_would_stretch_it_data() {
        QTest::addColumn<int>("format");
        QTest::addColumn<bool>("stretched");
        QTest::newRow("opaque") << int(QImage::Format_RGB32) << true;
        // Its pixmap premultiplies it first: stretched before, its pixels would differ.
        QTest::newRow("translucent, left to the label") << int(QImage::Format_ARGB32) << false;
    }
    void stretched_ahead_as_the_label_would_stretch_it() {
        QFETCH(int, format);
        QFETCH(bool, stretched);
        const QString path = pattern(dir_, "pattern.png", QImage::Format(format));
        const QSize size(60, 80);
        PicturePrefetch prefetch;
        prefetch.start(path, size);
        const QImage ahead = prefetch.take(path, size);
        if (!stretched) {
            QCOMPARE(ahead, QImage(path));
            return;
        }
        const QPixmap decoded = QPixmap::fromImage(QImage(path));
        QCOMPARE(QPixmap::fromImage(ahead).toImage(),
                 decoded.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).toImage());
        // Smaller both ways, as the shipped window's background: another of Qt's scalings.
        prefetch.start(path, QSize(95, 65));
        QCOMPARE(QPixmap::fromImage(prefetch.take(path, QSize(95, 65))).toImage(),
                 decoded.scaled(95, 65, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).toImage());
        QVERIFY(!decoded.isNull());

        // Drawn at another size after all: the picture as it is, for the label to stretch.
        prefetch.start(path, size);
        QCOMPARE(prefetch.take(path, QSize(61, 80)), QImage(path));
    }

    // The theme changed before the window took the picture: the new file is decoded.
    void another_file_is_decoded_on_the_spot() {
        const QString red = picture(dir_, "red.png", Qt::red);
        const QString blue = picture(dir_, "blue.png", Qt::blue);
        PicturePrefetch prefetch;
        prefetch.start(red, QSize(40, 30));
        QCOMPARE(prefetch.take(blue, QSize(40, 30)).pixelColor(0, 0), QColor(Qt::blue));
        // Decoded ahead once only: a later theme reads the file as it is then.
        QCOMPARE(picture(dir_, "red.png", Qt::black), red);
        QCOMPARE(prefetch.take(red, QSize(40, 30)).pixelColor(0, 0), QColor(Qt::black));
    }

    void nothing_started_or_no_picture() {
        PicturePrefetch prefetch;
        prefetch.start(QString(), QSize(40, 30));
        const QString green = picture(dir_, "green.png", Qt::green);
        QCOMPARE(prefetch.take(green, QSize(40, 30)).pixelColor(0, 0), QColor(Qt::green));
        prefetch.start(dir_.filePath(QStringLiteral("none.png")), QSize(40, 30));
        QVERIFY(prefetch.take(dir_.filePath(QStringLiteral("none.png")), QSize(40, 30)).isNull());
    }
};

QTEST_MAIN(TestPicturePrefetch)  // the label's side is a QPixmap, which needs the GUI
#include "tst_picture_prefetch.moc"
