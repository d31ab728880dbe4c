#include "history/history.h"

#include "chat/emoticons.h"
#include "chat/privatechats.h"
#include "chat/privatesession.h"
#include "conference/conference.h"
#include "conference/conferences.h"
#include "core/clock.h"
#include "core/colors.h"
#include "core/settingsstore.h"
#include "core/timetext.h"
#include "peer/peer.h"

#include <QDir>
#include <QFileInfo>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

namespace {
const QString kCrLf = QStringLiteral("\r\n");
constexpr int kPruneEveryMs = 60 * 60 * 1000;
constexpr size_t kMaxEarlyLines = 10000;
constexpr int kPruneAfterStartMs = 10000;
} // namespace

HistorySettings HistorySettings::load(const SettingsStore &store)
{
    HistorySettings s;
    auto number = [&](const QString &key, int fallback) {
        bool ok = false;
        const int v = store.get(zovi::kSecHistory, key).trimmed().toInt(&ok);
        return ok ? v : fallback;
    };
    s.enabled = number(QStringLiteral("Enabled"), 1) != 0;
    s.keepDays = std::clamp(number(QStringLiteral("KeepDays"), 0), 0, kMaxKeepDays);
    s.showPrevious = number(QStringLiteral("ShowPrevious"), 0) != 0;
    return s;
}

void HistorySettings::saveTo(SettingsStore &store) const
{
    store.save(zovi::kSecHistory, QStringLiteral("Enabled"), enabled ? "1" : "0");
    store.save(zovi::kSecHistory, QStringLiteral("KeepDays"), QString::number(keepDays));
    store.save(zovi::kSecHistory, QStringLiteral("ShowPrevious"), showPrevious ? "1" : "0");
}

History::History(Peer &peer, PrivateChats &chats, Conferences &conferences, QObject *parent)
    : QObject(parent), m_peer(peer), m_pruneTimer(new QTimer(this))
{
    connect(&chats, &PrivateChats::sessionMade, this,
            [this](PrivateSession *s) { attach(s); });
    connect(&conferences, &Conferences::conferenceCreated, this,
            [this](Conference *c) { attach(c); });
    m_pruneTimer->setInterval(kPruneEveryMs);
    connect(m_pruneTimer, &QTimer::timeout, this, &History::prune);
}

History::~History() = default;

QString History::pathIn(const QString &settingsFolder)
{
    return QDir(settingsFolder).filePath(zovi::kHistoryFileName);
}

void History::start(const QString &path)
{
    m_started = true;
    m_path = path;
    m_settings = HistorySettings::load(m_peer.store());
    std::vector<HistoryLine> early;
    early.swap(m_early);
    for (HistoryLine &l : early)
        record(std::move(l), false);
    // Opened at the first line or look, so that neither the first window nor the memory
    // of a quiet run pay for it; old lines to drop are a reason to look a while after.
    if (m_settings.keepDays > 0)
        QTimer::singleShot(kPruneAfterStartMs, this, [this] { store(); });
}

bool History::openStore()
{
    if (m_store)
        return true;
    if (!m_problem.isEmpty() || m_path.isEmpty())
        return false;
    auto store = std::make_unique<HistoryStore>();
    connect(store.get(), &HistoryStore::failed, this, &History::onFailed);
    connect(store.get(), &HistoryStore::deletionsDone, this, &History::changed);
    if (!store->open(m_path))
        return false; // onFailed has said why
    m_store = std::move(store);
    prune();
    m_pruneTimer->start();
    Q_EMIT changed();
    return true;
}

HistoryStore *History::store()
{
    if (!m_store && m_started && m_problem.isEmpty() &&
        (m_settings.enabled || QFileInfo::exists(m_path))) // off with no file: nothing to read
        openStore();
    return m_store && m_store->isOpen() ? m_store.get() : nullptr;
}

void History::onFailed(const QString &problem)
{
    if (!m_problem.isEmpty())
        return;
    m_problem = problem;
    m_pruneTimer->stop();
    m_peer.appendNotice(QLatin1String("--- no conversation history for this run: ") + problem +
                            QLatin1String(" ---") + kCrLf,
                        zovi::kOfflineRed);
    // Not deleted here: the store may be inside one of its own calls.
    if (m_store)
        m_store.release()->deleteLater();
    Q_EMIT changed();
}

void History::apply(const HistorySettings &s)
{
    const bool prunes = s.keepDays != m_settings.keepDays;
    m_settings = s;
    m_settings.keepDays = std::clamp(m_settings.keepDays, 0, HistorySettings::kMaxKeepDays);
    m_settings.saveTo(m_peer.store());
    m_peer.store().sync();
    if (!m_started)
        return;
    if (m_settings.enabled)
        store();
    if (prunes)
        prune();
}

void History::prune()
{
    HistoryStore *st = store();
    if (!st || m_settings.keepDays <= 0)
        return;
    const QDateTime cutoff = m_peer.clock().now().addDays(-m_settings.keepDays);
    st->deleteOlderThan(cutoff.toMSecsSinceEpoch());
}

void History::attach(PrivateSession *session)
{
    connect(session, &PrivateSession::lineShown, this,
            [this, session](bool sent, const QString &nickname, const QString &text) {
                HistoryLine l;
                l.kind = HistoryLine::Kind::Private;
                l.sent = sent;
                l.address = session->rIP();
                l.nickname = nickname;
                l.text = text;
                record(std::move(l));
            });
    // Only when the window opens, not when its Clear button empties it.
    connect(
        session, &PrivateSession::transcriptCleared, this,
        [this, session] { showPrevious(session); }, Qt::SingleShotConnection);
}

void History::attach(Conference *conference)
{
    connect(conference, &Conference::lineShown, this,
            [this, conference](bool sent, const QString &ip, const QString &nickname,
                               const QString &text) {
                HistoryLine l;
                l.kind = HistoryLine::Kind::Conference;
                l.sent = sent;
                l.address = ip;
                l.nickname = nickname;
                l.host = conference->hostAddress();
                l.conference = conference->slot();
                l.text = text;
                record(std::move(l));
            });
}

void History::record(HistoryLine line, bool stamp)
{
    if (stamp)
        line.at = m_peer.clock().now().toMSecsSinceEpoch();
    if (!m_started) {
        // Lines shown before the program names the file are kept for it.
        if (m_early.size() < kMaxEarlyLines)
            m_early.push_back(std::move(line));
        return;
    }
    if (!m_settings.enabled)
        return;
    if (HistoryStore *st = store())
        st->append(line);
}

void History::showPrevious(PrivateSession *session)
{
    HistoryStore *st = store();
    if (!m_settings.showPrevious || !st)
        return;
    const QVector<HistoryLine> earlier =
        st->lastPrivateLines(session->rIP(), HistorySettings::kPreviousLines);
    QTextDocument *doc = session->transcript();
    QTextCursor block(doc);
    block.beginEditBlock();
    for (const HistoryLine &l : earlier) {
        const QDateTime when = QDateTime::fromMSecsSinceEpoch(l.at);
        transcript::appendText(doc,
                               QLatin1Char('[') + timetext::shortDate(when.date()) +
                                   QLatin1Char(' ') + timetext::timeNoSeconds(when.time()) +
                                   QLatin1String("] ") + l.nickname + QLatin1String("> "),
                               zovi::kGrey);
        transcript::appendWithEmoticons(doc, l.text, zovi::kGrey);
        transcript::appendText(doc, kCrLf, zovi::kGrey);
    }
    block.endEditBlock();
}

void History::deleteContact(const QString &address)
{
    if (HistoryStore *st = store())
        st->deletePrivateWith(address);
}

bool History::deleteAll()
{
    if (HistoryStore *st = store()) {
        const bool ok = st->deleteAll();
        Q_EMIT changed();
        return ok;
    }
    // A file left while history was off, or a damaged one, goes as well.
    if (m_path.isEmpty())
        return true;
    if (!HistoryStore::removeFiles(m_path))
        return false;
    m_problem.clear();
    if (m_started && m_settings.enabled)
        openStore();
    Q_EMIT changed();
    return true;
}
