#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QtGlobal>

// Tests reach a window's controls as a user would name them: by object name. A missing
// control ends the test run at once with its name, never with a null pointer further on.
namespace testing_controls {
template <class T> T *control(const QObject &root, const QString &name)
{
    T *found = root.findChild<T *>(name);
    if (!found)
        qFatal("no control \"%s\" of the wanted kind in \"%s\"", qPrintable(name),
               qPrintable(root.objectName()));
    return found;
}

template <class T> T *control(const QObject *root, const QString &name)
{
    return control<T>(*root, name);
}
} // namespace testing_controls

using testing_controls::control;
