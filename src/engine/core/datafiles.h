#pragma once

#include <QString>

namespace zovi {
// A file the program ships (the alarm, the tips): beside the program in a build tree,
// else in the installed data folder (PREFIX/share/zovi-chat). Never the current folder.
// "" when neither holds it.
QString programDataFile(const QString &name);
// The folders looked in, "A nor B", for a message that it is in neither.
QString programDataFolders();
} // namespace zovi
