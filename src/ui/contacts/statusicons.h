#pragma once

#include "contacts/presencemark.h"

#include <QHash>
#include <QIcon>
#include <QObject>
#include <QPixmap>
#include <QStringList>

#include <optional>

// ImageListZovi: the presence pictures, drawn here rather than shipped as files, so they
// stay crisp at any scale. Keyed by the marks' icon names, in the marks' order.
class ImageList : public QObject
{
    Q_OBJECT
public:
    explicit ImageList(QObject *parent = nullptr);

    static const QStringList &keys();
    // A null icon for "" and for keys that are not in the list.
    QIcon icon(const QString &key) const;
    // A null icon for no mark.
    QIcon icon(std::optional<PresenceMark> mark) const;

    // One picture of side x side logical pixels at the given device pixel ratio.
    static QPixmap paint(const QString &key, int side, qreal dpr = 1.0);
    static QPixmap paint(std::optional<PresenceMark> mark, int side, qreal dpr = 1.0);

private:
    QHash<QString, QIcon> m_icons;
};
