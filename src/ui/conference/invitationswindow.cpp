#include "conference/invitationswindow.h"

#include "conference/conferencewindow.h"
#include "conference/invitations.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

InvitationsWindow::InvitationsWindow(Invitations &invitations, QWidget *parent)
    : QWidget(parent, Qt::Window), m_inv(invitations)
{
    setObjectName(QStringLiteral("frmConfInvitations"));
    setWindowTitle(QStringLiteral("Conference Invitations - ZOVI-Chat"));
    ListView1 = new QTreeWidget(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setHeaderLabels({QStringLiteral("Invitations"), QStringLiteral("Arrival"),
                                QStringLiteral("Status"), QStringLiteral("Room#")});
    ListView1->setRootIsDecorated(false);
    ListView1->setIndentation(0);
    ListView1->header()->resizeSection(0, 330);
    ListView1->header()->resizeSection(1, 140);
    ListView1->header()->resizeSection(2, 100);
    connect(ListView1, &QTreeWidget::itemClicked, this, &InvitationsWindow::onClicked);

    auto button = [this](QPushButton *&b, const char *name, const QString &caption) {
        b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
    };
    button(ConfAgreebtn, "ConfAgreebtn", QStringLiteral("Agree"));
    button(ConfDenybtn, "ConfDenybtn", QStringLiteral("Refuse"));
    button(ConfDenyAllbtn, "ConfDenyAllbtn", QStringLiteral("Refuse All"));
    button(clearbtn, "clearbtn", QStringLiteral("Clear closed conferences"));
    ConfAgreebtn->setEnabled(false);
    ConfDenybtn->setEnabled(false);
    connect(ConfAgreebtn, &QPushButton::clicked, this, [this] { m_inv.agree(selectedRow()); });
    connect(ConfDenybtn, &QPushButton::clicked, this, [this] { m_inv.refuse(selectedRow()); });
    connect(ConfDenyAllbtn, &QPushButton::clicked, this, [this] { m_inv.refuseAll(); });
    connect(clearbtn, &QPushButton::clicked, this, [this] { m_inv.clearClosed(); });

    autorefuse = new QCheckBox(QStringLiteral("Auto-refuse after "), this);
    autorefuse->setObjectName(QStringLiteral("autorefuse"));
    autorefusemins = new QLineEdit(this);
    autorefusemins->setObjectName(QStringLiteral("autorefusemins"));
    autorefusemins->setMaximumWidth(60);
    connect(autorefuse, &QCheckBox::toggled, this, [this](bool on) { m_inv.setAutorefuse(on); });
    connect(autorefusemins, &QLineEdit::textChanged, this, [this](const QString &t) {
        m_inv.setAutorefuseMins(t);
        if (autorefusemins->text() != m_inv.autorefuseMins())
            autorefusemins->setText(m_inv.autorefuseMins());
    });

    auto *buttons = new QHBoxLayout;
    for (QWidget *w : {static_cast<QWidget *>(ConfAgreebtn), static_cast<QWidget *>(ConfDenybtn),
                       static_cast<QWidget *>(ConfDenyAllbtn), static_cast<QWidget *>(clearbtn)})
        buttons->addWidget(w);
    buttons->addStretch();
    auto *refusal = new QHBoxLayout;
    refusal->addWidget(autorefuse);
    refusal->addWidget(autorefusemins);
    refusal->addWidget(new QLabel(QStringLiteral("minute(s)"), this));
    refusal->addStretch();
    auto *all = new QVBoxLayout(this);
    all->addWidget(ListView1);
    all->addLayout(buttons);
    all->addLayout(refusal);
    resize(720, 300);

    m_inv.load();
    autorefuse->setChecked(m_inv.autorefuse());
    autorefusemins->setText(m_inv.autorefuseMins());
    connect(&m_inv, &Invitations::changed, this, &InvitationsWindow::fill);
    connect(&m_inv, &Invitations::entryInserted, this, &InvitationsWindow::onInserted);
    connect(&m_inv, &Invitations::entryRemoved, this, &InvitationsWindow::onRemoved);
    connect(&m_inv, &Invitations::entryChanged, this, &InvitationsWindow::onChanged);
    fill();
}

int InvitationsWindow::selectedRow() const
{
    QTreeWidgetItem *item = ListView1->currentItem();
    return item && item->isSelected() ? ListView1->indexOfTopLevelItem(item) : -1;
}

void InvitationsWindow::selectRow(int row)
{
    if (QTreeWidgetItem *item = ListView1->topLevelItem(row)) {
        ListView1->setCurrentItem(item);
        onClicked();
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
    if (row >= 0 && row < int(m_inv.entries().size()))
        ListView1->insertTopLevelItem(row, makeItem(m_inv.entries()[size_t(row)]));
}

void InvitationsWindow::onRemoved(int row)
{
    QTreeWidgetItem *item = ListView1->topLevelItem(row);
    if (!item)
        return;
    // The selection does not move on to a neighbour that the user never chose.
    const bool wasCurrent = item == ListView1->currentItem();
    delete ListView1->takeTopLevelItem(row);
    if (wasCurrent) {
        ListView1->clearSelection();
        ListView1->setCurrentItem(nullptr);
    }
}

void InvitationsWindow::onChanged(int row)
{
    if (QTreeWidgetItem *item = ListView1->topLevelItem(row);
        item && row < int(m_inv.entries().size()))
        showEntry(item, m_inv.entries()[size_t(row)]);
}

void InvitationsWindow::fill()
{
    const std::vector<Invitation> &entries = m_inv.entries();
    bool same = ListView1->topLevelItemCount() == int(entries.size());
    for (int i = 0; same && i < int(entries.size()); ++i)
        same =
            ListView1->topLevelItem(i)->data(0, Qt::UserRole).toString() == entries[size_t(i)].key;
    if (same) {
        for (int i = 0; i < int(entries.size()); ++i)
            showEntry(ListView1->topLevelItem(i), entries[size_t(i)]);
    } else {
        const int selected = selectedRow();
        const QString key =
            selected >= 0 ? ListView1->topLevelItem(selected)->data(0, Qt::UserRole).toString()
                          : QString();
        ListView1->clear();
        QList<QTreeWidgetItem *> items;
        QTreeWidgetItem *current = nullptr;
        for (const Invitation &inv : entries) {
            items << makeItem(inv);
            if (inv.key == key)
                current = items.back();
        }
        ListView1->addTopLevelItems(items);
        if (current)
            ListView1->setCurrentItem(current);
    }
    if (autorefusemins->text() != m_inv.autorefuseMins())
        autorefusemins->setText(m_inv.autorefuseMins());
}

void InvitationsWindow::onClicked()
{
    const int row = selectedRow();
    const bool open = row >= 0 && row < int(m_inv.entries().size()) &&
                      m_inv.entries()[size_t(row)].open();
    ConfAgreebtn->setEnabled(open);
    ConfDenybtn->setEnabled(open);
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
