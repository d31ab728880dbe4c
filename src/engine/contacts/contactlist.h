#pragma once

#include "contacts/presencemark.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class SettingsStore;

// One known peer, a row of the main window's contact list.
struct Contact
{
    QString key;          // "IP" + address
    QString nickname;     // column 1, the row's text
    QString tag;          // the address datagrams go to, and the lookup field
    PresenceMark mark = PresenceMark::Unknown;
    QString workstation;  // column 2
    QString address;      // column 3
    QString state;        // column 4, the hidden sort key
    QString privateWin;   // column 5, hidden
    QString avatarNum;    // column 6, hidden
    QString stateMessage; // column 7

    int privateWindowIndex() const;
    // The picture's name, as the list draws it.
    QString iconName() const { return marks::iconName(mark); }
};

// The contact list, kept in ascending order of "State" ignoring case. Changes to a row
// do not move it until resort(), as the list control re-sorts only when told to; the
// rows then move at the next turn of the event loop, before anything is drawn, or as
// soon as the order is read, so that a burst of answers costs one re-sort.
class ContactList : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column {
        ColNickname,
        ColWorkstation,
        ColIpAddress,
        ColState,
        ColPrivateWin,
        ColAvatarNum,
        ColStateMessage,
        ColumnCount
    };
    enum Role { IconKeyRole = Qt::UserRole + 1 };
    // Rows at most, however they come: announcements, passed-on contacts, the add dialog
    // and the settings. Every scan asks each row and every exit says goodbye to each, so
    // the list is also how far one copy can be made to reflect traffic.
    static constexpr int kMaxRows = 5000;

    // The "State" of a row: the sort prefix of its mark and the nickname in capitals.
    static QString stateKey(PresenceMark mark, const QString &nickname);

    explicit ContactList(QObject *parent = nullptr);
    ~ContactList() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

    // The picture for a mark; set by whoever shows the list.
    void setIconProvider(std::function<QVariant(PresenceMark)> provider);

    int count() const { return int(m_rows.size()); }
    // The row in the list's order.
    const Contact &at(int row) const
    {
        settle();
        return shownAt(row);
    }
    // The row as the views have it now, for a row they name: a re-sort that waits has
    // not reached them yet.
    const Contact &shownAt(int row) const { return m_rows[size_t(row)]->c; }
    // The row whose tag is the address, or -1.
    int rowOfAddress(const QString &ip) const;
    int rowOfKey(const QString &key) const;
    const Contact *find(const QString &ip) const;

    // Adds a row with the sub-items that follow the address empty, at the end until the
    // next re-sort. Refuses a key that is taken, and any row beyond kMaxRows (saying
    // rowRefusedFull()): false. Nickname, workstation and state are cut to their bounds.
    bool add(const QString &key, const QString &nickname, PresenceMark mark, const QString &tag,
            const QString &workstation, const QString &address, const QString &state);
    bool remove(const QString &ip);
    // Removes the rows of those addresses that are listed, a run of neighbouring rows at a
    // time (rows of one state sit together), and returns how many went.
    int removeAll(const QStringList &ips);

    // The row is given by address; false when there is none.
    bool setIdentity(const QString &ip, const QString &nickname, const QString &workstation,
                     const QString &address);
    bool setPresence(const QString &ip, PresenceMark mark, const QString &state);
    // The same with the state key made from the row's nickname.
    bool setPresence(const QString &ip, PresenceMark mark);
    bool setStateMessage(const QString &ip, const QString &message);
    bool setPrivateWin(const QString &ip, const QString &value);
    bool setAvatarNum(const QString &ip, const QString &value);

    // Puts the rows changed since the last call where they belong, soon (see above). Rows
    // changed before it happens move with them.
    void resort();
    // Does the re-sort that waits, if any, now.
    void settle() const;

    bool isFull() const { return count() >= kMaxRows; }

    // The "Users" section: rows in order, then the end marker. False when it holds more
    // than kMaxRows rows: the rest is left out, and gone from the store at the next save.
    bool loadFrom(const SettingsStore &store);
    void storeRow(SettingsStore &store, int row) const;
    void storeEndMarker(SettingsStore &store) const;

    // The selected row's address, "" when none; the list view sets it.
    QString selectedAddress;

Q_SIGNALS:
    void resorted();
    // add() refused a row because the list holds kMaxRows.
    void rowRefusedFull();

private:
    struct Entry
    {
        Contact c;
        QString folded; // "State" without case, the sort key
        quint64 seq = 0; // keeps equal keys in the order they came
        int row = 0;
        bool dirty = false;
    };
    Entry *entryOf(const QString &ip) const;
    void changed(Entry *e, int firstCol, int lastCol, bool keyChanged);
    static bool lessThan(const Entry *a, const Entry *b);
    void reindex(int from, int to);
    void resortNow();
    void moveOne(Entry *e);
    void mergeDirty();

    std::vector<std::unique_ptr<Entry>> m_rows;
    QHash<QString, Entry *> m_byAddress;
    std::vector<Entry *> m_dirty;
    quint64 m_nextSeq = 0;
    bool m_resortDue = false;
    bool m_resortQueued = false;
    std::function<QVariant(PresenceMark)> m_iconProvider;
};
