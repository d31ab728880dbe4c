/*
 * Builds the one-row emoticon list that a private window floats over its transcript, with icons
 * shared by all the lists, and switches it between shown and hidden.
 */
#include "chat/emoticonpicker.h"

#include "chat/emoticons.h"

#include <QListWidget>
#include <QPixmap>

namespace {
// Picker cells: a 16-pixel face over its code.
constexpr int kPickerCellWidth = 34;
constexpr int kPickerCellHeight = 38;
} // namespace

namespace emoticonpicker {
// The first call builds the icons and must come after the QApplication exists, because QPixmap
// needs it.
const QVector<QIcon> &icons()
{
    // Drawing the faces was most of the cost of making a window.
    static const QVector<QIcon> icons = [] {
        QVector<QIcon> out;
        for (int icon = 1; icon <= 9; ++icon)
            out.push_back(QIcon(QPixmap::fromImage(
                emoticons::picture(emoticons::pictureOfPickerIcon(icon), 16))));
        return out;
    }();
    return icons;
}

QListWidget *make(QWidget *parent)
{
    auto *list = new QListWidget(parent);
    list->setObjectName(QStringLiteral("ListViewEmot"));
    list->setViewMode(QListView::IconMode);
    list->setIconSize(QSize(16, 16));
    list->setGridSize(QSize(kPickerCellWidth, kPickerCellHeight));
    list->setMovement(QListView::Static);
    list->setFlow(QListView::LeftToRight);
    list->setWrapping(false);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setFocusPolicy(Qt::NoFocus);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (const emoticons::PickerItem &p : emoticons::pickerItems()) {
        // Icon numbers start at 1 and the vector at 0; value() gives an empty icon for a number
        // out of range.
        auto *item = new QListWidgetItem(icons().value(p.icon - 1), p.text, list);
        item->setData(Qt::UserRole, p.key);
        item->setTextAlignment(Qt::AlignHCenter);
    }
    const int frame = 2 * list->frameWidth() + 4;
    // Nine items with a frame width of 1 give 9 * 34 + 6 = 312 by 38 + 6 = 44 pixels.
    list->resize(int(emoticons::pickerItems().size()) * kPickerCellWidth + frame,
                 kPickerCellHeight + frame);
    list->hide();
    return list;
}

void toggle(QListWidget *picker)
{
    // isHidden() reads the picker's own state, whereas isVisible() would also be false while its
    // window is hidden.
    picker->setVisible(picker->isHidden());
    if (!picker->isHidden())
        picker->raise();
}
} // namespace emoticonpicker
