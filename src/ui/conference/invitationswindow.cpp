#include "conference/invitationswindow.h"

#include "conference/conferencewindow.h"
#include "conference/invitations.h"
#include "core/onscreen.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

InvitationsWindow::InvitationsWindow(Invitations &invitations, QWidget *parent)
    : QWidget(parent, Qt::Window), m_inv(invitations)
{
    setObjectName(QStringLiteral("frmConfInvitations"));
    setWindowTitle(tr("Conference Invitations - ZOVI-Chat"));
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("ListView1"));
    m_list->setHeaderLabels({tr("Invitations"), tr("Arrival"), tr("Status"), tr("Room#")});
    m_list->setRootIsDecorated(false);
    m_list->setIndentation(0);
    m_list->header()->setStretchLastSection(true);
    connect(m_list->header(), &QHeaderView::sectionResized, this, [this](int section) {
        if (!m_fitting && section < m_list->columnCount() - 1)
            m_sizedByUser = true;
    });
    connect(m_list, &QTreeWidget::itemClicked, this, &InvitationsWindow::rowChosen);

    auto button = [this](QPushButton *&b, const char *name, const QString &caption) {
        b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
    };
    button(m_agree, "ConfAgreebtn", tr("Agree"));
    button(m_refuse, "ConfDenybtn", tr("Refuse"));
    button(m_refuseAll, "ConfDenyAllbtn", tr("Refuse All"));
    button(m_clearClosed, "clearbtn", tr("Clear closed conferences"));
    m_agree->setEnabled(false);
    m_refuse->setEnabled(false);
    connect(m_agree, &QPushButton::clicked, this, [this] { m_inv.agree(selectedRow()); });
    connect(m_refuse, &QPushButton::clicked, this, [this] { m_inv.refuse(selectedRow()); });
    connect(m_refuseAll, &QPushButton::clicked, this, [this] { m_inv.refuseAll(); });
    connect(m_clearClosed, &QPushButton::clicked, this, [this] { m_inv.clearClosed(); });

    m_autorefuse = new QCheckBox(tr("Auto-refuse after "), this);
    m_autorefuse->setObjectName(QStringLiteral("autorefuse"));
    m_autorefuseMinutes = new QLineEdit(this);
    m_autorefuseMinutes->setObjectName(QStringLiteral("autorefusemins"));
    m_autorefuseMinutes->setMaximumWidth(60);
    connect(m_autorefuse, &QCheckBox::toggled, this, [this](bool on) { m_inv.setAutorefuse(on); });
    connect(m_autorefuseMinutes, &QLineEdit::textChanged, this, [this](const QString &t) {
        m_inv.setAutorefuseMins(t);
        if (m_autorefuseMinutes->text() != m_inv.autorefuseMins())
            m_autorefuseMinutes->setText(m_inv.autorefuseMins());
    });

    auto *buttons = new QHBoxLayout;
    for (QWidget *w : {static_cast<QWidget *>(m_agree), static_cast<QWidget *>(m_refuse),
                       static_cast<QWidget *>(m_refuseAll), static_cast<QWidget *>(m_clearClosed)})
        buttons->addWidget(w);
    buttons->addStretch();
    auto *refusal = new QHBoxLayout;
    refusal->addWidget(m_autorefuse);
    refusal->addWidget(m_autorefuseMinutes);
    refusal->addWidget(new QLabel(tr("minute(s)"), this));
    refusal->addStretch();
    auto *all = new QVBoxLayout(this);
    all->addWidget(m_list);
    all->addLayout(buttons);
    all->addLayout(refusal);
    resize(720, 300);

    m_inv.load();
    m_autorefuse->setChecked(m_inv.autorefuse());
    m_autorefuseMinutes->setText(m_inv.autorefuseMins());
    connect(&m_inv, &Invitations::changed, this, &InvitationsWindow::fill);
    connect(&m_inv, &Invitations::entryInserted, this, &InvitationsWindow::onInserted);
    connect(&m_inv, &Invitations::entryRemoved, this, &InvitationsWindow::onRemoved);
    connect(&m_inv, &Invitations::entryChanged, this, &InvitationsWindow::onChanged);
    fill();
}

int InvitationsWindow::selectedRow() const
{
    QTreeWidgetItem *item = m_list->currentItem();
    return item && item->isSelected() ? m_list->indexOfTopLevelItem(item) : -1;
}

void InvitationsWindow::selectRow(int row)
{
    if (QTreeWidgetItem *item = m_list->topLevelItem(row)) {
        m_list->setCurrentItem(item);
        rowChosen();
    }
}

QTreeWidgetItem *InvitationsWindow::makeItem(const Invitation &inv) const
{
    auto *item = new QTreeWidgetItem;
    item->setData(0, Qt::UserRole, inv.key);
    showEntry(item, inv);
    return item;
}

void InvitationsWindow::showEntry(QTreeWidgetItem *item, const Invitation &inv) const
{
    // Only what differs is set: an unchanged row is not redrawn.
    const QString texts[] = {inv.text, inv.arrivalText, inv.status, inv.room};
    for (int c = 0; c < 4; ++c)
        if (item->text(c) != texts[c])
            item->setText(c, texts[c]);
    if (item->data(1, Qt::UserRole).toString() != inv.icon) {
        item->setData(1, Qt::UserRole, inv.icon);
        item->setIcon(0, m_icons.of(inv.icon));
    }
}

void InvitationsWindow::onInserted(int row)
{
    if (row >= 0 && row < int(m_inv.entries().size())) {
        m_list->insertTopLevelItem(row, makeItem(m_inv.entries()[size_t(row)]));
        // The window shows for an invitation before its row comes.
        if (!m_fitted && isVisible())
            fitToContents();
        else
            widenColumns(row);
    }
}

void InvitationsWindow::onRemoved(int row)
{
    QTreeWidgetItem *item = m_list->topLevelItem(row);
    if (!item)
        return;
    // The selection does not move on to a neighbour that the user never chose.
    const bool wasCurrent = item == m_list->currentItem();
    delete m_list->takeTopLevelItem(row);
    if (wasCurrent) {
        m_list->clearSelection();
        m_list->setCurrentItem(nullptr);
    }
}

void InvitationsWindow::onChanged(int row)
{
    if (QTreeWidgetItem *item = m_list->topLevelItem(row);
        item && row < int(m_inv.entries().size()))
        showEntry(item, m_inv.entries()[size_t(row)]);
}

void InvitationsWindow::fill()
{
    const std::vector<Invitation> &entries = m_inv.entries();
    bool same = m_list->topLevelItemCount() == int(entries.size());
    for (int i = 0; same && i < int(entries.size()); ++i)
        same = m_list->topLevelItem(i)->data(0, Qt::UserRole).toString() == entries[size_t(i)].key;
    if (same) {
        for (int i = 0; i < int(entries.size()); ++i)
            showEntry(m_list->topLevelItem(i), entries[size_t(i)]);
    } else {
        const int selected = selectedRow();
        const QString key = selected >= 0
                                ? m_list->topLevelItem(selected)->data(0, Qt::UserRole).toString()
                                : QString();
        m_list->clear();
        QList<QTreeWidgetItem *> items;
        QTreeWidgetItem *current = nullptr;
        for (const Invitation &inv : entries) {
            items << makeItem(inv);
            if (inv.key == key)
                current = items.back();
        }
        m_list->addTopLevelItems(items);
        if (current)
            m_list->setCurrentItem(current);
    }
    if (m_autorefuseMinutes->text() != m_inv.autorefuseMins())
        m_autorefuseMinutes->setText(m_inv.autorefuseMins());
}

void InvitationsWindow::rowChosen()
{
    const int row = selectedRow();
    const bool open = row >= 0 && row < int(m_inv.entries().size()) &&
                      m_inv.entries()[size_t(row)].open();
    m_agree->setEnabled(open);
    m_refuse->setEnabled(open);
}

void InvitationsWindow::widenColumns(int row)
{
    if (!m_fitted || m_sizedByUser)
        return;
    m_fitting = true;
    for (int c = 0; c < m_list->columnCount() - 1; ++c) {
        const int wanted = m_list->sizeHintForIndex(m_list->model()->index(row, c)).width();
        if (wanted > m_list->columnWidth(c))
            m_list->setColumnWidth(c, wanted);
    }
    m_fitting = false;
}

void InvitationsWindow::fitToContents()
{
    if (m_list->topLevelItemCount() == 0)
        return; // the headers alone say little: fitted to the first rows when they come
    m_fitted = true;
    m_fitting = true;
    int columns = 0;
    for (int c = 0; c < m_list->columnCount(); ++c) {
        // Measured row by row: the view's own measure skips rows it has not laid out yet.
        int column = m_list->header()->sectionSizeHint(c);
        for (int row = 0; row < m_list->topLevelItemCount(); ++row)
            column = std::max(column,
                              m_list->sizeHintForIndex(m_list->model()->index(row, c)).width());
        m_list->setColumnWidth(c, column);
        columns += column;
    }
    m_fitting = false;
    const QMargins margins = layout()->contentsMargins();
    const int wanted = columns + 2 * m_list->frameWidth() +
                       m_list->verticalScrollBar()->sizeHint().width() + margins.left() +
                       margins.right();
    // Within the screen, the frame included: a long nickname may still be cut there.
    const QScreen *screen = onscreen::screenOf(frameGeometry());
    const int room = screen ? screen->availableGeometry().width() -
                                  (frameGeometry().width() - width())
                            : wanted;
    const int to = std::clamp(wanted, std::min(width(), room), room);
    const QRect frame(onscreen::framePosition(this),
                      frameGeometry().size() + QSize(to - width(), 0));
    resize(to, height());
    // Grown while up: it stays on the screen.
    if (isVisible() && onscreen::positionsApply() && screen &&
        !screen->availableGeometry().contains(frame))
        move(onscreen::fitted(frame, screen->availableGeometry()).topLeft());
}

void InvitationsWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_fitted)
        fitToContents();
}

void InvitationsWindow::unload()
{
    m_unloading = true;
    close();
}

void InvitationsWindow::closeEvent(QCloseEvent *event)
{
    if (m_unloading) {
        event->accept();
        return;
    }
    // Only hidden: the list and its timer go on.
    event->ignore();
    hide();
}
