#pragma once

#include <QDialog>
#include <QFont>

#include <optional>

class QCheckBox;
class QComboBox;
class QFontComboBox;
class QLabel;

// The chat font: a family, bold and italic, and a size from the range the chats keep.
// The general font dialog offers sizes far beyond it; here a size outside is never taken
// silently: the user is told while typing it, and "OK" brings it within and says so first.
class ChatFontDialog : public QDialog
{
    Q_OBJECT
public:
    ChatFontDialog(const QFont &initial, int minSize, int maxSize, QWidget *parent = nullptr);

    // The font as the controls show it, its size brought within the range.
    QFont chosenFont() const;
    // "OK": closes with the font when the size box holds a size of the range; otherwise
    // puts the nearest one there, says so beside it and stays open.
    void accept() override;

    // The dialog, modal: the chosen font, or nothing on "Cancel".
    static std::optional<QFont> choose(const QFont &initial, int minSize, int maxSize,
                                       QWidget *parent);

private:
    // The size typed or picked, 0 when the box holds none.
    int typedSize() const;
    int withinRange(int size) const { return qBound(m_min, size, m_max); }
    void sizeEdited();
    void showSample();

    int m_min;
    int m_max;
    QFontComboBox *m_family = nullptr;
    QComboBox *m_size = nullptr;
    QCheckBox *m_bold = nullptr;
    QCheckBox *m_italic = nullptr;
    QLabel *m_note = nullptr;
    QLabel *m_sample = nullptr;
};
