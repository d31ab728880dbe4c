#pragma once

#include <QFile>
#include <QString>
#include <QTextStream>

#include <memory>

// The tips, one per line, read on from where the last run stopped and
// round again after the last one. "||" in a line is a line break.
class TipReader
{
public:
    explicit TipReader(const QString &path);

    // The load: skips to the tip after the one last shown (lastShown) and reads it.
    void load(int lastShown);
    // The tip after the one shown, the first after the last.
    void next();

    // The number of the tip shown, from 1.
    int tipNumber() const { return m_number; }
    QString caption() const;
    // CR LF, the tip, CR LF; a friendly text when the file cannot give one.
    QString text() const;
    bool hasTips() const { return m_ok; }

private:
    bool reopen();
    QString readLine();
    void show(const QString &line);

    QString m_path;
    std::unique_ptr<QFile> m_file;
    std::unique_ptr<QTextStream> m_in;
    QString m_tip;
    int m_number = 0;
    bool m_ok = false;
};
