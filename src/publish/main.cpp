#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

#include "publish/publish_command.h"

int main(int argc, char** argv) {
    const QCoreApplication application(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    return run_publish_command(QCoreApplication::arguments().mid(1), out, err);
}
