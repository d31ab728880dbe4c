/*
 * Builds a small font picker whose controls are themselves the state: no separate copy of the
 * choice is kept. Changes of family, bold or italic go straight to showSample, while a change of
 * size goes through sizeEdited, which rewrites the note first and then refreshes the sample. Both
 * read the size box through typedSize and clamp it with withinRange, as accept does before it lets
 * the dialog close. choose runs the whole course: construct, exec, then read chosenFont.
 */
#include "options/chatfontdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

ChatFontDialog::ChatFontDialog(const QFont &initial, int minSize, int maxSize, QWidget *parent)
    : QDialog(parent), m_min(minSize), m_max(maxSize)
{
    setObjectName(QStringLiteral("frmFont"));
    setWindowTitle(tr("Font"));

    m_family = new QFontComboBox(this);
    m_family->setObjectName(QStringLiteral("FontFamily"));
    m_family->setCurrentFont(initial);

    m_size = new QComboBox(this);
    m_size->setObjectName(QStringLiteral("FontSize"));
    m_size->setEditable(true);
    // Typed sizes must not become items: the index arithmetic here and in accept needs the list to
    // run from m_min to m_max without gaps.
    m_size->setInsertPolicy(QComboBox::NoInsert);
    for (int s = m_min; s <= m_max; ++s)
        m_size->addItem(QString::number(s));
    // Any whole number may be typed, so that one outside can be answered rather than
    // swallowed key by key.
    m_size->lineEdit()->setValidator(new QIntValidator(1, 999, m_size));
    // pointSize() is -1 for a font sized in pixels; the smallest size then stands in.
    const int size = initial.pointSize() > 0 ? initial.pointSize() : m_min;
    // Items start at m_min, so the index is the size less m_min: with 6 to 24, size 10 is index 4.
    m_size->setCurrentIndex(withinRange(size) - m_min);

    m_bold = new QCheckBox(tr("&Bold"), this);
    m_bold->setObjectName(QStringLiteral("FontBold"));
    m_bold->setChecked(initial.bold());
    m_italic = new QCheckBox(tr("&Italic"), this);
    m_italic->setObjectName(QStringLiteral("FontItalic"));
    m_italic->setChecked(initial.italic());

    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("FontSizeNote"));
    m_note->setWordWrap(true);
    m_note->setTextFormat(Qt::PlainText);
    m_sample = new QLabel(tr("AaBbYyZz 0123"), this);
    m_sample->setObjectName(QStringLiteral("FontSample"));
    m_sample->setAlignment(Qt::AlignCenter);
    m_sample->setFrameShape(QFrame::StyledPanel);
    // Room for the largest size, so that the dialog keeps its shape while sizes are tried.
    QFont largest = initial;
    largest.setPointSize(m_max);
    largest.setBold(true);
    const QFontMetrics fm(largest);
    m_sample->setMinimumSize(fm.horizontalAdvance(m_sample->text()) + fm.averageCharWidth() * 2,
                             fm.height() * 2);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &ChatFontDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ChatFontDialog::reject);

    auto *form = new QFormLayout;
    form->addRow(tr("&Font:"), m_family);
    form->addRow(tr("&Size:"), m_size);
    auto *style = new QHBoxLayout;
    style->addWidget(m_bold);
    style->addWidget(m_italic);
    style->addStretch();
    form->addRow(tr("Style:"), style);
    auto *all = new QVBoxLayout(this);
    all->addLayout(form);
    all->addWidget(m_note);
    all->addWidget(m_sample, 1);
    all->addWidget(buttons);

    // Connected after all controls exist, because the slots read every one of them. The settings
    // made above therefore reached no slot, and the call at the end fills the note and the sample
    // for the first time.
    connect(m_family, &QFontComboBox::currentFontChanged, this, &ChatFontDialog::showSample);
    connect(m_size, &QComboBox::currentTextChanged, this, &ChatFontDialog::sizeEdited);
    connect(m_bold, &QCheckBox::toggled, this, &ChatFontDialog::showSample);
    connect(m_italic, &QCheckBox::toggled, this, &ChatFontDialog::showSample);
    sizeEdited();
}

int ChatFontDialog::typedSize() const
{
    bool ok = false;
    // Empty text fails the conversion and gives 0, the same answer as a typed 0, so callers need
    // to test for one value.
    const int size = m_size->currentText().trimmed().toInt(&ok);
    return ok && size > 0 ? size : 0;
}

QFont ChatFontDialog::chosenFont() const
{
    QFont f = m_family->currentFont();
    const int size = typedSize();
    // With no size typed the sample still gets a valid font, at m_min.
    f.setPointSize(withinRange(size > 0 ? size : m_min));
    f.setBold(m_bold->isChecked());
    f.setItalic(m_italic->isChecked());
    return f;
}

void ChatFontDialog::sizeEdited()
{
    const int size = typedSize();
    // With 6 to 24, typing 30 announces 24. Typing 12 passes through "1", which announces 6 until
    // the second digit arrives.
    if (size > 0 && size != withinRange(size))
        m_note->setText(tr("Chats show sizes from %1 to %2: %3 would be taken as %4.")
                            .arg(m_min)
                            .arg(m_max)
                            .arg(size)
                            .arg(withinRange(size)));
    else
        m_note->setText(tr("Sizes from %1 to %2.").arg(m_min).arg(m_max));
    showSample();
}

void ChatFontDialog::showSample()
{
    m_sample->setFont(chosenFont());
}

void ChatFontDialog::accept()
{
    const int size = typedSize();
    if (size == 0) {
        m_note->setText(tr("Type a size from %1 to %2.").arg(m_min).arg(m_max));
        m_size->setFocus();
        return;
    }
    if (size != withinRange(size)) {
        // With 6 to 24, a typed 30 becomes 24 at index 18. The box then holds a size of the range,
        // so the next "OK" passes this test.
        const int within = withinRange(size);
        // The text too: an index that is already the current one would leave the typed text.
        m_size->setCurrentIndex(within - m_min);
        m_size->setEditText(QString::number(within));
        // After the box's own note, which the change above rewrote.
        m_note->setText(tr("%1 is beyond the sizes that chats show: it was brought to %2. "
                           "Press OK to take it.")
                            .arg(size)
                            .arg(within));
        m_size->setFocus();
        return;
    }
    QDialog::accept();
}

std::optional<QFont> ChatFontDialog::choose(const QFont &initial, int minSize, int maxSize,
                                            QWidget *parent)
{
    // exec() returns with the dialog hidden but alive on the stack, so its controls can still be
    // read below.
    ChatFontDialog dialog(initial, minSize, maxSize, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.chosenFont();
}
