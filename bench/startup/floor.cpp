// The floor of the start-up benchmark: the least a Qt Widgets program shows.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QMainWindow w;
    w.setWindowTitle(QStringLiteral("floor"));
    w.resize(305, 420);
    w.show();
    return QApplication::exec();
}
