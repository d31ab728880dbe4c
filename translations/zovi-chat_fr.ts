<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
<context>
    <name>AboutBox</name>
    <message>
        <source>Fingerprint of this computer:</source>
        <translation>Empreinte de cet ordinateur :</translation>
    </message>
    <message>
        <source>none: no certificate could be made</source>
        <translation>aucune : aucun certificat n&apos;a pu être créé</translation>
    </message>
    <message>
        <source>About ZOVI-Chat</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A simple messenger that works with UDP/IP and it&apos;s been intended for use on a small LAN</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This program comes with no warranty of any kind. Messages travel over the local network unencrypted: anyone on it can read them, and anyone can pretend to be anyone. Use it among people you trust.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;System Info...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Version %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>System Information Is Unavailable At This Time</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>AboutControls</name>
    <message>
        <source>No user selected!</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>AddUserDialog</name>
    <message>
        <source>Add offline user</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Insert user information</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Resolve</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nickname</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Workstation</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>IP Address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>IP Address already used by another user</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please fill all the fields</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You can&apos;t add yourself...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please enter the IP address of another computer: four numbers from 0 to 255 with dots between them, such as 192.168.1.20</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The contact list is full (%1 contacts): remove some first</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Type the workstation&apos;s name first, then press Resolve.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Looking up %1...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 could not be looked up: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 has no IPv4 address: type its IP address instead.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No computer called %1 was found: check the name, or type its IP address.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>AppSettings</name>
    <message>
        <source>--- UDPPort %1 is not a port (1-65535): using %2 ---</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Autostart</name>
    <message>
        <source>Chat with the people on your local network, without a server</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the folder %1 cannot be made</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Buzz</name>
    <message>
        <source>BUZZ!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is buzzing you...</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Conference</name>
    <message>
        <source>--- The list names more than %1 participants: only the first %1 are shown.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 (you)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Conference #%1 (Hosted here) - ZOVI-Chat</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Conference #%1 (Hosted by &apos;%2&apos;) - ZOVI-Chat</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Conference #%1 </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Last message: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--- %1 joined the conference</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--- %1 refused to partecipate to conf</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(unknown)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--- %1 left the conference.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--- This conference is terminated.</source>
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
    <message>
        <source>NickName</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Refresh list</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Kick user</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show/Hide partecipants</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show/Hide avatars</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Send</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Date&amp;&amp;Time</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Emoticons</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Avatars</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Closing that window will terminate the conference. Proceed?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Leave the conference?</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ConferenceWindows</name>
    <message>
        <source>Sorry, conf windows are over!!!</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ContactExchange</name>
    <message>
        <source>--- %2 (%3) passed on more than %1 contacts; the rest are ignored this run ---</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ContactList</name>
    <message>
        <source>Nickname</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Workstation</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>IP Address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>State</source>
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
    <name>DesktopNotifier</name>
    <message>
        <source>Open</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Dispatcher</name>
    <message>
        <source>--- unsupported command received (%1) ---</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--- garbage received  (%1) ---</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DisplayProbe</name>
    <message>
        <source>DISPLAY is not set</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>DISPLAY=%1 names no display</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>DISPLAY=%1: nothing answers at %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>DISPLAY=%1: nothing answers on port %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>WAYLAND_DISPLAY is not set</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>WAYLAND_DISPLAY=%1 but XDG_RUNTIME_DIR is not set</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>WAYLAND_DISPLAY=%1: nothing answers at %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no DISPLAY or WAYLAND_DISPLAY is set</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>WAYLAND_DISPLAY is set but no Wayland platform plugin is installed, and DISPLAY is not set</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ExchangeWindows</name>
    <message>
        <source>Are you sure you want to remove the user &apos;%1&apos; on workstation &apos;%2&apos; (%3) ?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>and %1 more</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Are you sure you want to remove these %1 users?
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please confirm user removal</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FirewallHint</name>
    <message>
        <source>--- no contact has answered for %1 seconds, and nothing at all has arrived: if they are on line, a firewall may be blocking UDP port %2. To let it through, with ufw: %3 ; with firewalld: %4 ---</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>History</name>
    <message>
        <source>--- the conversation history is back ---</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--- the conversation history cannot be written for now: %1; the lines are kept and written when it can be ---</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--- the conversation history is back: the kept lines are written but the %1 oldest, which did not fit in memory ---</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--- the conversation history is back: the kept lines are written ---</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--- the conversation history file %1 was removed or replaced while the program ran; the history goes on in the file now there ---</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--- no conversation history for now: %1; the lines are kept and written when it can be ---</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--- no conversation history for this run: %1 ---</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>HistoryControls</name>
    <message>
        <source>&amp;History...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;History of this conversation...</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>HistoryPlace</name>
    <message>
        <source>--- the conversation history is in %1; an older one at %2 was left as it is (remove it when it is not needed) ---</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--- the conversation history stays at %1 and is used there: it could not be moved to %2 (%3) ---</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the folder %1 cannot be made</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 cannot be removed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--- the conversation history moved to %1 ---</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the copy differs from the file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 cannot be renamed</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>HistoryStore</name>
    <message>
        <source>its version cannot be read</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it was written by a newer version (schema %1); it is left as it is</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it is not a history file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the SQLite driver of Qt SQL is not installed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>read</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>opened</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>created</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>written</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 cannot be %2: %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>unknown error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 cannot be removed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it is damaged (%1); it is left as it is</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it cannot be put in WAL mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the file was removed or replaced</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>HistoryWindow</name>
    <message>
        <source>Conference #%1 at %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--- the last %1 of %2 lines ---</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>with %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ZOVI-Chat - History</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Search:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>words in any conversation (a* finds words that start with a)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Find</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Conversation</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lines</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt; &amp;Earlier lines</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Later lines &gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Settings and privacy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Keep a history of the conversations</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Days to keep (0 = for ever):</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show the last %1 lines of the previous conversation in a new chat window</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete history of this contact</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete all history</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nothing is written from now on; what is kept stays until you delete it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No history: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No history is kept.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The history file is held by another program; it is read again in a moment.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The history file is being checked; it is read in a moment.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: %2 of %3 lines</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: %2 lines</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nothing is kept of the conversation with %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The history file is held by another program; search again in a moment.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No line holds “%1”.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The newest %1 lines that hold “%2”.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>One line holds “%1”.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 lines hold “%2”.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete every private line with %1?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The history with %1 is being deleted.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete the whole history of every conversation?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The whole history was deleted.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The history file could not be deleted: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Invitations</name>
    <message>
        <source>%1 - %2 invited you to a conference</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 minute(s)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Closed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Refused</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Autorefused</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>InvitationsWindow</name>
    <message>
        <source>Conference Invitations - ZOVI-Chat</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Invitations</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Arrival</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Status</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Room#</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Agree</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Refuse</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Refuse All</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear closed conferences</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Auto-refuse after </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>minute(s)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>InviteDialog</name>
    <message>
        <source>Invite user / &quot;Net Send&quot; a message</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Send invitation/message</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select standard text or specify a personalized text...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>enter text here...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Send</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The invitation was not sent: &quot;%1&quot; cannot be started (%2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The invitation was not sent: the NetSendCommand setting has a quote left open or a backslash at its end</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The invitation was not sent: the NetSendCommand setting names no program</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>refused</source>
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
    <name>NetworkScanDialog</name>
    <message>
        <source>ZOVI-Chat - Network Scan</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scan/search the network for new ZOVI-Chat users</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Workstation name / IP Address:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scan</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scanning the broadcast address asks every computer on your network at once. Type a host name or address to ask one computer. With several lines, Scan asks each of them.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No network with a broadcast address is up right now.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This copy listens on %1 only, which has no broadcast address.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>NotifyControls</name>
    <message>
        <source>%1 is buzzing you...</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>NotifyWindow</name>
    <message>
        <source>ZOVIChat Notify!</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>OptionsDialog</name>
    <message>
        <source>Fingerprint of this computer:</source>
        <translation>Empreinte de cet ordinateur :</translation>
    </message>
    <message>
        <source>none: no certificate could be made</source>
        <translation>aucune : aucun certificat n&apos;a pu être créé</translation>
    </message>
    <message>
        <source>The SHA-256 of this computer&apos;s certificate, by which other devices know it when files are sent</source>
        <translation>Le SHA-256 du certificat de cet ordinateur, par lequel les autres appareils le reconnaissent lors de l&apos;envoi de fichiers</translation>
    </message>
    <message>
        <source>ZOVI-Chat - Options</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Font</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Images (*.jpg *.gif *.bmp)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sounds</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disable sound on local BUZZ</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disable sound on remote BUZZ</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Private conversations</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open private chat window minimized (default)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show private chat window on top</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Suppress messages of status change in private message window</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Closing private message window doesn&apos;t destroy messages</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Advanced</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>UDP port to receive and send messages</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(Default value is 5549, changes will take effect at next restart)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Notify Window</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disable notify window</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Avatar</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Don&apos;t use avatar</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Use this avatar:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Change...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>LiveType!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>LiveType disabled by default</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Appearance (font &amp;&amp; style)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Font used in both private chat session and conferences</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(Valid size is from 6 to 24. Must clear the chat window to see the effect)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>X (close) button behaviour</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clicking on the X button in the upper right corner of the main window won&apos;t close the program but simply minimize it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This picture cannot be read: %1 (%2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a UDP port: enter a whole number from 1 to 65535. The port stays %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start ZOVI-Chat when I log in</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Starts in the notification area (minimized where there is none) when you log in</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The start on login cannot be set up: %1 (%2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The start on login cannot be removed: %1 (%2)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>OwnStatus</name>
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
    <message>
        <source>Invisible</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> ... add a personalized state...</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>OwnStatusChooser</name>
    <message>
        <source>AutoReply text (when Busy)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>AutoReply text (when Away)</source>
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
    <message>
        <source>--- the contact list holds %1 contacts: no more are added this run; remove some to make room ---</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--- the settings cannot be saved: %1 ---</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no such port</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the address cannot be bound</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cannot listen on %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--- listening on %1 now ---</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--- the settings hold more than %1 contacts: only the first %1 were loaded ---</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--- %1 stored contact(s) without an IPv4 address of another host are never contacted: %2%3 ---</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ONLINE</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>BUSY</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>AWAY</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>INVISIBLE</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Invisible</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Status: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Presence</name>
    <message>
        <source>%1 is online</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--- %1 - %2 went online ---</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--- %1 - %2 has gone offline ---</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 has gone offline</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is offline</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--- %1 - %2 changed his state to &apos;%3&apos;  ---</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 changed his state to &apos;%2&apos;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 changed his state to &apos;%2 - %3&apos;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>GREEN</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>YELLOW</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>RED</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>BUSY</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>AWAY</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>INVISIBLE</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PrivateChats</name>
    <message>
        <source>%1 is typing a message...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 - ZOVI-Chat - Private Chat Window</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--- %1 sent a private message; its window stays hidden while %2 windows opened by others are open: double-click %1 to read it ---</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PrivateSession</name>
    <message>
        <source>Only Latin-1 characters can be sent: the others went as &quot;?&quot;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Last message: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>BUZZ!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is buzzing you...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is typing a message...</source>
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
    <message>
        <source>ZOVI-Chat - Private Chat</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Send</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Date&amp;&amp;Time</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Emoticons</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Buzz!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(CTRL+G)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>LiveType!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Avatar</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mood</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>His/her mood (unspecified)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your mood (unspecified)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SendContactsDialog</name>
    <message>
        <source>ZOVI-Chat - Send Contacts</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select the contacts you want to send</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nickname</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Selected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Send</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ZOVI-Chat - Send Contacts to &apos;%1&apos;</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SettingsStore</name>
    <message>
        <source>nothing can be written</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 could not be read; the original is kept as %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 could not be read, nor copied aside</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is damaged and could not be copied aside; it is read as it is</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is damaged; the original is kept as %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 was damaged: %2 line(s) could not be read and were left out; the original is kept as %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is not a folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the folder %1 cannot be made</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is not a file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>nothing can be written in %1: %2</source>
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
    <name>TipReader</name>
    <message>
        <source>Tip of the Day - Tip #%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No tips today: the tips file %1 is missing or empty. ZOVI-Chat works just the same.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TipWindow</name>
    <message>
        <source>Tip of the Day</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Did you know?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Show Tips on Start-Up</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Next Tip</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Close</source>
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
    <name>datafiles</name>
    <message>
        <source> nor </source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>--- the buzz sound alarm.wav is in neither %1: buzz stays silent ---</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cannot open the display (%1); --send and --buzz work without one</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>mood</name>
    <message>
        <source>Perfect white</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quite white</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Brightest green</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Light green</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Green</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Almost green</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quite green</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Almost Yellow</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Yellow</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mainly Yellow</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quite red</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Red</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Dark red</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Almost black</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Black</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your mood (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>His/her mood (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your mood (unspecified)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>His/her mood (unspecified)</source>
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
<context>
    <name>transcript</name>
    <message>
        <source>« ZOVI-Chat [today:%1 - now:%2] %3Ready »</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
