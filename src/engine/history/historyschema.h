#pragma once

#include "history/historyline.h"

#include <QString>

class QSqlDatabase;
class QSqlError;
class QSqlQuery;

// The history file's tables: the version this build writes, how an older file is brought
// up to it, whose file it is, and how a row of "lines" reads.
namespace historyschema {
inline constexpr int kVersion = 2;

// The columns of "lines" in the order lineFrom() reads them.
extern const QString kLineColumns;
HistoryLine lineFrom(const QSqlQuery &q);
// The local day of a time, as the "day" column holds it.
QString dayOf(qint64 atMs);

// Failures that pass: a lock held elsewhere, a full disk, a file that cannot be written
// for now. Anything else (a damaged file above all) ends the store.
bool passing(const QSqlError &e);

// The file's user_version; -1 when it cannot be read.
int version(const QSqlDatabase &db);

// Why a file is not to be used: what completes "PATH cannot be ..." and why; an empty
// what when the file is this program's (or empty) and no newer than this build.
struct Refusal
{
    QString what;
    QString why;
    bool passes = false; // the read failed for a reason that may pass
};
// A foreign or newer file is left exactly as it is: nothing is written to find out.
Refusal checkOwn(const QSqlDatabase &db);

// Brings the file up to kVersion in one transaction; false with *error set.
bool migrate(const QSqlDatabase &db, QSqlError *error);
} // namespace historyschema
