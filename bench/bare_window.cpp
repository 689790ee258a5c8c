// The reference of the start-up benchmark: a bare Qt Widgets window, built like the launcher
// (same compiler, Release), shown at once.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.resize(1000, 600);
    window.show();
    return QApplication::exec();
}
