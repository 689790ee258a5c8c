#pragma once

#include <QImage>
#include <QString>
#include <future>

// A picture decoded on a thread of its own while the window is being built, so that its
// decoding overlaps the construction of the widgets instead of following it.
class PicturePrefetch {
public:
    // Starts decoding the file at `path`; an empty path starts nothing.
    void start(const QString& path);
    // The picture at `path`: the one decoded ahead when it is that file (once), else decoded
    // now. A file that does not load gives a null picture.
    QImage take(const QString& path);

private:
    QString path_;
    std::future<QImage> image_;
};
