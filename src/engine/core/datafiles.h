#pragma once

#include <QString>

namespace zovi {
// A file the program ships (the alarm, the tips): beside the program in a build tree,
// else in the installed data folder (PREFIX/share/zovi-chat). Never the current folder.
// "" when neither holds it.
QString programDataFile(const QString &name);
// Where it would be looked for first, for messages.
QString programDataFolders();
} // namespace zovi
