#pragma once

#include <QString>

class ContactList;
struct CommandLine;

namespace zovi {
// Where "--send-file" sends: a contact's address, or any device that takes files.
struct SendFileTarget
{
    QString host; // empty when error says why
    quint16 port = 53317;
    QString error;
};

// TARGET is ADDRESS, ADDRESS:PORT, or a contact's nickname (as "--send" takes it).
SendFileTarget resolveSendFileTarget(const ContactList &contacts, const QString &target);

// All of "--send-file" with the settings of cl, on its own: 0 when every file arrived,
// 3 when the receiver declined, 1 on a failure, 2 for a bad request. Progress goes to
// stderr when that is a terminal; what failed is said there in any case.
int runSendFileCommand(const CommandLine &cl);
} // namespace zovi
