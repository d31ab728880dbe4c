#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace zovi {
// Why no window can be opened, or "" when one can (or the toolkit may know better). It is
// asked before the toolkit starts, which would abort rather than tell: the platform of
// "-platform" or QT_QPA_PLATFORM, and for X11 and Wayland whether anything listens on the
// display's socket. A server that answers and then refuses us is left to the toolkit.
QString displayProblem(const QStringList &args, const QProcessEnvironment &env);
} // namespace zovi
