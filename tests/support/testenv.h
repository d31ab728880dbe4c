#pragma once

#include <QString>

namespace testenv {
// Points the XDG folders at fresh temporary ones so that no test touches a real store.
// Call first thing in main (QTEST_* wrappers run initMain for this).
void isolateUserFolders();
// Folder of the built program.
QString binDir();
} // namespace testenv
