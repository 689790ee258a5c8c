#include "theme/picture_prefetch.h"

void PicturePrefetch::start(const QString& path, QSize size) {
    path_ = path;
    size_ = size;
    // Only an opaque picture is stretched here: it is already in the format its pixmap takes,
    // so the pixels are those of the label's own scale. A translucent one is converted to
    // premultiplied alpha for its pixmap first, and scaled before that it would differ.
    image_ = path.isEmpty() ? std::future<QImage>() : std::async(std::launch::async, [path, size] {
        const QImage decoded(path);
        return decoded.format() != QImage::Format_RGB32 || size.isEmpty()
                   ? decoded
                   : decoded.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    });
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
