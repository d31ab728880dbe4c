#pragma once

#include <QIcon>
#include <QVector>

class QListWidget;
class QWidget;

namespace emoticonpicker {
// The nine faces, drawn once for every window that shows them.
const QVector<QIcon> &icons();
// ListViewEmot: the faces over their codes in one row, hidden; an item's text is the
// code it inserts.
QListWidget *make(QWidget *parent);
// Shows a hidden picker above its siblings, or hides a shown one.
void toggle(QListWidget *picker);
} // namespace emoticonpicker
