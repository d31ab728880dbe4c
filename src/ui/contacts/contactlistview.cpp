/*
 * Shows the contact list in a tree view with two tabs and a pop-up menu, and turns what the user
 * does there into signals of the main window. The model is the peer's ContactList; a proxy narrows
 * its columns and leaves its rows alone, so a row number means the same contact on both sides. The
 * selection is stored as an address in the list's selectedAddress, which the menu commands, the
 * double-click and Return read when they run. An event filter on the view and its viewport handles
 * the mouse, keys, drops, tooltips and paints. The file and certificate features stay hidden until
 * their callbacks are set.
 */
#include "contacts/contactlistview.h"

#include "contacts/contactlist.h"
#include "contacts/mainwindow.h"
#include "contacts/mainwindowgeometry.h"
#include "contacts/statusicons.h"
#include "core/captions.h"
#include "core/clock.h"
#include "core/twips.h"
#include "peer/peer.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QIdentityProxyModel>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>

#include <algorithm>

namespace {
// Tabs as low as the list's own header, so the list starts near the top.
class TabStrip : public QTabBar
{
public:
    using QTabBar::QTabBar;

protected:
    QSize tabSizeHint(int index) const override { return fit(QTabBar::tabSizeHint(index)); }
    QSize minimumTabSizeHint(int index) const override
    {
        return fit(QTabBar::minimumTabSizeHint(index));
    }

private:
    // Both size hints pass through here, so a tab's minimum and preferred heights agree. The fixed
    // height gives way to a large font: text 20 pixels high asks for at least 24, so the caption
    // is not cut off. The width stays as QTabBar worked it out.
    QSize fit(QSize s) const
    {
        s.setHeight(qMax(twips::toPixelsY(this, MainWindowGeometry::kTabHeightTwips),
                         fontMetrics().height() + 4));
        return s;
    }
};

// The columns a person reads. The list's bookkeeping columns (the sort key, the window
// and picture numbers) stay out of the view, or a screen reader would read them out.
// The first three keep their numbers, so the list's column names hold for them.
constexpr int kShown[] = {ContactList::ColNickname, ContactList::ColWorkstation,
                          ContactList::ColIpAddress, ContactList::ColStateMessage};
constexpr int kShownCount = int(sizeof kShown / sizeof kShown[0]);

// A green check at the end of a verified contact's nickname; the columns stay as they are.
class VerifiedMark : public QStyledItemDelegate
{
public:
    // The callback gets the view's row number, which it may use on the list directly because the
    // proxy keeps the rows. It runs for every paint of a cell in the column, so it has to be
    // quick.
    VerifiedMark(std::function<bool(int row)> verified, QObject *parent)
        : QStyledItemDelegate(parent), m_verified(std::move(verified))
    {
    }
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        // The ordinary cell goes first, so the mark lies over the text and the selection colour
        // instead of under them.
        QStyledItemDelegate::paint(painter, option, index);
        if (!m_verified(index.row()))
            return;
        // The view uses one painter for many cells; without the save and restore the green pen
        // could leak into the next ones.
        painter->save();
        painter->setPen(QColor(0, 140, 0));
        painter->drawText(option.rect.adjusted(0, 0, -2, 0), Qt::AlignRight | Qt::AlignVCenter,
                          QStringLiteral("\u2714"));
        painter->restore();
    }

private:
    std::function<bool(int row)> m_verified;
};
} // namespace

// Maps columns through kShown and passes rows straight through. It is flat: no index has a parent
// or children. QIdentityProxyModel forwards the list's change signals, and the overrides here keep
// the indexes in them within the shown columns.
class ContactListView::ShownColumns : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    // Position in kShown of a column of the list, or -1 for one that is not shown. Callers must
    // test for -1 before using it as a view column.
    static int viewColumn(int listColumn)
    {
        for (int c = 0; c < kShownCount; ++c)
            if (kShown[c] == listColumn)
                return c;
        return -1;
    }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : kShownCount;
    }
    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override
    {
        if (parent.isValid() || column < 0 || column >= kShownCount || row < 0 ||
            row >= rowCount())
            return {};
        return createIndex(row, column);
    }
    QModelIndex parent(const QModelIndex &) const override { return {}; }
    QModelIndex sibling(int row, int column, const QModelIndex &) const override
    {
        return index(row, column);
    }
    QModelIndex mapToSource(const QModelIndex &proxy) const override
    {
        if (!proxy.isValid() || !sourceModel() || proxy.model() != this)
            return {};
        // The column can index kShown directly, because index() and mapFromSource() make no index
        // of this model with a column outside it.
        return sourceModel()->index(proxy.row(), kShown[proxy.column()]);
    }
    QModelIndex mapFromSource(const QModelIndex &source) const override
    {
        if (!source.isValid())
            return {};
        // A change to a bookkeeping column repaints the shown cell after it, no more.
        int column = viewColumn(source.column());
        // The state message stands last in kShown, so a bookkeeping column maps to view column 3.
        // A change reported from the list's first column to its last thus becomes view columns 0
        // to 3, the whole shown row.
        if (column < 0)
            column = viewColumn(ContactList::ColStateMessage);
        return createIndex(source.row(), column);
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (o != Qt::Horizontal || !sourceModel())
            return QIdentityProxyModel::headerData(section, o, role);
        // Sections count the shown columns, so they are translated before the list is asked for
        // its caption.
        return section >= 0 && section < kShownCount
                   ? sourceModel()->headerData(kShown[section], o, role)
                   : QVariant();
    }
};

// The order of the steps matters: the tabs, the hold on painting, the proxy and view, the hidden
// check box, then the menu. Later steps use pointers that the earlier ones set.
ContactListView::ContactListView(Peer &peer, const ImageList &icons, QWidget *body,
                                 MainWindow &window)
    : QObject(body), m_peer(peer), m_window(window)
{
    ContactList &model = m_peer.contacts();
    // The provider keeps a reference to icons, so the image list must live as long as the provider
    // is set. The destructor takes the provider away again.
    model.setIconProvider([&icons](PresenceMark mark) -> QVariant {
        const QIcon icon = icons.icon(mark);
        // A missing picture becomes an empty QVariant, so the model has no decoration to hand out
        // instead of an icon that draws blank.
        return icon.isNull() ? QVariant() : QVariant(icon);
    });

    m_tabs = new TabStrip(body);
    m_tabs->setObjectName(QStringLiteral("TabStrip1"));
    m_tabs->setDrawBase(false);
    m_tabs->setExpanding(false);
    m_tabs->addTab(tr("Nickname && status"));
    m_tabs->setTabData(0, QStringLiteral("noinfo"));
    m_tabs->addTab(tr("User(s) full details"));
    m_tabs->setTabData(1, QStringLiteral("fulldetail"));
    // Connected after the tabs are added: QTabBar makes the first tab current as it is added and
    // signals it, and tabChosen would then use m_details before it exists.
    connect(m_tabs, &QTabBar::currentChanged, this, &ContactListView::tabChosen);

    // Every arrival changes a row, and mostly moves it: when many come, the frames in
    // between are drawn once. Connected before the view's columns, so the hold begins
    // before the view asks for a frame.
    m_paintHold = new QTimer(this);
    m_paintHold->setSingleShot(true);
    // The other half of holdPaintInBurst: whatever turned updates off relies on this timeout to
    // turn them on again, so the timer must not be stopped without doing the same.
    connect(m_paintHold, &QTimer::timeout, this,
            [this] { m_view->viewport()->setUpdatesEnabled(true); });
    connect(&model, &QAbstractItemModel::dataChanged, this, &ContactListView::holdPaintInBurst);
    connect(&model, &QAbstractItemModel::rowsAboutToBeMoved, this,
            &ContactListView::holdPaintInBurst);
    connect(&model, &QAbstractItemModel::rowsAboutToBeInserted, this,
            &ContactListView::holdPaintInBurst);
    connect(&model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            &ContactListView::holdPaintInBurst);
    connect(&model, &QAbstractItemModel::layoutAboutToBeChanged, this,
            &ContactListView::holdPaintInBurst);

    m_shown = new ShownColumns(this);
    m_shown->setSourceModel(&model);
    m_view = new QTreeView(body);
    m_view->setObjectName(QStringLiteral("ListView1"));
    m_view->setModel(m_shown);
    m_view->setRootIsDecorated(false);
    m_view->setItemsExpandable(false);
    m_view->setUniformRowHeights(true);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Many rows at once, so that many can be removed after one question.
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setAllColumnsShowFocus(true);
    m_view->setIconSize(QSize(16, 16));
    m_view->setSortingEnabled(false); // the list keeps its own order
    m_view->header()->setStretchLastSection(false);
    m_view->header()->setSectionsMovable(false);
    m_view->header()->setSectionsClickable(false);
    m_view->viewport()->setMouseTracking(true);
    // Mouse, paint, drag and tooltip events go to the viewport of an item view, while key presses
    // go to the view itself. Both need the filter.
    m_view->viewport()->installEventFilter(this);
    m_view->installEventFilter(this); // the keyboard's way to a chat and to the menu
    m_view->setAccessibleName(tr("Contacts"));
    m_view->setAccessibleDescription(
        tr("People on the network: nickname and status. Return opens a private chat, "
           "the menu key or Shift+F10 the contact's commands."));
    // Widths in twips, indexed by the list's own columns. The zeros hide the state message at
    // first; setColumnTwips skips the columns that the view does not have. These widths hold until
    // applyColumns runs for the first time.
    static const int designWidths[ContactList::ColumnCount] = {2646, 2381, 2205, 0, 0, 0, 0};
    for (int c = 0; c < ContactList::ColumnCount; ++c)
        setColumnTwips(c, designWidths[c]);
    // Must come after setModel, which gives the view a new selection model. Another setModel later
    // would need this connection made again.
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ContactListView::selectionChanged);
    // A row that leaves the list takes the selection with it.
    connect(&model, &QAbstractItemModel::rowsRemoved, this, &ContactListView::selectionChanged);

    m_details = new QCheckBox(tr("Users &details"), body);
    m_details->setObjectName(QStringLiteral("ListDetails"));
    // The tabs are its face; a second switch beside them would only disagree with them.
    m_details->hide();
    // The check box, though hidden, holds which set of columns is on. The path is tab, tabChosen,
    // check box, applyColumns.
    connect(m_details, &QCheckBox::toggled, this, &ContactListView::applyColumns);

    buildMenu();
}

ContactListView::~ContactListView()
{
    // The list outlives the window in tests; it must not call into a dead one.
    m_peer.contacts().setIconProvider({});
}

// Turns the view's painting off until kBurstPaintMs after the last frame. With a frame at 1000 ms
// and a change at 1030, 30 ms have passed, so painting stops for 70 ms and resumes near 1100. A
// change at 1150 finds 150 ms gone and is drawn at once.
void ContactListView::holdPaintInBurst()
{
    QWidget *viewport = m_view->viewport();
    // The first frame is not held, as there is no earlier one to measure from. A hold already
    // running is left alone; restarting it for each change would need its remaining time worked
    // out anew.
    if (!m_painted || m_paintHold->isActive() || !viewport->isVisible())
        return;
    const qint64 since = m_peer.clock().elapsedMs() - m_lastPaintMs;
    if (since >= kBurstPaintMs)
        return;
    viewport->setUpdatesEnabled(false); // enabled again, it draws everything once
    m_paintHold->start(int(kBurstPaintMs - since));
}

// Builds all entries once; prepareMenu later changes only their texts, tooltips and enabled state.
// The slots look up the selected contact when triggered, so an entry acts on the selection of that
// moment and not on the row its caption was made for.
void ContactListView::buildMenu()
{
    m_menu = new QMenu(&m_window);
    m_menu->setObjectName(QStringLiteral("mnuPopUp"));
    auto add = [this](const char *name, const QString &caption) {
        QAction *a = m_menu->addAction(caption);
        a->setObjectName(QLatin1String(name));
        return a;
    };
    m_privateChat = add("mnuPrivateChat", tr("&Private Chat"));
    m_menu->setDefaultAction(m_privateChat);
    m_buzz = add("mnuBuzzUser", tr("&Buzz User"));
    for (int n = 1; n <= 5; ++n) {
        QAction *a = m_menu->addAction(tr("Invite to Conference #&%1").arg(n));
        a->setObjectName(QStringLiteral("mnuInvite2Conf%1").arg(n));
        a->setVisible(false); // no conference exists yet
        // The number n is captured by value, so each entry keeps its own conference number after
        // the loop ends.
        connect(a, &QAction::triggered, this, [this, n] {
            const QString ip = m_peer.contacts().selectedAddress;
            if (!ip.isEmpty())
                Q_EMIT m_window.conferenceInviteRequested(n, ip);
        });
        m_conferenceInvites[n - 1] = a;
    }
    m_sendContacts = add("mnusendcontacts", tr("Send &Contacts"));
    m_sendFiles = add("mnuSendFiles", tr("Send &file(s)..."));
    m_sendFolder = add("mnuSendFolder", tr("Send fol&der..."));
    // Hidden until file transfer is there; a disabled entry says why in its tooltip.
    m_sendFiles->setVisible(false);
    m_sendFolder->setVisible(false);
    m_menu->setToolTipsVisible(true);
    connect(m_sendFiles, &QAction::triggered, this,
            [this] { emitForSelected(&MainWindow::sendFilesRequested); });
    connect(m_sendFolder, &QAction::triggered, this,
            [this] { emitForSelected(&MainWindow::sendFolderRequested); });
    m_verify = add("mnuVerify", tr("&Verify..."));
    m_verify->setVisible(false); // until something knows the certificates
    connect(m_verify, &QAction::triggered, this,
            [this] { emitForSelected(&MainWindow::verifyRequested); });
    m_remove = add("mnuRemoveUser", tr("Re&move User"));
    m_invite = add("mnuinviteuser", tr("I&nvite user"));

    connect(m_privateChat, &QAction::triggered, this,
            [this] { emitForSelected(&MainWindow::privateChatRequested); });
    connect(m_buzz, &QAction::triggered, this,
            [this] { emitForSelected(&MainWindow::buzzRequested); });
    connect(m_sendContacts, &QAction::triggered, this,
            [this] { emitForSelected(&MainWindow::sendContactsRequested); });
    // Unlike the other commands this one takes a list of addresses, and only off-line contacts get
    // into it. With none selected, no signal goes out.
    connect(m_remove, &QAction::triggered, this, [this] {
        const QStringList ips = selectedOffline();
        if (!ips.isEmpty())
            Q_EMIT m_window.removeRequested(ips);
    });
    connect(m_invite, &QAction::triggered, this,
            [this] { emitForSelected(&MainWindow::inviteRequested); });
}

// Sends one of the window's one-address signals, chosen by member pointer, for the selected
// contact. With no selection it does nothing.
void ContactListView::emitForSelected(void (MainWindow::*signal)(const QString &))
{
    const QString ip = m_peer.contacts().selectedAddress;
    if (!ip.isEmpty())
        Q_EMIT(m_window.*signal)(ip);
}

void ContactListView::place(const QRect &tabs, const QRect &list)
{
    m_tabs->setGeometry(tabs);
    m_view->setGeometry(list);
}

void ContactListView::showFullDetails()
{
    // Changing the tab already runs applyColumns through the check box, so columnsSwitched goes
    // out twice when the first tab was current. Listeners must bear the repeat.
    m_tabs->setCurrentIndex(1);
    applyColumns(); // the view follows even when the tab was already the second
}

void ContactListView::setConferenceInviteVisible(int conference, bool visible)
{
    // Conferences count from 1 and the array from 0: conference 5 is entry 4. Other numbers are
    // ignored.
    if (conference >= 1 && conference <= 5)
        m_conferenceInvites[conference - 1]->setVisible(visible);
}

// Takes a column of the list, not of the view, and a width in twips; zero or less hides it.
// Columns outside kShown are passed over silently, which lets callers loop over the whole list
// model.
void ContactListView::setColumnTwips(int listColumn, int twipsWidth)
{
    const int column = ShownColumns::viewColumn(listColumn);
    if (column < 0)
        return;
    // A hidden section cannot be dragged open by the user, as a zero-width one could.
    m_view->setColumnHidden(column, twipsWidth <= 0);
    if (twipsWidth > 0)
        m_view->setColumnWidth(column, twips::toPixelsX(m_view, twipsWidth));
}

void ContactListView::tabChosen(int index)
{
    // setChecked signals only a real change, so choosing the state that already holds does not lay
    // out the columns again.
    m_details->setChecked(index == 1);
}

void ContactListView::applyColumns()
{
    // The nickname keeps its width in both layouts. The state message gives its place to
    // workstation and address, and the other way round.
    if (m_details->isChecked()) {
        setColumnTwips(ContactList::ColStateMessage, 0);
        setColumnTwips(ContactList::ColWorkstation, 1350);
        setColumnTwips(ContactList::ColIpAddress, 1250);
    } else {
        setColumnTwips(ContactList::ColWorkstation, 0);
        setColumnTwips(ContactList::ColIpAddress, 0);
        setColumnTwips(ContactList::ColStateMessage, 2600);
    }
    Q_EMIT columnsSwitched();
}

// Turns the view's selection into the one address that the single-contact commands use. An
// address, unlike a row number, stays right when the list reorders itself.
void ContactListView::selectionChanged()
{
    // The commands for one contact take the current row when it is selected.
    const QItemSelectionModel *sel = m_view->selectionModel();
    const QModelIndex current = sel->currentIndex();
    int row = -1;
    // The current row need not be selected: Ctrl+click can take it out of the selection while
    // others remain. Then the first selected row stands in, and with none the address becomes
    // empty.
    if (current.isValid() && sel->isRowSelected(current.row(), QModelIndex())) {
        row = current.row();
    } else {
        const QModelIndexList rows = sel->selectedRows();
        if (!rows.isEmpty())
            row = rows.first().row();
    }
    // The count is tested because this also runs on changes of the rows, when a row number from
    // the selection may lie past the end of the list.
    m_peer.contacts().selectedAddress = row < 0 || row >= m_peer.contacts().count()
                                            ? QString()
                                            : m_peer.contacts().shownAt(row).tag;
}

QStringList ContactListView::selectedOffline() const
{
    QModelIndexList rows = m_view->selectionModel()->selectedRows();
    // selectedRows gives no promised order, so the rows are sorted to return the addresses from
    // top to bottom as the user sees them.
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    const ContactList &list = m_peer.contacts();
    QStringList out;
    for (const QModelIndex &i : rows)
        if (i.row() < list.count() && list.shownAt(i.row()).mark == PresenceMark::Offline)
            out << list.shownAt(i.row()).tag;
    return out;
}

void ContactListView::followSelectedRow()
{
    // A selected contact that is no longer in the list gives a negative row, and the menu keeps
    // its last state.
    const int row = m_peer.contacts().rowOfAddress(m_peer.contacts().selectedAddress);
    if (row >= 0)
        prepareMenu(row);
}

// Captions name the contact of the given row, but Remove may speak for the whole selection. Call
// it before the menu opens, and again when the contact's state changes, or the texts and enabled
// entries go stale.
void ContactListView::prepareMenu(int row)
{
    const ContactList &list = m_peer.contacts();
    if (row < 0 || row >= list.count())
        return;
    const Contact &c = list.shownAt(row); // the rows of the view and of the list agree
    const QString nick = caption::literal(c.nickname);
    const bool offline = c.mark == PresenceMark::Offline;
    // With several rows selected, removing takes the off-line ones among them.
    const bool several = m_view->selectionModel()->selectedRows().size() > 1;
    // Left empty for a single row, so the Remove caption falls through to the row's own nickname.
    // With rows 2 and 5 off-line and row 7 on line, all selected, it holds two addresses and the
    // caption says 2 contacts.
    const QStringList gone = several ? selectedOffline() : QStringList();
    m_remove->setEnabled(several ? !gone.isEmpty() : offline);
    // Only the caption differs: for an on-line contact the entry still sends inviteRequested, so
    // the receiver has to tell the two cases apart.
    m_invite->setText(offline ? tr("I&nvite user '%1'").arg(nick)
                              : tr("&Net send message to '%1'").arg(nick));
    m_privateChat->setText(tr("Private chat with '%1'").arg(nick));
    m_buzz->setText(tr("Buzz '%1'").arg(nick));
    // A single off-line contact among several selected rows is named itself, since it may not be
    // the row that was clicked.
    if (gone.size() > 1)
        m_remove->setText(tr("Remove %1 off-line contacts from the list").arg(gone.size()));
    else if (gone.size() == 1)
        m_remove->setText(tr("Remove '%1' from the list")
                              .arg(caption::literal(list.find(gone.first())->nickname)));
    else
        m_remove->setText(tr("Remove '%1' from the list").arg(nick));
    m_sendContacts->setText(tr("Send &contacts to '%1'").arg(nick));
    for (QAction *a : m_conferenceInvites)
        a->setEnabled(!offline);
    if (m_trustLine) {
        // An empty line means that no certificate is known for the contact, so there is nothing to
        // verify.
        m_verify->setEnabled(!m_trustLine(c.tag).isEmpty());
        m_verify->setText(tr("&Verify '%1'...").arg(nick));
    }
    if (m_whyNoFiles) {
        const QString why = m_whyNoFiles(c.tag);
        for (QAction *a : {m_sendFiles, m_sendFolder}) {
            a->setEnabled(why.isEmpty());
            // An entry that is enabled gets its own text as tooltip, without the mnemonic mark;
            // this also replaces a reason left from a contact shown before.
            a->setToolTip(why.isEmpty() ? a->text().remove(QLatin1Char('&')) : why);
        }
    }
}

void ContactListView::setVerification(std::function<QString(const QString &ip)> trust,
                                      std::function<bool(const QString &ip)> verified)
{
    m_trustLine = std::move(trust);
    m_verified = std::move(verified);
    m_verify->setVisible(bool(m_trustLine));
    // Column 0 is the nickname, the same number in the view and in the list. The view does not own
    // its delegates, so the view is made the parent to have it deleted in time.
    if (m_verified)
        m_view->setItemDelegateForColumn(0, new VerifiedMark(
                                                [this](int row) {
                                                    const ContactList &list = m_peer.contacts();
                                                    // The delegate passes a bare row number, so the
                                                    // range is tested before the list is read.
                                                    return row >= 0 && row < list.count() &&
                                                           m_verified(list.shownAt(row).tag);
                                                },
                                                m_view));
    refreshMarks();
}

void ContactListView::refreshMarks()
{
    m_view->viewport()->update();
}

void ContactListView::setFileSending(std::function<QString(const QString &ip)> whyNot)
{
    m_whyNoFiles = std::move(whyNot);
    m_sendFiles->setVisible(bool(m_whyNoFiles));
    m_sendFolder->setVisible(bool(m_whyNoFiles));
    // Drops are taken by the viewport, and without this it gets no drag events for the filter to
    // judge.
    m_view->viewport()->setAcceptDrops(bool(m_whyNoFiles));
}

// Starts from the list's own tooltip and adds a line for the certificate and one for files, each
// only when its callback is set. A row whose own tooltip is empty gets no added lines.
QString ContactListView::rowToolTip(const QModelIndex &index) const
{
    if (!index.isValid())
        return QString();
    QString tip = index.data(Qt::ToolTipRole).toString();
    const ContactList &list = m_peer.contacts();
    if (tip.isEmpty() || index.row() >= list.count())
        return tip;
    const QString ip = list.shownAt(index.row()).tag;
    if (m_trustLine) {
        const QString line = m_trustLine(ip);
        if (!line.isEmpty())
            tip += QLatin1Char('\n') + line;
    }
    if (!m_whyNoFiles)
        return tip;
    const QString why = m_whyNoFiles(ip);
    return tip + QLatin1Char('\n') + (why.isEmpty() ? tr("Can take files") : why);
}

// Decides for both the moves and the drop, so the pointer and the result follow the same rule. An
// empty result means refused. The event must be a drag enter, a drag move or a drop, which all
// derive from QDropEvent.
QString ContactListView::dropTarget(QEvent *event) const
{
    if (!m_whyNoFiles)
        return QString();
    auto *de = static_cast<QDropEvent *>(event);
    const QMimeData *mime = de->mimeData();
    if (!mime || !mime->hasUrls())
        return QString();
    // One address that is not a local file refuses the whole drag; the rest are not sent without
    // it.
    for (const QUrl &u : mime->urls())
        if (!u.isLocalFile())
            return QString();
    const QModelIndex index = m_view->indexAt(de->position().toPoint());
    const ContactList &list = m_peer.contacts();
    if (!index.isValid() || index.row() >= list.count())
        return QString();
    const QString ip = list.shownAt(index.row()).tag;
    return m_whyNoFiles(ip).isEmpty() ? ip : QString();
}

void ContactListView::clicked(int row, const QPoint &globalPos)
{
    const QModelIndex index = m_shown->index(row, 0);
    // A click inside the selection leaves it whole, so a right click on one of several selected
    // rows can still remove them together. Outside it, the clicked row becomes the selection
    // before the menu is prepared.
    if (!m_view->selectionModel()->isRowSelected(row, QModelIndex()))
        m_view->setCurrentIndex(index);
    prepareMenu(row);
    // A left click stops here with the menu merely brought up to date.
    if (m_mouseButton == 2)
        m_menu->popup(globalPos, m_privateChat);
}

void ContactListView::doubleClicked()
{
    if (m_mouseButton == 1)
        openSelectedChat();
}

void ContactListView::openSelectedChat()
{
    const ContactList &list = m_peer.contacts();
    const int row = list.rowOfAddress(list.selectedAddress);
    // Nothing opens when the selected contact has left the list or its presence is unknown.
    if (row < 0 || list.at(row).mark == PresenceMark::Unknown)
        return;
    Q_EMIT m_window.privateChatRequested(list.at(row).tag);
}

void ContactListView::popUpAtCurrent()
{
    const QModelIndex current = m_view->currentIndex();
    if (!current.isValid() || m_menu->isVisible())
        return; // under X11 the menu key comes as a key and again as a menu request
    prepareMenu(current.row());
    const QRect item = m_view->visualRect(current);
    m_menu->popup(m_view->viewport()->mapToGlobal(item.bottomLeft()), m_privateChat);
}

bool ContactListView::viewKeyEvent(QEvent *event)
{
    if (event->type() == QEvent::ContextMenu) {
        // The keyboard's menu request reaches the view, not its viewport.
        if (static_cast<QContextMenuEvent *>(event)->reason() == QContextMenuEvent::Mouse)
            return false;
        popUpAtCurrent();
        return true;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *ke = static_cast<QKeyEvent *>(event);
    // Enter on the number pad carries the keypad modifier; dropping it makes that key equal to
    // Return. Other modifiers count, so Ctrl+Return is not taken.
    const Qt::KeyboardModifiers mods = ke->modifiers() & ~Qt::KeypadModifier;
    if ((ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) && mods == Qt::NoModifier) {
        openSelectedChat();
        return true;
    }
    if ((ke->key() == Qt::Key_Menu && mods == Qt::NoModifier) ||
        (ke->key() == Qt::Key_F10 && mods == Qt::ShiftModifier)) {
        popUpAtCurrent();
        return true;
    }
    return false;
}

void ContactListView::showToolTip(QEvent *event)
{
    // Nicknames and state messages come from the network: shown, never interpreted.
    auto *he = static_cast<QHelpEvent *>(event);
    const QModelIndex index = m_view->indexAt(he->pos());
    m_toolTip = rowToolTip(index);
    if (m_toolTip.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(he->globalPos(),
                           Qt::convertFromPlainText(m_toolTip, Qt::WhiteSpaceNoWrap),
                           m_view->viewport(), m_view->visualRect(index));
}

// True ends the event here, false lets the view handle it as usual. Clicks and paints are only
// observed and go on to the view; drags, drops, tooltips and menu requests on the viewport end
// here.
bool ContactListView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view && viewKeyEvent(event))
        return true;
    if (watched != m_view->viewport())
        return QObject::eventFilter(watched, event);

    switch (event->type()) {
    case QEvent::Paint:
        // Rows that wait to move do so by the end of the turn; a frame drawn before then
        // (an expose, a grab) shows them in place too.
        m_peer.contacts().settle();
        // Feeds holdPaintInBurst, which measures the next burst from this frame.
        m_lastPaintMs = m_peer.clock().elapsedMs();
        m_painted = true;
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto *me = static_cast<QMouseEvent *>(event);
        switch (me->button()) {
        // These are the codes that lastMouseButton reports. clicked and doubleClicked read them to
        // tell the buttons apart, so they must be set before either runs.
        case Qt::LeftButton:
            m_mouseButton = 1;
            break;
        case Qt::RightButton:
            m_mouseButton = 2;
            break;
        case Qt::MiddleButton:
            m_mouseButton = 4;
            break;
        default:
            m_mouseButton = 0;
            break;
        }
        // Away from any row indexAt gives an invalid index, whose row is -1. The first press of a
        // double-click has already selected the row, so doubleClicked can work from the selected
        // address.
        m_pressedRow = m_view->indexAt(me->position().toPoint()).row();
        // Only on a row: below the last one it would open the one selected before.
        if (event->type() == QEvent::MouseButtonDblClick && m_pressedRow >= 0)
            doubleClicked();
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto *me = static_cast<QMouseEvent *>(event);
        const int row = m_view->indexAt(me->position().toPoint()).row();
        // A click counts only when press and release fall on the same row. Pressing on row 2 and
        // letting go on row 4 does nothing here.
        if (row >= 0 && row == m_pressedRow)
            clicked(row, me->globalPosition().toPoint());
        m_pressedRow = -1;
        break;
    }
    case QEvent::MouseMove: {
        auto *me = static_cast<QMouseEvent *>(event);
        // Keeps toolTip() current as the pointer moves, without showing anything. Mouse tracking,
        // set in the constructor, brings these events with no button down.
        m_toolTip = rowToolTip(m_view->indexAt(me->position().toPoint()));
        break;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // Refused over a contact that cannot take files, so the pointer says so; the
        // enter is taken for any local files, or no move would follow it.
        auto *de = static_cast<QDragMoveEvent *>(event);
        // Asks only for addresses of some kind; whether they are local and who lies under the
        // pointer is left to dropTarget on the moves and the drop.
        const bool files = m_whyNoFiles && de->mimeData() && de->mimeData()->hasUrls();
        if (event->type() == QEvent::DragEnter && files)
            de->acceptProposedAction();
        else if (dropTarget(event).isEmpty())
            de->ignore();
        else
            de->acceptProposedAction();
        // Taken in either case, or the tree view would go on to judge the drag by its own rules
        // and could overturn the answer.
        return true;
    }
    case QEvent::Drop: {
        auto *de = static_cast<QDropEvent *>(event);
        // Judged afresh, as the contact under the pointer may have changed or lost the ability
        // since the last move.
        const QString ip = dropTarget(event);
        if (ip.isEmpty()) {
            de->ignore();
            return true;
        }
        QStringList paths;
        for (const QUrl &u : de->mimeData()->urls())
            paths << u.toLocalFile();
        de->acceptProposedAction();
        Q_EMIT m_window.filesDropped(ip, paths);
        return true;
    }
    case QEvent::ToolTip:
        showToolTip(event);
        return true;
    case QEvent::ContextMenu: {
        // The mouse already had its say on release; this is the keyboard's menu key.
        if (static_cast<QContextMenuEvent *>(event)->reason() != QContextMenuEvent::Mouse)
            popUpAtCurrent();
        return true;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
