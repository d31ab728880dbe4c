// The second floor of the start-up benchmark: the same kind of window as the program's main
// window, and nothing behind it. Five menus, a combo box in the menu bar's corner, a tree
// of 20 rows with icons, a text pane and a status bar. Built with FLOOR_NET it also does
// what any LAN messenger must before its window is any use: it binds its UDP port, listens
// on a local socket for a second copy, and opens an SQLite store (the third floor).
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#ifdef FLOOR_NET
#include <QLocalServer>
#include <QNetworkDatagram>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimer>
#include <QUdpSocket>
#endif

namespace {
QIcon disc(const QColor &colour)
{
    QIcon icon;
    for (int side : {16, 32}) {
        QPixmap pm(side, side);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(colour);
        p.setPen(colour.darker(140));
        p.drawEllipse(QRectF(1.5, 1.5, side - 3.0, side - 3.0));
        icon.addPixmap(pm);
    }
    return icon;
}
} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QMainWindow w;
    w.setWindowTitle(QStringLiteral("floor"));

    const char *menus[][3] = {{"&File", "E&xit", nullptr},
                              {"&Users", "&Network scan...", "&Add offline user..."},
                              {"&Tools", "&Options...", nullptr},
                              {"&Conference", "Create &new...", "View &invitations..."},
                              {"&Help", "&About", "&Tip of the day..."}};
    for (const auto &m : menus) {
        QMenu *menu = w.menuBar()->addMenu(QString::fromLatin1(m[0]));
        for (int i = 1; i < 3 && m[i]; ++i)
            menu->addAction(QString::fromLatin1(m[i]));
    }
    const QIcon icons[] = {disc(QColor(46, 178, 64)), disc(QColor(240, 196, 20)),
                           disc(QColor(200, 40, 32)), disc(QColor(50, 140, 215))};
    auto *states = new QComboBox;
    for (const char *s : {"Online", "Busy", "Away", "Offline"})
        states->addItem(icons[0], QString::fromLatin1(s));
    w.menuBar()->setCornerWidget(states, Qt::TopRightCorner);

    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    auto *tree = new QTreeWidget;
    tree->setHeaderLabels({QStringLiteral("Nickname"), QStringLiteral("Address")});
    tree->setRootIsDecorated(false);
    for (int i = 0; i < 20; ++i) {
        auto *row = new QTreeWidgetItem(tree, {QStringLiteral("contact %1").arg(i + 1),
                                               QStringLiteral("10.0.0.%1").arg(i + 2)});
        row->setIcon(0, icons[i % 4]);
    }
    layout->addWidget(tree, 3);
    auto *log = new QPlainTextEdit;
    log->setReadOnly(true);
    log->appendPlainText(QStringLiteral("floor started"));
    layout->addWidget(log, 1);
    w.setCentralWidget(body);
    w.statusBar()->addWidget(new QLabel(QStringLiteral("Status: ONLINE")));

    w.resize(305, 420);
#ifdef FLOOR_NET
    QUdpSocket udp;
    udp.bind(QHostAddress::AnyIPv4, 5549);
    QObject::connect(&udp, &QUdpSocket::readyRead, [&udp] {
        while (udp.hasPendingDatagrams())
            udp.receiveDatagram();
    });
    QLocalServer local;
    local.listen(QStringLiteral("zovi-floor-%1").arg(QCoreApplication::applicationPid()));
#endif
    w.show();
#ifdef FLOOR_NET
    // The store is opened once the window is up, as the program opens its history.
    QTimer::singleShot(0, [] {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
        db.setDatabaseName(QStringLiteral(":memory:"));
        if (db.open())
            QSqlQuery(db).exec(QStringLiteral("CREATE TABLE t (a TEXT)"));
    });
#endif
    return QApplication::exec();
}
