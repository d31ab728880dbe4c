<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
<context>
    <name>Conference</name>
    <message>
        <source>--- The list names more than %1 participants: only the first %1 are shown.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ConferenceWindow</name>
    <message>
        <source>Conversation</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The lines of this conference</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Message</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The line to send to the conference</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Participants</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The people in this conference</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ContactListView</name>
    <message>
        <source>Contacts</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>People on the network: nickname and status. Return opens a private chat, the menu key or Shift+F10 the contact&apos;s commands.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nickname &amp;&amp; status</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>User(s) full details</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Users &amp;details</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Private Chat</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Buzz User</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Invite to Conference #&amp;%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Send &amp;Contacts</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Re&amp;move User</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>I&amp;nvite user</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>I&amp;nvite user &apos;%1&apos;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Net send message to &apos;%1&apos;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Private chat with &apos;%1&apos;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Buzz &apos;%1&apos;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove %1 off-line contacts from the list</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove &apos;%1&apos; from the list</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Send &amp;contacts to &apos;%1&apos;</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>LogPane</name>
    <message>
        <source>Log</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Who came on line and went off line, newest last</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>LoginWindow</name>
    <message>
        <source>ZOVI-Chat</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Welcome to ZOVI-Chat!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please, choose a nickname for this session</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>NickName:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MainStatusBar</name>
    <message>
        <source>Status: not connected</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>&amp;File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Users</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Network scan...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Add offline user...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Tools</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Options...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Conference</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Create &amp;new...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>View &amp;invitations...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;About </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Tip of the day...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show &amp;Log Window</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mute Buzz</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Rescan</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>OwnStatusControls</name>
    <message>
        <source>Personalized State</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Autoreply</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Set</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>AutoReply text</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Online</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Busy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Away</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Peer</name>
    <message>
        <source>« ZOVI-Chat [today:%1 - now:%2] Ready »</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PrivateWindow</name>
    <message>
        <source>Conversation</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The lines sent and received in this chat</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Message</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The message to send to the contact</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>StartWarnings</name>
    <message>
        <source>Nobody can reach you: ZOVI-Chat %1.

It tries again every few seconds.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ZOVI-Chat cannot save its settings: %1.

What changes in this session (new contacts, states, options) is lost at exit unless that is mended first.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TrayIcon</name>
    <message>
        <source>1 unread message</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 unread messages</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>UnloadSequence</name>
    <message>
        <source>The settings and the contact list could not be saved.

The file there is unchanged: this session&apos;s changes are lost unless saving works.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The settings and the contact list could not be saved to %1.

The file there is unchanged: this session&apos;s changes are lost unless saving works.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Retry</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quit without saving</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>timetext</name>
    <message>
        <source>short date</source>
        <comment>A QDate format for the dates of log lines and transcripts, such as d MMM yyyy; &apos;short date&apos; keeps the locale&apos;s short form</comment>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
