// A second reference of the start-up benchmark: the bare window with the least text a launcher
// shows, one label and one read-only text box. Against the bare window it gives what text alone
// costs at start (the font database, the first layouts); against the launcher, what the
// launcher's own work costs beyond it.
#include <QApplication>
#include <QLabel>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.resize(1000, 600);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("Kalimor Brumelis")));
    auto* notes = new QTextEdit;
    notes->setReadOnly(true);
    notes->setPlainText(QStringLiteral("Notes de version"));
    layout->addWidget(notes);
    window.show();
    return QApplication::exec();
}
