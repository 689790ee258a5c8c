#include "theme/picture_prefetch.h"

#include <QThreadPool>
#include <memory>

void PicturePrefetch::start(const QString& path, QSize size) {
    path_ = path;
    size_ = size;
    if (path.isEmpty()) {
        image_ = std::future<QImage>();
        return;
    }
    // On a thread of Qt's pool: QImage's smooth scale runs on the thread that calls it there,
    // where from any other thread it would start a pool thread for each 64 Ki pixels.
    // Only an opaque picture is stretched here: it is already in the format its pixmap takes,
    // so the pixels are those of the label's own scale. A translucent one is converted to
    // premultiplied alpha for its pixmap first, and scaled before that it would differ.
    auto job = std::make_shared<std::packaged_task<QImage()>>([path, size] {
        const QImage decoded(path);
        return decoded.format() != QImage::Format_RGB32 || size.isEmpty()
                   ? decoded
                   : decoded.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    });
    image_ = job->get_future();
    QThreadPool::globalInstance()->start([job] { (*job)(); });
}

QImage PicturePrefetch::take(const QString& path, QSize size) {
    if (image_.valid()) {
        QImage ahead = image_.get();
        if (path == path_ && size == size_) {
            return ahead;
        }
    }
    return QImage(path);
}
