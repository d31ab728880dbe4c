// The floor of the hosts benchmark: a bare Qt program that only exchanges the datagrams a
// starting copy exchanges. It asks every stored contact and the subnet's broadcast address
// (the broadcast once more 2 s later), answers every ask, and logs each host the first
// time it hears from it, in the program's log format.
//
//   floorpeer --bind IP --store INI --log FILE NICK
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QHostInfo>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QSet>
#include <QTimer>
#include <QUdpSocket>

namespace {
constexpr quint16 kPort = 5549;

QStringList storedAddresses(const QString &path)
{
    QStringList out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return out;
    while (!f.atEnd()) {
        const QByteArray line = f.readLine().trimmed();
        if (!line.startsWith("IP") || !line.contains('='))
            continue;
        const QString ip = QString::fromLatin1(line.mid(line.indexOf('=') + 1));
        // The row after the last one marks the end; it is never asked.
        if (ip != QLatin1String("255.255.255.255"))
            out << ip;
    }
    return out;
}

QHostAddress broadcastOf(const QHostAddress &own)
{
    for (const QNetworkInterface &nic : QNetworkInterface::allInterfaces())
        for (const QNetworkAddressEntry &e : nic.addressEntries())
            if (e.ip() == own)
                return e.broadcast();
    return {};
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QString bindIp, store, logPath, nick;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--bind") && i + 1 < args.size())
            bindIp = args[++i];
        else if (args[i] == QLatin1String("--store") && i + 1 < args.size())
            store = args[++i];
        else if (args[i] == QLatin1String("--log") && i + 1 < args.size())
            logPath = args[++i];
        else
            nick = args[i];
    }
    QFile log(logPath);
    if (bindIp.isEmpty() || nick.isEmpty() || !log.open(QIODevice::WriteOnly | QIODevice::Append))
        return 2;

    const QHostAddress own(bindIp);
    QUdpSocket socket;
    if (!socket.bind(own, kPort))
        return 1;
    // As the program does: a bound address hears no broadcast, a second socket does.
    QUdpSocket heard;
    const QHostAddress subnet = broadcastOf(own);
    if (!subnet.isNull())
        heard.bind(subnet, kPort, QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint);

    const QString host = QHostInfo::localHostName();
    auto message = [&](const char *word) {
        return (QLatin1String(word) + QLatin1Char(' ') + bindIp + QLatin1Char(' ') + host +
                QLatin1Char(' ') + nick)
            .toLatin1();
    };
    const QByteArray ask = message("?ONLINE");
    const QByteArray answer = message("!ONLINE");
    QSet<QString> seen;

    auto take = [&](QUdpSocket &s) {
        while (s.hasPendingDatagrams()) {
            const QNetworkDatagram d = s.receiveDatagram();
            const QString from = d.senderAddress().toString();
            if (from == bindIp)
                continue;
            const QList<QByteArray> f = d.data().split(' ');
            if (f.size() < 4)
                continue;
            if (f[0] == "?ONLINE")
                socket.writeDatagram(answer, d.senderAddress(), kPort);
            else if (f[0] != "!ONLINE")
                continue;
            if (seen.contains(from))
                continue;
            seen.insert(from);
            const QByteArray now = QDateTime::currentDateTime()
                                       .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))
                                       .toUtf8();
            log.write(now + " --- " + now + " - " + f[3].trimmed() + " went online ---\n");
            log.flush();
        }
    };
    QObject::connect(&socket, &QUdpSocket::readyRead, [&] { take(socket); });
    QObject::connect(&heard, &QUdpSocket::readyRead, [&] { take(heard); });

    for (const QString &ip : storedAddresses(store))
        socket.writeDatagram(ask, QHostAddress(ip), kPort);
    auto askSubnet = [&] {
        if (!subnet.isNull())
            socket.writeDatagram(ask, subnet, kPort);
    };
    askSubnet();
    QTimer::singleShot(2000, askSubnet);
    return QCoreApplication::exec();
}
