#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <future>

// A picture decoded on a thread of its own while the window is being built, so that its
// decoding overlaps the construction of the widgets instead of following it; stretched there
// to the size it is drawn at, so that the window's thread does not scale it.
class PicturePrefetch {
public:
    // Starts decoding the file at `path` and, when it is opaque, stretching it smoothly to
    // `size` as the background label would; an empty path starts nothing.
    void start(const QString& path, QSize size);
    // The picture at `path`: the one made ahead when it is that file and size (once), else
    // decoded now at its own size. A file that does not load gives a null picture.
    QImage take(const QString& path, QSize size);

private:
    QString path_;
    QSize size_;
    std::future<QImage> image_;
};
