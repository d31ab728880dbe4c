/*
 * Steps through a text file one tip per line, starting after the number shown last and returning
 * to the first line at the end. load() comes first; then next() moves on, and caption() and text()
 * describe the current tip or the missing file.
 */
#include "tips/tipreader.h"

#include <QCoreApplication>

namespace {
const QString kCrLf = QStringLiteral("\r\n");
} // namespace

TipReader::TipReader(const QString &path) : m_path(path) {}

bool TipReader::reopen()
{
    // The old stream goes first because it reads through a bare pointer to the file replaced next.
    m_in.reset();
    m_file = std::make_unique<QFile>(m_path);
    if (!m_file->open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    m_in = std::make_unique<QTextStream>(m_file.get());
    // An empty file has no first line to go back to.
    return !m_in->atEnd();
}

QString TipReader::readLine()
{
    return m_in ? m_in->readLine() : QString();
}

void TipReader::load(int lastShown)
{
    m_number = qMax(0, lastShown);
    m_ok = reopen();
    if (!m_ok)
        return;
    QString line;
    // The count is fixed before the first step: a shortened file wraps and goes on.
    const int steps = m_number + 1;
    // With lastShown 3 and three lines, the fourth step finds the end, reopens and reads line one
    // as tip 1.
    for (int i = 0; i < steps; ++i) {
        if (m_in->atEnd()) {
            reopen();
            line = readLine();
            m_number = 0;
        } else {
            line = readLine();
        }
    }
    show(line);
}

void TipReader::next()
{
    if (!m_ok)
        return;
    QString line;
    if (!m_in->atEnd()) {
        line = readLine();
    } else {
        reopen();
        line = readLine();
        m_number = 0;
    }
    show(line);
}

// Callers leave m_number one below the tip, so 0 after a wrap becomes 1.
void TipReader::show(const QString &line)
{
    ++m_number;
    m_tip = line;
    m_tip.replace(QLatin1String("||"), kCrLf);
}

QString TipReader::caption() const
{
    return QCoreApplication::translate("TipReader", "Tip of the Day - Tip #%1").arg(m_number);
}

QString TipReader::text() const
{
    if (!m_ok)
        return kCrLf +
               QCoreApplication::translate("TipReader",
                                           "No tips today: the tips file %1 is missing or "
                                           "empty. ZOVI-Chat works just the same.")
                   .arg(m_path) +
               kCrLf;
    return kCrLf + m_tip + kCrLf;
}
