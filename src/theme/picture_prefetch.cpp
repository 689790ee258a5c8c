#include "theme/picture_prefetch.h"

void PicturePrefetch::start(const QString& path) {
    path_ = path;
    image_ = path.isEmpty() ? std::future<QImage>()
                            : std::async(std::launch::async, [path] { return QImage(path); });
}

QImage PicturePrefetch::take(const QString& path) {
    if (image_.valid()) {
        QImage ahead = image_.get();
        if (path == path_) {
            return ahead;
        }
    }
    return QImage(path);
}
