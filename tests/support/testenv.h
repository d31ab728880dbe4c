#pragma once

#include <QString>
#include <QStringList>

namespace testenv {
// Points the XDG folders at fresh temporary ones so that no test touches a real store.
// Call first thing in main (QTEST_* wrappers run initMain for this).
void isolateUserFolders();
// Folder of the built program.
QString binDir();
// A UDP port free on every one of these addresses (so that a copy of the program running
// meanwhile is no clash), or 0 when there is none.
quint16 freeUdpPort(const QStringList &addresses);
} // namespace testenv
