// Linked into every test program. Each test runs on offscreen unless ZOVI_TEST_PLATFORM
// names another Qt platform (CI runs the suite a second time with "wayland"); a variable
// of our own, so that a QT_QPA_PLATFORM left in a developer's shell never decides it.

#include <QByteArray>
#include <QtGlobal>

namespace {
const bool chosen = [] {
    const QByteArray wanted = qgetenv("ZOVI_TEST_PLATFORM");
    if (!wanted.isEmpty())
        qputenv("QT_QPA_PLATFORM", wanted);
    return true;
}();
} // namespace
