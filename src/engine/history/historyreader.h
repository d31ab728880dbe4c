#pragma once

#include "history/historyline.h"
#include "history/historystore.h"

#include <QString>
#include <QVariantList>
#include <QVector>

#include <functional>

class QSqlError;

// The reading half of the store, in the user interface's thread on the store's connection,
// which never waits for a lock: what the writer has not written yet is not seen, and a
// file held elsewhere makes a read come back empty with busy() set.
class HistoryReader
{
public:
    explicit HistoryReader(QString connection);

    // Asked before each read: the store is open, and its writer checked the file.
    std::function<bool()> open;
    std::function<bool()> ready;
    // A read failed for a reason that does not pass: the store ends.
    std::function<void(const QString &why)> failed;

    QVector<HistoryConversation> conversations();
    QVector<HistoryLine> lines(const HistoryConversation &c, const QDate &day);
    QVector<HistoryLine> page(const HistoryConversation &c, const QDate &day,
                              HistoryStore::PageWay way, const HistoryLine &edge, int limit);
    QVector<HistoryLine> lastPrivateLines(const QString &address, int n);
    QVector<HistoryLine> search(const QString &words, int limit);
    static QString matchExpression(const QString &words);
    qint64 lineCount();
    // The last read found the file held by another program (or not checked yet).
    bool busy() const { return m_busy; }

private:
    bool isOpen() const;
    bool isReady() const;
    // Starts a read; false with busy() set when it cannot be done now.
    bool canRead();
    // A read error: busy for a while, or the end of the store.
    void readFailed(const QSqlError &error);
    QVector<HistoryLine> readLines(const QString &sql, const QVariantList &values, bool reversed);

    QString m_connection;
    bool m_busy = false;
};
