#include "peer/logmirror.h"

#include "core/clock.h"
#include "peer/peer.h"

LogMirror::LogMirror(Peer &peer, const QString &path, QObject *parent)
    : QObject(parent), m_clock(peer.clock()), m_file(path)
{
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    connect(&peer, &Peer::logAppended, this,
            [this](const QString &text, const QColor &) { write(text); });
}

void LogMirror::write(const QString &text)
{
    QString body = text;
    while (body.endsWith(QLatin1Char('\n')) || body.endsWith(QLatin1Char('\r')))
        body.chop(1);
    // One line per entry whatever the text holds, so the file stays readable by line.
    body.replace(QLatin1String("\r\n"), QLatin1String(" ")).replace(QLatin1Char('\n'), ' ').replace(QLatin1Char('\r'), ' ');
    const QByteArray line =
        m_clock.now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz ")).toUtf8() +
        body.toUtf8() + '\n';
    m_file.write(line);
    m_file.flush();
}
