// The background decoded ahead: the same picture as a decoding on the spot, and never another
// file's.
#include <QImage>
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
}  // namespace

class TestPicturePrefetch : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

private Q_SLOTS:
    void the_file_decoded_ahead_is_that_file() {
        const QString red = picture(dir_, "red.png", Qt::red);
        PicturePrefetch prefetch;
        prefetch.start(red);
        QCOMPARE(prefetch.take(red), QImage(red));
    }

    // The theme changed before the window took the picture: the new file is decoded.
    void another_file_is_decoded_on_the_spot() {
        const QString red = picture(dir_, "red.png", Qt::red);
        const QString blue = picture(dir_, "blue.png", Qt::blue);
        PicturePrefetch prefetch;
        prefetch.start(red);
        QCOMPARE(prefetch.take(blue).pixelColor(0, 0), QColor(Qt::blue));
        // Decoded ahead once only: a later theme reads the file as it is then.
        QCOMPARE(picture(dir_, "red.png", Qt::black), red);
        QCOMPARE(prefetch.take(red).pixelColor(0, 0), QColor(Qt::black));
    }

    void nothing_started_or_no_picture() {
        PicturePrefetch prefetch;
        prefetch.start(QString());
        const QString green = picture(dir_, "green.png", Qt::green);
        QCOMPARE(prefetch.take(green).pixelColor(0, 0), QColor(Qt::green));
        prefetch.start(dir_.filePath(QStringLiteral("none.png")));
        QVERIFY(prefetch.take(dir_.filePath(QStringLiteral("none.png"))).isNull());
    }
};

QTEST_GUILESS_MAIN(TestPicturePrefetch)
#include "tst_picture_prefetch.moc"
