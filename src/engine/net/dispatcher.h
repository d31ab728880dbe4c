#pragma once

#include <QChar>
#include <QColor>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

class ContactList;
struct Envelope;

// What a family handler knows of a known sender.
struct SenderContext
{
    QString ip;
    QString nickname;
    int privateWin = 0; // index into the private windows, 0 when none
    // How the datagram came: the address is all a plain peer has to show for itself, the
    // link proves the certificate, and a copy of ours that speaks the link sends its
    // private chat there, so the same over UDP from its address may be anyone's.
    enum class Via : char { Plain, Link, Unlinked };
    Via via = Via::Plain;
    bool verified() const { return via == Via::Link; }
    bool unlinked() const { return via == Via::Unlinked; }
};

// Hands each datagram of a known sender to the feature that registered its command word
// or, failing that, its leading character; an unlisted sender is admitted by an
// announcement and otherwise ignored. What nobody handles ends as a grey line in the log.
class Dispatcher
{
public:
    using Handler = std::function<void(const Envelope &, const SenderContext &)>;
    using LogLine = std::function<void(const QString &text, const QColor &color)>;

    Dispatcher(ContactList &contacts, std::function<QString()> ownIp, LogLine log);

    // Each word and character has one owner; a second claim is a programming error.
    // Words of families that are not built yet are reserved, and handled by nobody,
    // until their feature is added and they leave the reserved list.
    void onWord(const QString &word, Handler handler);
    void onLeading(QChar first, Handler handler);
    // Runs once for each sender that an announcement has just made a contact, after its
    // row exists; one listener.
    void onAdmitted(Handler handler) { m_admitted = std::move(handler); }

    void dispatch(const QString &sourceIp, const QByteArray &datagram,
                  SenderContext::Via via = SenderContext::Via::Plain);

    static const QStringList &reservedWords();
    static const QVector<QChar> &reservedLeading();

private:
    void admit(const QString &sourceIp, const Envelope &e, SenderContext::Via via);
    void claim(const QString &word, Handler handler);

    ContactList &m_contacts;
    std::function<QString()> m_ownIp;
    LogLine m_log;
    QHash<QString, Handler> m_words;
    std::vector<std::pair<QChar, Handler>> m_leading;
    Handler m_admitted;
};
