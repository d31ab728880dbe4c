#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// Runs real copies of the program, each with a settings folder of its own.
class ProgramRunner
{
public:
    ProgramRunner();

    QString program() const;
    QProcessEnvironment environment() const;
    // A fresh folder to pass to --config-dir.
    QString newConfigDir();
    static QString iniPath(const QString &configDir);
    static QString storeFolder(const QString &configDir);

    std::unique_ptr<QProcess> start(const QStringList &args) const;
    // Runs to the end; false when it did not end within timeoutMs.
    bool runToEnd(const QStringList &args, int timeoutMs, int *exitCode, QByteArray *err) const;
    // Waits until the copy using configDir shows its main window with this title.
    static bool waitForMainWindow(const QString &configDir, const QString &title, int timeoutMs);

private:
    QTemporaryDir m_root;
    int m_dirs = 0;
};
