/*
 * Runs the built program in child processes and waits for them to end or to show a window. Each
 * child gets the cleaned environment() from start(), which runToEnd() uses too.
 * waitForMainWindow() has no process handle: it finds the running copy through the single-instance
 * channel of its settings folder.
 */
#include "programrunner.h"

#include "core/settingsstore.h"
#include "core/singleinstance.h"
#include "testenv.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QThread>

ProgramRunner::ProgramRunner() = default;

QString ProgramRunner::program() const
{
    return testenv::binDir() + QLatin1String("/zovi-chat");
}

QProcessEnvironment ProgramRunner::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", qEnvironmentVariable("ZOVI_TEST_PLATFORM", "offscreen"));
    // The copies speak English, whatever the tester's language: their lines are compared.
    env.insert("LC_ALL", "C");
    env.remove("LANGUAGE");
    // A bind address, settings folder or log file set in the tester's shell must not reach the
    // copies.
    env.remove("ZOVI_BIND_ADDRESS");
    env.remove("ZOVI_CONFIG_DIR");
    env.remove("ZOVI_LOG_FILE");
    return env;
}

QString ProgramRunner::newConfigDir()
{
    const QString d = m_root.filePath(QStringLiteral("cfg%1").arg(++m_dirs));
    QDir().mkpath(d);
    return d;
}

QString ProgramRunner::iniPath(const QString &configDir)
{
    return zovi::settingsFilePath(configDir);
}

QString ProgramRunner::storeFolder(const QString &configDir)
{
    return QFileInfo(iniPath(configDir)).absolutePath();
}

std::unique_ptr<QProcess> ProgramRunner::start(const QStringList &args) const
{
    auto p = std::make_unique<QProcess>();
    p->setProcessEnvironment(environment());
    p->setProcessChannelMode(QProcess::SeparateChannels);
    p->start(program(), args);
    p->waitForStarted(5000);
    return p;
}

bool ProgramRunner::runToEnd(const QStringList &args, int timeoutMs, int *exitCode,
                             QByteArray *err) const
{
    auto p = start(args);
    // Also false when the program could not be started. After kill() the second wait lets the
    // process end before its QProcess is destroyed.
    if (!p->waitForFinished(timeoutMs)) {
        p->kill();
        p->waitForFinished(2000);
        return false;
    }
    // A crash has no exit code of its own and is given as -1.
    if (exitCode)
        *exitCode = p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -1;
    if (err)
        *err = p->readAllStandardError();
    return true;
}

bool ProgramRunner::waitForMainWindow(const QString &configDir, const QString &title,
                                      int timeoutMs)
{
    SingleInstance probe(storeFolder(configDir));
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        // Each question may take up to 500 ms and is repeated after a short pause, since the copy
        // may not listen yet or may not have its window up.
        if (probe.askToRaise(title, 500) == SingleInstance::Answer::Raised)
            return true;
        QThread::msleep(50);
    }
    return false;
}
