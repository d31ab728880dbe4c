#include "peer/logmirror.h"

#include "core/clock.h"
#include "core/limits.h"
#include "peer/peer.h"

#include <QFileInfo>

namespace {
constexpr QIODevice::OpenMode kAppend = QIODevice::WriteOnly | QIODevice::Append;

// C0, DEL and C1 as \xHH; the backslash doubled so that no text reads as an escape.
QString escaped(const QString &text)
{
    static const char digits[] = "0123456789abcdef";
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\\') {
            out += QLatin1String("\\\\");
        } else if (u < 0x20 || (u >= 0x7f && u <= 0x9f)) {
            const char code[] = {'\\', 'x', digits[u >> 4], digits[u & 0xf]};
            out += QLatin1String(code, 4);
        } else {
            out += c;
        }
    }
    return out;
}
} // namespace

LogMirror::LogMirror(Peer &peer, const QString &path, qint64 rotateSize, QObject *parent)
    : QObject(parent), m_clock(peer.clock()), m_file(path), m_rotateSize(rotateSize)
{
    if (!m_file.open(kAppend))
        return;
    m_size = m_file.size();
    const QFileInfo info(path);
    m_rotates = info.isFile() && !info.isSymLink();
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
        escaped(zovi::shownLine(body)).toUtf8() + '\n';
    if (m_rotates && m_size > 0 && m_size + line.size() > m_rotateSize)
        rotate();
    if (!m_file.isOpen())
        return;
    m_file.write(line);
    m_file.flush();
    m_size += line.size();
}

void LogMirror::rotate()
{
    const QString path = m_file.fileName();
    const QString old = path + QLatin1String(".1");
    m_file.close();
    QFile::remove(old);
    // Without room for the old file the size bound still holds: it starts again empty.
    const bool moved = QFile::rename(path, old);
    if (m_file.open(moved ? kAppend : QIODevice::WriteOnly | QIODevice::Truncate))
        m_size = m_file.size();
}
