/*
 * Keeps the contacts as a table model whose rows are found by address and sorted lazily by state.
 * m_rows owns the entries, while m_byAddress and m_dirty hold plain pointers to them, so an entry
 * must leave both before it is destroyed. A setter edits the entry and tells the views; if the
 * sort key changed, the entry also becomes dirty. The caller then asks for the move with resort(),
 * and settle() carries it out before row numbers are read. Loading and storing use numbered slots
 * closed by an end marker.
 */
#include "contacts/contactlist.h"

#include "core/appsettings.h"
#include "core/limits.h"
#include "core/settingsstore.h"

#include <algorithm>

namespace {
const QString kEndMarker = QStringLiteral("255.255.255.255");
const QString kUnknown = QStringLiteral("[unknown]");
// A state is a sort prefix of two characters and the nickname.
constexpr int kMaxState = 2 + zovi::kMaxNickname;
} // namespace

// Empty text, text that is no number and numbers below 1 all give 0.
int Contact::privateWindowIndex() const
{
    bool ok = false;
    const int v = privateWin.toInt(&ok);
    return ok && v > 0 ? v : 0;
}

// With the prefix in front, rows group by mark first and by nickname within a mark.
QString ContactList::stateKey(PresenceMark mark, const QString &nickname)
{
    return marks::sortPrefix(mark) + nickname.toUpper();
}

ContactList::ContactList(QObject *parent) : QAbstractTableModel(parent) {}
ContactList::~ContactList() = default;

int ContactList::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

int ContactList::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ContactList::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return {};
    // shownAt(), not at(): at() may re-sort, which would move rows while a view is in the middle
    // of reading them.
    const Contact &c = shownAt(index.row());
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case ColNickname: return c.nickname;
        case ColWorkstation: return c.workstation;
        case ColIpAddress: return c.address;
        case ColState: return c.state;
        case ColPrivateWin: return c.privateWin;
        case ColAvatarNum: return c.avatarNum;
        case ColStateMessage: return c.stateMessage;
        default: return {};
        }
    case Qt::DecorationRole:
        if (index.column() == ColNickname && m_iconProvider)
            return m_iconProvider(c.mark);
        return {};
    case Qt::ToolTipRole:
        return c.stateMessage.isEmpty() ? c.nickname
                                        : c.nickname + QLatin1String(": ") + c.stateMessage;
    case IconKeyRole:
        return c.iconName();
    default:
        return {};
    }
}

QVariant ContactList::headerData(int section, Qt::Orientation o, int role) const
{
    if (o != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const char *const names[] = {QT_TR_NOOP("Nickname"),
                                        QT_TR_NOOP("Workstation"),
                                        QT_TR_NOOP("IP Address"),
                                        QT_TR_NOOP("State"),
                                        "PrivateWin",
                                        "AvatarNum",
                                        ""};
    return section >= 0 && section < ColumnCount ? tr(names[section]) : QVariant();
}

void ContactList::setIconProvider(std::function<QVariant(PresenceMark)> provider)
{
    m_iconProvider = std::move(provider);
}

ContactList::Entry *ContactList::entryOf(const QString &ip) const
{
    return m_byAddress.value(ip, nullptr);
}

// Settles first, since a waiting re-sort would make the number stale as soon as it ran.
int ContactList::rowOfAddress(const QString &ip) const
{
    settle();
    const Entry *e = entryOf(ip);
    return e ? e->row : -1;
}

int ContactList::rowOfKey(const QString &key) const
{
    return key.startsWith(QLatin1String("IP")) ? rowOfAddress(key.mid(2)) : -1;
}

// Needs no settle(), as the order plays no part. Entries live on the heap and a re-sort moves just
// their owners, so the pointer holds until the row is removed.
const Contact *ContactList::find(const QString &ip) const
{
    const Entry *e = entryOf(ip);
    return e ? &e->c : nullptr;
}

// seq breaks ties between equal keys, so no two entries compare equal: std::sort then gives the
// same order as a stable sort, and a binary search has exactly one right place.
bool ContactList::lessThan(const Entry *a, const Entry *b)
{
    const int c = a->folded.compare(b->folded);
    return c < 0 || (c == 0 && a->seq < b->seq);
}

// Both ends are included. When the last row has just been removed, from is greater than to and
// nothing happens.
void ContactList::reindex(int from, int to)
{
    for (int i = from; i <= to; ++i)
        m_rows[size_t(i)]->row = i;
}

bool ContactList::add(const QString &key, const QString &nickname, PresenceMark mark,
                      const QString &tag, const QString &workstation, const QString &address,
                      const QString &state)
{
    // The tag decides what counts as a duplicate, not the key. Testing it before the limit keeps a
    // known address from raising rowRefusedFull() on a full list.
    if (entryOf(tag))
        return false;
    if (isFull()) {
        Q_EMIT rowRefusedFull();
        return false;
    }
    // The new row stays last until the next resort(), not the one that waits.
    settle();
    auto e = std::make_unique<Entry>();
    e->c.key = key;
    e->c.nickname = zovi::cutField(nickname, zovi::kMaxNickname);
    e->c.mark = mark;
    e->c.tag = tag;
    e->c.workstation = zovi::cutField(workstation, zovi::kMaxWorkstation);
    e->c.address = address;
    e->c.state = zovi::cutField(state, kMaxState);
    e->folded = e->c.state.toLower();
    e->seq = m_nextSeq++;
    // New rows go to the end, as the list control appends; resort() places them.
    const int row = count();
    e->row = row;
    // Dirty from the start: the end of the list is seldom its sorted place, and the binary
    // searches rely on every row that is not dirty being in order.
    e->dirty = true;
    m_dirty.push_back(e.get());
    m_byAddress.insert(tag, e.get());
    beginInsertRows(QModelIndex(), row, row);
    m_rows.push_back(std::move(e));
    endInsertRows();
    return true;
}

bool ContactList::remove(const QString &ip)
{
    Entry *e = entryOf(ip);
    if (!e)
        return false;
    const int row = e->row;
    // The erase from m_rows below destroys the entry, so a pointer left in m_dirty would dangle at
    // the next re-sort.
    m_dirty.erase(std::remove(m_dirty.begin(), m_dirty.end(), e), m_dirty.end());
    m_byAddress.remove(ip);
    beginRemoveRows(QModelIndex(), row, row);
    m_rows.erase(m_rows.begin() + row);
    reindex(row, count() - 1);
    endRemoveRows();
    return true;
}

int ContactList::removeAll(const QStringList &ips)
{
    // The row numbers gathered below must not shift, and sorted rows also make longer runs, hence
    // fewer signals to the views.
    settle();
    std::vector<int> rows;
    rows.reserve(size_t(ips.size()));
    for (const QString &ip : ips)
        if (const Entry *e = entryOf(ip))
            rows.push_back(e->row);
    std::sort(rows.begin(), rows.end());
    // An address given twice yields its row twice; without this the runs would break up and a
    // wrong row would be removed as well.
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (const int r : rows) {
        Entry *e = m_rows[size_t(r)].get();
        if (e->dirty)
            m_dirty.erase(std::remove(m_dirty.begin(), m_dirty.end(), e), m_dirty.end());
        m_byAddress.remove(e->c.tag);
    }
    // From the last run up: the rows below a run keep their numbers until it goes.
    size_t end = rows.size();
    // Rows 2, 3, 4 and 7 go as 7 first, then 2 to 4 in one step. Starting from the top would shift
    // the numbers still to be used.
    while (end > 0) {
        size_t start = end - 1;
        while (start > 0 && rows[start - 1] == rows[start] - 1)
            --start;
        const int first = rows[start];
        const int last = rows[end - 1];
        beginRemoveRows(QModelIndex(), first, last);
        m_rows.erase(m_rows.begin() + first, m_rows.begin() + last + 1);
        reindex(first, count() - 1);
        endRemoveRows();
        end = start;
    }
    return int(rows.size());
}

// The flag keeps an entry from entering m_dirty twice. The row is repainted where it stands now;
// moving it is left to the caller's resort().
void ContactList::changed(Entry *e, int firstCol, int lastCol, bool keyChanged)
{
    if (keyChanged && !e->dirty) {
        e->dirty = true;
        m_dirty.push_back(e);
    }
    Q_EMIT dataChanged(index(e->row, firstCol), index(e->row, lastCol));
}

bool ContactList::setIdentity(const QString &ip, const QString &wholeNickname,
                              const QString &wholeWorkstation, const QString &address)
{
    Entry *e = entryOf(ip);
    if (!e)
        return false;
    const QString nickname = zovi::cutField(wholeNickname, zovi::kMaxNickname);
    const QString workstation = zovi::cutField(wholeWorkstation, zovi::kMaxWorkstation);
    // Compared after cutting, so an overlong name that is cut to the present one signals nothing.
    // True means that the row exists, not that it changed.
    if (e->c.nickname == nickname && e->c.workstation == workstation && e->c.address == address)
        return true;
    e->c.nickname = nickname;
    e->c.workstation = workstation;
    e->c.address = address;
    // The state is left alone, so a new nickname does not affect the sorting until setPresence()
    // builds a new key. The lookup also stays on the tag, whatever the address column says.
    changed(e, ColNickname, ColIpAddress, false);
    return true;
}

bool ContactList::setPresence(const QString &ip, PresenceMark mark)
{
    const Entry *e = entryOf(ip);
    return e && setPresence(ip, mark, stateKey(mark, e->c.nickname));
}

bool ContactList::setPresence(const QString &ip, PresenceMark mark, const QString &wholeState)
{
    Entry *e = entryOf(ip);
    if (!e)
        return false;
    const QString state = zovi::cutField(wholeState, kMaxState);
    if (e->c.mark == mark && e->c.state == state)
        return true;
    // A mark may change while the state text stays the same; the row is then repainted but keeps
    // its place.
    const bool keyChanged = e->c.state != state;
    e->c.mark = mark;
    e->c.state = state;
    // folded must change together with the dirty mark: a new key on a row that counts as clean
    // would mislead the binary searches.
    if (keyChanged)
        e->folded = state.toLower();
    changed(e, ColNickname, ColState, keyChanged);
    return true;
}

bool ContactList::setStateMessage(const QString &ip, const QString &wholeMessage)
{
    Entry *e = entryOf(ip);
    if (!e)
        return false;
    const QString message = zovi::cutField(wholeMessage, zovi::kMaxStateText);
    if (e->c.stateMessage != message) {
        e->c.stateMessage = message;
        changed(e, ColStateMessage, ColStateMessage, false);
    }
    return true;
}

bool ContactList::setPrivateWin(const QString &ip, const QString &value)
{
    Entry *e = entryOf(ip);
    if (!e)
        return false;
    e->c.privateWin = value;
    changed(e, ColPrivateWin, ColPrivateWin, false);
    return true;
}

bool ContactList::setAvatarNum(const QString &ip, const QString &value)
{
    Entry *e = entryOf(ip);
    if (!e)
        return false;
    e->c.avatarNum = value;
    changed(e, ColAvatarNum, ColAvatarNum, false);
    return true;
}

// Two flags, because the order may be read before the queued call runs. m_resortDue says a re-sort
// is owed, m_resortQueued that a call is on its way; a call that finds the work done does nothing,
// and a resort() made meanwhile shares it.
void ContactList::resort()
{
    if (m_dirty.empty())
        return;
    m_resortDue = true;
    if (m_resortQueued)
        return;
    // Normal priority: the turn's repaint, a low-priority event, comes after it.
    m_resortQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_resortQueued = false;
            settle();
        },
        Qt::QueuedConnection);
}

// Dirty rows alone do not trigger a move; resort() must have been called.
void ContactList::settle() const
{
    // Moving rows is not a change of the contacts: readers of a const list may do it.
    if (m_resortDue)
        const_cast<ContactList *>(this)->resortNow();
}

void ContactList::resortNow()
{
    // Cleared before any row moves, so a slot that calls at() or rowOfAddress() during the move
    // signals does not start a second re-sort. m_dirty can be empty here when the changed rows
    // have been removed since.
    m_resortDue = false;
    if (m_dirty.empty())
        return;
    // A single row is reported to the views as a move, several as one layout change.
    if (m_dirty.size() == 1) {
        Entry *e = m_dirty.front();
        m_dirty.clear();
        e->dirty = false;
        moveOne(e);
    } else {
        mergeDirty();
    }
    Q_EMIT resorted();
}

void ContactList::moveOne(Entry *e)
{
    // Every other row is in order: the changed one moves into place.
    const int from = e->row;
    int lo = 0;
    int hi = count() - 1; // positions among the rows without e
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        // Steps over e itself. With five rows and row 1 now belonging between rows 3 and 4, mid 2
        // reads row 3 and mid 3 reads row 4, which gives to = 3.
        const int idx = mid >= from ? mid + 1 : mid;
        if (lessThan(m_rows[size_t(idx)].get(), e))
            lo = mid + 1;
        else
            hi = mid;
    }
    const int to = lo;
    if (to == from)
        return;
    // Qt counts the destination before the row is taken out, so a move down names one row further:
    // 1 to 3 is passed as 4. It refuses a move onto the same place, hence the return above.
    beginMoveRows(QModelIndex(), from, from, QModelIndex(), to > from ? to + 1 : to);
    // Only the rows in between shift.
    const auto first = m_rows.begin();
    if (to < from)
        std::rotate(first + to, first + from, first + from + 1);
    else
        std::rotate(first + from, first + from + 1, first + to + 1);
    reindex(qMin(from, to), qMax(from, to));
    endMoveRows();
}

void ContactList::mergeDirty()
{
    // The rows that did not change are still in order: the changed ones, sorted among
    // themselves, go in where a binary search puts them, as a full stable sort would
    // place them, without comparing every row again.
    std::vector<Entry *> changedRows = std::move(m_dirty);
    m_dirty.clear();
    std::sort(changedRows.begin(), changedRows.end(), lessThan);

    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Persistent indexes, such as a view's selection, must follow their contacts. The entries are
    // remembered because row numbers change below.
    const QModelIndexList before = persistentIndexList();
    std::vector<Entry *> held;
    held.reserve(size_t(before.size()));
    for (const QModelIndex &i : before)
        held.push_back(m_rows[size_t(i.row())].get());

    std::vector<std::unique_ptr<Entry>> rest;
    rest.reserve(m_rows.size() - changedRows.size());
    for (auto &p : m_rows) {
        // The dirty flags and the list of changed rows must name the same entries: one flagged but
        // not listed would be released here and never owned again.
        if (p->dirty)
            p.release(); // owned again below, by its new slot
        else
            rest.push_back(std::move(p));
    }
    m_rows.clear();
    auto restAt = rest.begin();
    for (Entry *e : changedRows) {
        e->dirty = false;
        // Both sequences are sorted, so each search starts where the last one ended. With B, D, F
        // at rest and C, E changed, B and C go in, then D and E, and F follows after the loop.
        const auto place = std::lower_bound(
            restAt, rest.end(), e,
            [](const std::unique_ptr<Entry> &r, const Entry *x) { return lessThan(r.get(), x); });
        std::move(restAt, place, std::back_inserter(m_rows));
        restAt = place;
        m_rows.emplace_back(e);
    }
    std::move(restAt, rest.end(), std::back_inserter(m_rows));
    // Must come before the new indexes are built, as they read the row from each entry.
    reindex(0, count() - 1);

    QModelIndexList after;
    after.reserve(before.size());
    for (int i = 0; i < before.size(); ++i)
        after << index(held[size_t(i)]->row, before.at(i).column());
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

bool ContactList::loadFrom(const SettingsStore &store)
{
    bool whole = true;
    for (int i = 1;; ++i) {
        const QString n = QString::number(i);
        // The marker is also the default, so an empty store or a gap in the numbering ends the
        // list.
        const QString address = store.get(zovi::kSecUsers, QLatin1String("IP") + n, kEndMarker);
        if (address == kEndMarker)
            break;
        // Tested after the marker, so a store with exactly kMaxRows rows still counts as whole.
        if (isFull()) {
            whole = false;
            break;
        }
        const QString nick = store.get(zovi::kSecUsers, QLatin1String("Nn") + n, kUnknown);
        const QString ws = store.get(zovi::kSecUsers, QLatin1String("Ws") + n, kUnknown);
        // A second slot with the same address (a hand-edited store) is skipped.
        if (entryOf(address))
            continue;
        // The stored nickname as it is, not in capitals: the key is compared without case.
        add(QLatin1String("IP") + address, nick, PresenceMark::Unknown, address, ws, address,
            marks::sortPrefix(PresenceMark::Unknown) + nick);
    }
    // The rows stand in slot order until the event loop turns or the order is read.
    resort();
    return whole;
}

// Row 0 goes to IP1, Ws1 and Nn1. at() settles first, so slots follow the sorted order. Mark and
// state are not written; loadFrom() starts each row as Unknown.
void ContactList::storeRow(SettingsStore &store, int row) const
{
    const Contact &c = at(row);
    const QString n = QString::number(row + 1);
    store.save(zovi::kSecUsers, QLatin1String("IP") + n, c.tag);
    store.save(zovi::kSecUsers, QLatin1String("Ws") + n, c.workstation);
    store.save(zovi::kSecUsers, QLatin1String("Nn") + n, c.nickname);
}

// With three rows the marker goes to IP4. Slots left above it from a longer list are then not read
// by loadFrom().
void ContactList::storeEndMarker(SettingsStore &store) const
{
    store.save(zovi::kSecUsers, QLatin1String("IP") + QString::number(count() + 1), kEndMarker);
}
