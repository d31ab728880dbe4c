<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>AboutBox</name>
    <message>
        <source>Fingerprint of this computer:</source>
        <translation>Fingerabdruck dieses Computers:</translation>
    </message>
    <message>
        <source>none: no certificate could be made</source>
        <translation>keiner: Es konnte kein Zertifikat erstellt werden</translation>
    </message>
    <message>
        <source>About ZOVI-Chat</source>
        <translation>Über ZOVI-Chat</translation>
    </message>
    <message>
        <source>A simple messenger that works with UDP/IP and it&apos;s been intended for use on a small LAN</source>
        <translation>Ein einfacher Messenger über UDP/IP, gedacht für ein kleines lokales Netz</translation>
    </message>
    <message>
        <source>This program comes with no warranty of any kind. Messages travel over the local network unencrypted: anyone on it can read them, and anyone can pretend to be anyone. Use it among people you trust.</source>
        <translation>Dieses Programm wird ohne jede Gewährleistung geliefert. Nachrichten gehen unverschlüsselt durch das lokale Netz: Jeder darin kann sie lesen, und jeder kann sich als jemand anderes ausgeben. Verwenden Sie es unter Menschen, denen Sie vertrauen.</translation>
    </message>
    <message>
        <source>&amp;System Info...</source>
        <translation>&amp;Systeminformationen...</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Version %1</source>
        <translation>Version %1</translation>
    </message>
    <message>
        <source>System Information Is Unavailable At This Time</source>
        <translation>Systeminformationen sind zurzeit nicht verfügbar</translation>
    </message>
</context>
<context>
    <name>AboutControls</name>
    <message>
        <source>No user selected!</source>
        <translation>Kein Benutzer ausgewählt!</translation>
    </message>
</context>
<context>
    <name>AddUserDialog</name>
    <message>
        <source>Add offline user</source>
        <translation>Offline-Benutzer hinzufügen</translation>
    </message>
    <message>
        <source>Insert user information</source>
        <translation>Angaben zum Benutzer eingeben</translation>
    </message>
    <message>
        <source>Resolve</source>
        <translation>Auflösen</translation>
    </message>
    <message>
        <source>Nickname</source>
        <translation>Spitzname</translation>
    </message>
    <message>
        <source>Workstation</source>
        <translation>Rechner</translation>
    </message>
    <message>
        <source>IP Address</source>
        <translation>IP-Adresse</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>IP Address already used by another user</source>
        <translation>Diese IP-Adresse hat schon ein anderer Benutzer</translation>
    </message>
    <message>
        <source>Please fill all the fields</source>
        <translation>Bitte füllen Sie alle Felder aus</translation>
    </message>
    <message>
        <source>You can&apos;t add yourself...</source>
        <translation>Sie können sich nicht selbst hinzufügen...</translation>
    </message>
    <message>
        <source>Please enter the IP address of another computer: four numbers from 0 to 255 with dots between them, such as 192.168.1.20</source>
        <translation>Bitte geben Sie die IP-Adresse eines anderen Rechners ein: vier Zahlen von 0 bis 255, durch Punkte getrennt, etwa 192.168.1.20</translation>
    </message>
    <message>
        <source>The contact list is full (%1 contacts): remove some first</source>
        <translation>Die Kontaktliste ist voll (%1 Kontakte): Entfernen Sie zuerst einige</translation>
    </message>
    <message>
        <source>Type the workstation&apos;s name first, then press Resolve.</source>
        <translation>Geben Sie zuerst den Namen des Rechners ein und klicken Sie dann auf „Auflösen“.</translation>
    </message>
    <message>
        <source>Looking up %1...</source>
        <translation>%1 wird aufgelöst...</translation>
    </message>
    <message>
        <source>%1 could not be looked up: %2</source>
        <translation>%1 ließ sich nicht auflösen: %2</translation>
    </message>
    <message>
        <source>%1 has no IPv4 address: type its IP address instead.</source>
        <translation>%1 hat keine IPv4-Adresse: Geben Sie stattdessen seine IP-Adresse ein.</translation>
    </message>
    <message>
        <source>No computer called %1 was found: check the name, or type its IP address.</source>
        <translation>Kein Rechner namens %1 gefunden: Prüfen Sie den Namen oder geben Sie seine IP-Adresse ein.</translation>
    </message>
</context>
<context>
    <name>AppSettings</name>
    <message>
        <source>--- UDPPort %1 is not a port (1-65535): using %2 ---</source>
        <translation>--- UDPPort %1 ist kein Port (1-65535): %2 wird verwendet ---</translation>
    </message>
</context>
<context>
    <name>Autostart</name>
    <message>
        <source>Chat with the people on your local network, without a server</source>
        <translation>Mit den Menschen im lokalen Netz chatten, ohne Server</translation>
    </message>
    <message>
        <source>the folder %1 cannot be made</source>
        <translation>der Ordner %1 lässt sich nicht anlegen</translation>
    </message>
</context>
<context>
    <name>Buzz</name>
    <message>
        <source>BUZZ!</source>
        <translation>ANKLOPFEN!</translation>
    </message>
    <message>
        <source>%1 is buzzing you...</source>
        <translation>%1 klopft bei Ihnen an...</translation>
    </message>
    <message>
        <source>--- a buzz from %1 (%2) came without the secure link: not verified, not sounded ---</source>
        <translation>--- ein Anklopfen von %1 (%2) kam ohne die sichere Verbindung: nicht bestätigt, kein Ton ---</translation>
    </message>
</context>
<context>
    <name>Conference</name>
    <message>
        <source>--- The list names more than %1 participants: only the first %1 are shown.</source>
        <translation>--- Die Liste nennt mehr als %1 Teilnehmer: Nur die ersten %1 werden gezeigt.</translation>
    </message>
    <message>
        <source>%1 (you)</source>
        <translation>%1 (Sie)</translation>
    </message>
    <message>
        <source>Conference #%1 (Hosted here) - ZOVI-Chat</source>
        <translation>Konferenz #%1 (hier geleitet) - ZOVI-Chat</translation>
    </message>
    <message>
        <source>Conference #%1 (Hosted by &apos;%2&apos;) - ZOVI-Chat</source>
        <translation>Konferenz #%1 (geleitet von &apos;%2&apos;) - ZOVI-Chat</translation>
    </message>
    <message>
        <source>Conference #%1 </source>
        <translation>Konferenz #%1 </translation>
    </message>
    <message>
        <source>Last message: %1</source>
        <translation>Letzte Nachricht: %1</translation>
    </message>
    <message>
        <source>--- %1 joined the conference</source>
        <translation>--- %1 ist der Konferenz beigetreten</translation>
    </message>
    <message>
        <source>--- %1 refused to partecipate to conf</source>
        <translation>--- %1 hat die Teilnahme an der Konferenz abgelehnt</translation>
    </message>
    <message>
        <source>(unknown)</source>
        <translation>(unbekannt)</translation>
    </message>
    <message>
        <source>--- %1 left the conference.</source>
        <translation>--- %1 hat die Konferenz verlassen.</translation>
    </message>
    <message>
        <source>--- This conference is terminated.</source>
        <translation>--- Diese Konferenz ist beendet.</translation>
    </message>
</context>
<context>
    <name>ConferenceWindow</name>
    <message>
        <source>Conversation</source>
        <translation>Unterhaltung</translation>
    </message>
    <message>
        <source>The lines of this conference</source>
        <translation>Die Zeilen dieser Konferenz</translation>
    </message>
    <message>
        <source>Message</source>
        <translation>Nachricht</translation>
    </message>
    <message>
        <source>The line to send to the conference</source>
        <translation>Die Zeile, die an die Konferenz geht</translation>
    </message>
    <message>
        <source>Participants</source>
        <translation>Teilnehmer</translation>
    </message>
    <message>
        <source>The people in this conference</source>
        <translation>Die Menschen in dieser Konferenz</translation>
    </message>
    <message>
        <source>NickName</source>
        <translation>Spitzname</translation>
    </message>
    <message>
        <source>Refresh list</source>
        <translation>Liste aktualisieren</translation>
    </message>
    <message>
        <source>Kick user</source>
        <translation>Hinauswerfen</translation>
    </message>
    <message>
        <source>Show/Hide partecipants</source>
        <translation>Teilnehmer zeigen/verbergen</translation>
    </message>
    <message>
        <source>Show/Hide avatars</source>
        <translation>Avatare zeigen/verbergen</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Senden</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Leeren</translation>
    </message>
    <message>
        <source>Date&amp;&amp;Time</source>
        <translation>Datum&amp;&amp;Zeit</translation>
    </message>
    <message>
        <source>Emoticons</source>
        <translation>Smileys</translation>
    </message>
    <message>
        <source>Avatars</source>
        <translation>Avatare</translation>
    </message>
    <message>
        <source>Closing that window will terminate the conference. Proceed?</source>
        <translation>Wenn Sie dieses Fenster schließen, endet die Konferenz. Fortfahren?</translation>
    </message>
    <message>
        <source>Leave the conference?</source>
        <translation>Die Konferenz verlassen?</translation>
    </message>
</context>
<context>
    <name>ConferenceWindows</name>
    <message>
        <source>Sorry, conf windows are over!!!</source>
        <translation>Leider sind keine Konferenzfenster mehr frei!!!</translation>
    </message>
</context>
<context>
    <name>ContactExchange</name>
    <message>
        <source>--- %2 (%3) passed on more than %1 contacts; the rest are ignored this run ---</source>
        <translation>--- %2 (%3) hat mehr als %1 Kontakte weitergegeben; die übrigen werden in dieser Sitzung nicht beachtet ---</translation>
    </message>
    <message>
        <source>--- contacts passed on from %1 (%2) came without the secure link: refused ---</source>
        <translation>--- von %1 (%2) weitergegebene Kontakte kamen ohne die sichere Verbindung: abgelehnt ---</translation>
    </message>
</context>
<context>
    <name>ContactList</name>
    <message>
        <source>Nickname</source>
        <translation>Spitzname</translation>
    </message>
    <message>
        <source>Workstation</source>
        <translation>Rechner</translation>
    </message>
    <message>
        <source>IP Address</source>
        <translation>IP-Adresse</translation>
    </message>
    <message>
        <source>State</source>
        <translation>Zustand</translation>
    </message>
</context>
<context>
    <name>ContactListView</name>
    <message>
        <source>Contacts</source>
        <translation>Kontakte</translation>
    </message>
    <message>
        <source>People on the network: nickname and status. Return opens a private chat, the menu key or Shift+F10 the contact&apos;s commands.</source>
        <translation>Menschen im Netz: Spitzname und Status. Eingabe öffnet einen privaten Chat, die Menütaste oder Umschalt+F10 die Befehle des Kontakts.</translation>
    </message>
    <message>
        <source>Nickname &amp;&amp; status</source>
        <translation>Spitzname &amp;&amp; Status</translation>
    </message>
    <message>
        <source>User(s) full details</source>
        <translation>Alle Angaben zu den Benutzern</translation>
    </message>
    <message>
        <source>Users &amp;details</source>
        <translation>Benutzer&amp;angaben</translation>
    </message>
    <message>
        <source>&amp;Private Chat</source>
        <translation>&amp;Privater Chat</translation>
    </message>
    <message>
        <source>&amp;Buzz User</source>
        <translation>&amp;Anklopfen</translation>
    </message>
    <message>
        <source>Invite to Conference #&amp;%1</source>
        <translation>Zur Konferenz #&amp;%1 einladen</translation>
    </message>
    <message>
        <source>Send &amp;Contacts</source>
        <translation>&amp;Kontakte senden</translation>
    </message>
    <message>
        <source>Re&amp;move User</source>
        <translation>Benutzer &amp;entfernen</translation>
    </message>
    <message>
        <source>I&amp;nvite user</source>
        <translation>Benutzer ei&amp;nladen</translation>
    </message>
    <message>
        <source>I&amp;nvite user &apos;%1&apos;</source>
        <translation>&apos;%1&apos; ei&amp;nladen</translation>
    </message>
    <message>
        <source>&amp;Net send message to &apos;%1&apos;</source>
        <translation>&amp;Netzwerknachricht an &apos;%1&apos; senden</translation>
    </message>
    <message>
        <source>Private chat with &apos;%1&apos;</source>
        <translation>Privater Chat mit &apos;%1&apos;</translation>
    </message>
    <message>
        <source>Buzz &apos;%1&apos;</source>
        <translation>Bei &apos;%1&apos; anklopfen</translation>
    </message>
    <message>
        <source>Remove %1 off-line contacts from the list</source>
        <translation>%1 Offline-Kontakte aus der Liste entfernen</translation>
    </message>
    <message>
        <source>Remove &apos;%1&apos; from the list</source>
        <translation>&apos;%1&apos; aus der Liste entfernen</translation>
    </message>
    <message>
        <source>Send &amp;contacts to &apos;%1&apos;</source>
        <translation>&amp;Kontakte an &apos;%1&apos; senden</translation>
    </message>
    <message>
        <source>Send &amp;file(s)...</source>
        <translation>&amp;Datei(en) senden...</translation>
    </message>
    <message>
        <source>Send fol&amp;der...</source>
        <translation>&amp;Ordner senden...</translation>
    </message>
    <message>
        <source>Can take files</source>
        <translation>Kann Dateien empfangen</translation>
    </message>
    <message>
        <source>&amp;Verify...</source>
        <translation>&amp;Überprüfen...</translation>
    </message>
    <message>
        <source>&amp;Verify &apos;%1&apos;...</source>
        <translation>&apos;%1&apos; &amp;überprüfen...</translation>
    </message>
</context>
<context>
    <name>DesktopNotifier</name>
    <message>
        <source>Open</source>
        <translation>Öffnen</translation>
    </message>
</context>
<context>
    <name>Discovery</name>
    <message>
        <source>cannot listen for nearby devices on UDP port %1: %2</source>
        <translation>Geräte in der Nähe können auf UDP-Port %1 nicht gehört werden: %2</translation>
    </message>
    <message>
        <source>cannot send to nearby devices from %1: %2</source>
        <translation>an Geräte in der Nähe kann von %1 aus nicht gesendet werden: %2</translation>
    </message>
</context>
<context>
    <name>Dispatcher</name>
    <message>
        <source>--- unsupported command received (%1) ---</source>
        <translation>--- Nicht unterstützter Befehl empfangen (%1) ---</translation>
    </message>
    <message>
        <source>--- garbage received  (%1) ---</source>
        <translation>--- Unverständliches empfangen  (%1) ---</translation>
    </message>
</context>
<context>
    <name>DisplayProbe</name>
    <message>
        <source>DISPLAY is not set</source>
        <translation>DISPLAY ist nicht gesetzt</translation>
    </message>
    <message>
        <source>DISPLAY=%1 names no display</source>
        <translation>DISPLAY=%1 bezeichnet kein Display</translation>
    </message>
    <message>
        <source>DISPLAY=%1: nothing answers at %2</source>
        <translation>DISPLAY=%1: unter %2 antwortet nichts</translation>
    </message>
    <message>
        <source>DISPLAY=%1: nothing answers on port %2</source>
        <translation>DISPLAY=%1: auf Port %2 antwortet nichts</translation>
    </message>
    <message>
        <source>WAYLAND_DISPLAY is not set</source>
        <translation>WAYLAND_DISPLAY ist nicht gesetzt</translation>
    </message>
    <message>
        <source>WAYLAND_DISPLAY=%1 but XDG_RUNTIME_DIR is not set</source>
        <translation>WAYLAND_DISPLAY=%1, aber XDG_RUNTIME_DIR ist nicht gesetzt</translation>
    </message>
    <message>
        <source>WAYLAND_DISPLAY=%1: nothing answers at %2</source>
        <translation>WAYLAND_DISPLAY=%1: unter %2 antwortet nichts</translation>
    </message>
    <message>
        <source>no DISPLAY or WAYLAND_DISPLAY is set</source>
        <translation>weder DISPLAY noch WAYLAND_DISPLAY ist gesetzt</translation>
    </message>
    <message>
        <source>WAYLAND_DISPLAY is set but no Wayland platform plugin is installed, and DISPLAY is not set</source>
        <translation>WAYLAND_DISPLAY ist gesetzt, aber kein Wayland-Plattform-Plugin ist installiert, und DISPLAY ist nicht gesetzt</translation>
    </message>
</context>
<context>
    <name>ExchangeWindows</name>
    <message>
        <source>Are you sure you want to remove the user &apos;%1&apos; on workstation &apos;%2&apos; (%3) ?</source>
        <translation>Wollen Sie den Benutzer &apos;%1&apos; auf dem Rechner &apos;%2&apos; (%3) wirklich entfernen?</translation>
    </message>
    <message>
        <source>and %1 more</source>
        <translation>und %1 weitere</translation>
    </message>
    <message>
        <source>Are you sure you want to remove these %1 users?
</source>
        <translation>Wollen Sie diese %1 Benutzer wirklich entfernen?
</translation>
    </message>
    <message>
        <source>Please confirm user removal</source>
        <translation>Entfernen des Benutzers bestätigen</translation>
    </message>
</context>
<context>
    <name>FileList</name>
    <message>
        <source>%1: not found.</source>
        <translation>%1: nicht gefunden.</translation>
    </message>
    <message>
        <source>%1: not a plain file, left out.</source>
        <translation>%1: keine gewöhnliche Datei, ausgelassen.</translation>
    </message>
</context>
<context>
    <name>FileList::Walk</name>
    <message>
        <source>More than %1 files: the rest are left out.</source>
        <translation>Mehr als %1 Dateien: der Rest wird ausgelassen.</translation>
    </message>
    <message>
        <source>%1: cannot be read.</source>
        <translation>%1: lässt sich nicht lesen.</translation>
    </message>
    <message>
        <source>%1: folders nested too deep are left out.</source>
        <translation>%1: zu tief verschachtelte Ordner werden ausgelassen.</translation>
    </message>
    <message>
        <source>%1: a link to nothing is left out.</source>
        <translation>%1: eine Verknüpfung ins Leere wird ausgelassen.</translation>
    </message>
    <message>
        <source>%1: a link out of the folder is left out.</source>
        <translation>%1: eine Verknüpfung aus dem Ordner hinaus wird ausgelassen.</translation>
    </message>
    <message>
        <source>%1: a link to a folder is left out.</source>
        <translation>%1: eine Verknüpfung auf einen Ordner wird ausgelassen.</translation>
    </message>
    <message>
        <source>%1: not a plain file, left out.</source>
        <translation>%1: keine gewöhnliche Datei, ausgelassen.</translation>
    </message>
</context>
<context>
    <name>FileTransfers</name>
    <message>
        <source>%1 s</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>%1 min %2 s</source>
        <translation>%1 min %2 s</translation>
    </message>
    <message>
        <source>%1 h %2 min</source>
        <translation>%1 h %2 min</translation>
    </message>
    <message>
        <source>1 file</source>
        <translation>1 Datei</translation>
    </message>
    <message>
        <source>%1 files</source>
        <translation>%1 Dateien</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>%1 in %2 (%3/s)</source>
        <translation>%1 in %2 (%3/s)</translation>
    </message>
    <message>
        <source>Sent to %1: %2</source>
        <translation>An %1 gesendet: %2</translation>
    </message>
    <message>
        <source>Sent %1 to %2</source>
        <translation>%1 an %2 gesendet</translation>
    </message>
    <message>
        <source>Received from %1: %2</source>
        <translation>Von %1 empfangen: %2</translation>
    </message>
    <message>
        <source>Received %1 from %2</source>
        <translation>%1 von %2 empfangen</translation>
    </message>
    <message>
        <source>; failed: %1</source>
        <translation>; fehlgeschlagen: %1</translation>
    </message>
    <message>
        <source>open folder</source>
        <translation>Ordner öffnen</translation>
    </message>
    <message>
        <source>%1 declined the files.</source>
        <translation>%1 hat die Dateien abgelehnt.</translation>
    </message>
    <message>
        <source>The files from %1 were declined.</source>
        <translation>Die Dateien von %1 wurden abgelehnt.</translation>
    </message>
    <message>
        <source>%1 to %2 declined</source>
        <translation>%1 an %2 abgelehnt</translation>
    </message>
    <message>
        <source>%1 from %2 declined</source>
        <translation>%1 von %2 abgelehnt</translation>
    </message>
    <message>
        <source>The file transfer with %1 was cancelled.</source>
        <translation>Die Dateiübertragung mit %1 wurde abgebrochen.</translation>
    </message>
    <message>
        <source>Sending %1 to %2 was cancelled</source>
        <translation>Senden von %1 an %2 abgebrochen</translation>
    </message>
    <message>
        <source>Receiving %1 from %2 was cancelled</source>
        <translation>Empfang von %1 von %2 abgebrochen</translation>
    </message>
    <message>
        <source>The file transfer with %1 failed: %2</source>
        <translation>Die Dateiübertragung mit %1 ist fehlgeschlagen: %2</translation>
    </message>
    <message>
        <source>Sending %1 to %2 failed</source>
        <translation>Senden von %1 an %2 fehlgeschlagen</translation>
    </message>
    <message>
        <source>Receiving %1 from %2 failed</source>
        <translation>Empfang von %1 von %2 fehlgeschlagen</translation>
    </message>
    <message>
        <source>Left out, for names that cannot be saved: %1</source>
        <translation>Ausgelassen, da die Namen sich nicht speichern lassen: %1</translation>
    </message>
    <message>
        <source>%1 offers %2.</source>
        <translation>%1 bietet %2 an.</translation>
    </message>
    <message>
        <source>The offer of %1 was not answered in 10 minutes.</source>
        <translation>Das Angebot von %1 wurde nicht innerhalb von 10 Minuten beantwortet.</translation>
    </message>
    <message>
        <source>There is nothing to send.</source>
        <translation>Es gibt nichts zu senden.</translation>
    </message>
    <message>
        <source>Offering %1: waiting for %2...</source>
        <translation>%1 angeboten: Warten auf %2...</translation>
    </message>
    <message>
        <source>%1 accepted the files.</source>
        <translation>%1 hat die Dateien angenommen.</translation>
    </message>
    <message>
        <source>File transfers cannot be received: this computer has no certificate (%1).</source>
        <translation>Dateiübertragungen können nicht empfangen werden: Dieser Computer hat kein Zertifikat (%1).</translation>
    </message>
    <message>
        <source>File transfers cannot be received: %1</source>
        <translation>Dateiübertragungen können nicht empfangen werden: %1</translation>
    </message>
    <message>
        <source>Devices for file transfers cannot be found: %1</source>
        <translation>Geräte für Dateiübertragungen können nicht gefunden werden: %1</translation>
    </message>
    <message>
        <source>File transfer is not running.</source>
        <translation>Die Dateiübertragung läuft nicht.</translation>
    </message>
    <message>
        <source>%1 has not announced a program that takes files.</source>
        <translation>%1 hat kein Programm angekündigt, das Dateien annimmt.</translation>
    </message>
    <message>
        <source>%1 is not an IPv4 address.</source>
        <translation>%1 ist keine IPv4-Adresse.</translation>
    </message>
    <message>
        <source>No file was chosen.</source>
        <translation>Es wurde keine Datei gewählt.</translation>
    </message>
    <message>
        <source>%1 does not exist.</source>
        <translation>%1 existiert nicht.</translation>
    </message>
    <message>
        <source>A transfer to %1 is still running.</source>
        <translation>Eine Übertragung an %1 läuft noch.</translation>
    </message>
    <message>
        <source>The offer is no longer open.</source>
        <translation>Das Angebot ist nicht mehr offen.</translation>
    </message>
    <message>
        <source>There is not enough free space in %1.</source>
        <translation>In %1 ist nicht genug Platz frei.</translation>
    </message>
    <message>
        <source>The files cannot be saved in %1.</source>
        <translation>Die Dateien lassen sich nicht in %1 speichern.</translation>
    </message>
</context>
<context>
    <name>FirewallHint</name>
    <message>
        <source>--- no contact has answered for %1 seconds, and nothing at all has arrived: if they are on line, a firewall may be blocking UDP port %2. To let it through, with ufw: %3 ; with firewalld: %4 ---</source>
        <translation>--- seit %1 Sekunden hat kein Kontakt geantwortet, und es ist überhaupt nichts angekommen: Wenn sie online sind, sperrt vielleicht eine Firewall den UDP-Port %2. Zum Freigeben mit ufw: %3 ; mit firewalld: %4 ---</translation>
    </message>
</context>
<context>
    <name>History</name>
    <message>
        <source>--- the conversation history is back ---</source>
        <translation>--- der Gesprächsverlauf ist wieder da ---</translation>
    </message>
    <message>
        <source>--- the conversation history cannot be written for now: %1; the lines are kept and written when it can be ---</source>
        <translation>--- der Gesprächsverlauf kann vorerst nicht geschrieben werden: %1; die Zeilen werden aufbewahrt und geschrieben, sobald es geht ---</translation>
    </message>
    <message>
        <source>--- the conversation history is back: the kept lines are written but the %1 oldest, which did not fit in memory ---</source>
        <translation>--- der Gesprächsverlauf ist wieder da: Die aufbewahrten Zeilen sind geschrieben, bis auf die %1 ältesten, die nicht in den Speicher passten ---</translation>
    </message>
    <message>
        <source>--- the conversation history is back: the kept lines are written ---</source>
        <translation>--- der Gesprächsverlauf ist wieder da: Die aufbewahrten Zeilen sind geschrieben ---</translation>
    </message>
    <message>
        <source>--- the conversation history file %1 was removed or replaced while the program ran; the history goes on in the file now there ---</source>
        <translation>--- die Verlaufsdatei %1 wurde entfernt oder ersetzt, während das Programm lief; der Verlauf geht in der Datei weiter, die jetzt dort liegt ---</translation>
    </message>
    <message>
        <source>--- no conversation history for now: %1; the lines are kept and written when it can be ---</source>
        <translation>--- vorerst kein Gesprächsverlauf: %1; die Zeilen werden aufbewahrt und geschrieben, sobald es geht ---</translation>
    </message>
    <message>
        <source>--- no conversation history for this run: %1 ---</source>
        <translation>--- kein Gesprächsverlauf in dieser Sitzung: %1 ---</translation>
    </message>
</context>
<context>
    <name>HistoryControls</name>
    <message>
        <source>&amp;History...</source>
        <translation>&amp;Verlauf...</translation>
    </message>
    <message>
        <source>&amp;History of this conversation...</source>
        <translation>&amp;Verlauf dieser Unterhaltung...</translation>
    </message>
</context>
<context>
    <name>HistoryPlace</name>
    <message>
        <source>--- the conversation history is in %1; an older one at %2 was left as it is (remove it when it is not needed) ---</source>
        <translation>--- der Gesprächsverlauf liegt in %1; ein älterer in %2 bleibt, wie er ist (entfernen Sie ihn, wenn er nicht mehr gebraucht wird) ---</translation>
    </message>
    <message>
        <source>--- the conversation history stays at %1 and is used there: it could not be moved to %2 (%3) ---</source>
        <translation>--- der Gesprächsverlauf bleibt in %1 und wird dort verwendet: Er ließ sich nicht nach %2 verschieben (%3) ---</translation>
    </message>
    <message>
        <source>the folder %1 cannot be made</source>
        <translation>der Ordner %1 lässt sich nicht anlegen</translation>
    </message>
    <message>
        <source>%1 cannot be removed</source>
        <translation>%1 lässt sich nicht entfernen</translation>
    </message>
    <message>
        <source>--- the conversation history moved to %1 ---</source>
        <translation>--- der Gesprächsverlauf ist nach %1 umgezogen ---</translation>
    </message>
    <message>
        <source>the copy differs from the file</source>
        <translation>die Kopie weicht von der Datei ab</translation>
    </message>
    <message>
        <source>%1 cannot be renamed</source>
        <translation>%1 lässt sich nicht umbenennen</translation>
    </message>
</context>
<context>
    <name>HistoryStore</name>
    <message>
        <source>its version cannot be read</source>
        <translation>ihre Version ist nicht lesbar</translation>
    </message>
    <message>
        <source>it was written by a newer version (schema %1); it is left as it is</source>
        <translation>sie wurde von einer neueren Version geschrieben (Schema %1); sie bleibt, wie sie ist</translation>
    </message>
    <message>
        <source>it is not a history file</source>
        <translation>sie ist keine Verlaufsdatei</translation>
    </message>
    <message>
        <source>the SQLite driver of Qt SQL is not installed</source>
        <translation>der SQLite-Treiber von Qt SQL ist nicht installiert</translation>
    </message>
    <message>
        <source>read</source>
        <translation>gelesen</translation>
    </message>
    <message>
        <source>opened</source>
        <translation>geöffnet</translation>
    </message>
    <message>
        <source>created</source>
        <translation>angelegt</translation>
    </message>
    <message>
        <source>written</source>
        <translation>geschrieben</translation>
    </message>
    <message>
        <source>%1 cannot be %2: %3</source>
        <translation>%1 kann nicht %2 werden: %3</translation>
    </message>
    <message>
        <source>unknown error</source>
        <translation>unbekannter Fehler</translation>
    </message>
    <message>
        <source>%1 cannot be removed</source>
        <translation>%1 lässt sich nicht entfernen</translation>
    </message>
    <message>
        <source>it is damaged (%1); it is left as it is</source>
        <translation>sie ist beschädigt (%1); sie bleibt, wie sie ist</translation>
    </message>
    <message>
        <source>it cannot be put in WAL mode</source>
        <translation>sie lässt sich nicht in den WAL-Modus versetzen</translation>
    </message>
    <message>
        <source>the file was removed or replaced</source>
        <translation>die Datei wurde entfernt oder ersetzt</translation>
    </message>
</context>
<context>
    <name>HistoryWindow</name>
    <message>
        <source>Conference #%1 at %2</source>
        <translation>Konferenz #%1 bei %2</translation>
    </message>
    <message>
        <source>--- the last %1 of %2 lines ---</source>
        <translation>--- die letzten %1 von %2 Zeilen ---</translation>
    </message>
    <message>
        <source>with %1</source>
        <translation>mit %1</translation>
    </message>
    <message>
        <source>ZOVI-Chat - History</source>
        <translation>ZOVI-Chat - Verlauf</translation>
    </message>
    <message>
        <source>&amp;Search:</source>
        <translation>&amp;Suchen:</translation>
    </message>
    <message>
        <source>words in any conversation (a* finds words that start with a)</source>
        <translation>Wörter in allen Unterhaltungen (a* findet Wörter, die mit a beginnen)</translation>
    </message>
    <message>
        <source>Find</source>
        <translation>Finden</translation>
    </message>
    <message>
        <source>Conversation</source>
        <translation>Unterhaltung</translation>
    </message>
    <message>
        <source>Lines</source>
        <translation>Zeilen</translation>
    </message>
    <message>
        <source>&lt; &amp;Earlier lines</source>
        <translation>&lt; &amp;Frühere Zeilen</translation>
    </message>
    <message>
        <source>&amp;Later lines &gt;</source>
        <translation>S&amp;pätere Zeilen &gt;</translation>
    </message>
    <message>
        <source>Settings and privacy</source>
        <translation>Einstellungen und Privatsphäre</translation>
    </message>
    <message>
        <source>&amp;Keep a history of the conversations</source>
        <translation>Verlauf der Unterhaltungen &amp;aufbewahren</translation>
    </message>
    <message>
        <source>&amp;Days to keep (0 = for ever):</source>
        <translation>&amp;Tage aufbewahren (0 = für immer):</translation>
    </message>
    <message>
        <source>Show the last %1 lines of the previous conversation in a new chat window</source>
        <translation>Die letzten %1 Zeilen der vorigen Unterhaltung in einem neuen Chatfenster zeigen</translation>
    </message>
    <message>
        <source>Delete history of this contact</source>
        <translation>Verlauf dieses Kontakts löschen</translation>
    </message>
    <message>
        <source>Delete all history</source>
        <translation>Ganzen Verlauf löschen</translation>
    </message>
    <message>
        <source>Nothing is written from now on; what is kept stays until you delete it.</source>
        <translation>Ab jetzt wird nichts mehr geschrieben; was aufbewahrt ist, bleibt, bis Sie es löschen.</translation>
    </message>
    <message>
        <source>No history: %1</source>
        <translation>Kein Verlauf: %1</translation>
    </message>
    <message>
        <source>No history is kept.</source>
        <translation>Es wird kein Verlauf aufbewahrt.</translation>
    </message>
    <message>
        <source>The history file is held by another program; it is read again in a moment.</source>
        <translation>Ein anderes Programm hält die Verlaufsdatei; sie wird gleich noch einmal gelesen.</translation>
    </message>
    <message>
        <source>The history file is being checked; it is read in a moment.</source>
        <translation>Die Verlaufsdatei wird geprüft; sie wird gleich gelesen.</translation>
    </message>
    <message>
        <source>%1: %2 of %3 lines</source>
        <translation>%1: %2 von %3 Zeilen</translation>
    </message>
    <message>
        <source>%1: %2 lines</source>
        <translation>%1: %2 Zeilen</translation>
    </message>
    <message>
        <source>Nothing is kept of the conversation with %1.</source>
        <translation>Von der Unterhaltung mit %1 ist nichts aufbewahrt.</translation>
    </message>
    <message>
        <source>The history file is held by another program; search again in a moment.</source>
        <translation>Ein anderes Programm hält die Verlaufsdatei; suchen Sie gleich noch einmal.</translation>
    </message>
    <message>
        <source>No line holds “%1”.</source>
        <translation>Keine Zeile enthält „%1“.</translation>
    </message>
    <message>
        <source>The newest %1 lines that hold “%2”.</source>
        <translation>Die neuesten %1 Zeilen, die „%2“ enthalten.</translation>
    </message>
    <message>
        <source>One line holds “%1”.</source>
        <translation>Eine Zeile enthält „%1“.</translation>
    </message>
    <message>
        <source>%1 lines hold “%2”.</source>
        <translation>%1 Zeilen enthalten „%2“.</translation>
    </message>
    <message>
        <source>Delete every private line with %1?</source>
        <translation>Alle privaten Zeilen mit %1 löschen?</translation>
    </message>
    <message>
        <source>The history with %1 is being deleted.</source>
        <translation>Der Verlauf mit %1 wird gelöscht.</translation>
    </message>
    <message>
        <source>Delete the whole history of every conversation?</source>
        <translation>Den ganzen Verlauf aller Unterhaltungen löschen?</translation>
    </message>
    <message>
        <source>The whole history was deleted.</source>
        <translation>Der ganze Verlauf wurde gelöscht.</translation>
    </message>
    <message>
        <source>The history file could not be deleted: %1</source>
        <translation>Die Verlaufsdatei ließ sich nicht löschen: %1</translation>
    </message>
</context>
<context>
    <name>Invitations</name>
    <message>
        <source>%1 - %2 invited you to a conference</source>
        <translation>%1 - %2 hat Sie zu einer Konferenz eingeladen</translation>
    </message>
    <message>
        <source>%1 minute(s)</source>
        <translation>%1 Minute(n)</translation>
    </message>
    <message>
        <source>Closed</source>
        <translation>Geschlossen</translation>
    </message>
    <message>
        <source>Refused</source>
        <translation>Abgelehnt</translation>
    </message>
    <message>
        <source>Autorefused</source>
        <translation>Automatisch abgelehnt</translation>
    </message>
</context>
<context>
    <name>InvitationsWindow</name>
    <message>
        <source>Conference Invitations - ZOVI-Chat</source>
        <translation>Konferenzeinladungen - ZOVI-Chat</translation>
    </message>
    <message>
        <source>Invitations</source>
        <translation>Einladungen</translation>
    </message>
    <message>
        <source>Arrival</source>
        <translation>Eingang</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Room#</source>
        <translation>Raum#</translation>
    </message>
    <message>
        <source>Agree</source>
        <translation>Zusagen</translation>
    </message>
    <message>
        <source>Refuse</source>
        <translation>Ablehnen</translation>
    </message>
    <message>
        <source>Refuse All</source>
        <translation>Alle ablehnen</translation>
    </message>
    <message>
        <source>Clear closed conferences</source>
        <translation>Geschlossene Konferenzen entfernen</translation>
    </message>
    <message>
        <source>Auto-refuse after </source>
        <translation>Automatisch ablehnen nach </translation>
    </message>
    <message>
        <source>minute(s)</source>
        <translation>Minute(n)</translation>
    </message>
</context>
<context>
    <name>InviteDialog</name>
    <message>
        <source>Invite user / &quot;Net Send&quot; a message</source>
        <translation>Benutzer einladen / Nachricht per „Net Send“</translation>
    </message>
    <message>
        <source>Send invitation/message</source>
        <translation>Einladung/Nachricht senden</translation>
    </message>
    <message>
        <source>Select standard text or specify a personalized text...</source>
        <translation>Wählen Sie den Standardtext oder geben Sie einen eigenen Text an...</translation>
    </message>
    <message>
        <source>enter text here...</source>
        <translation>Text hier eingeben...</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Senden</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>The invitation was not sent: &quot;%1&quot; cannot be started (%2)</source>
        <translation>Die Einladung wurde nicht gesendet: „%1“ lässt sich nicht starten (%2)</translation>
    </message>
    <message>
        <source>The invitation was not sent: the NetSendCommand setting has a quote left open or a backslash at its end</source>
        <translation>Die Einladung wurde nicht gesendet: In der Einstellung NetSendCommand ist ein Anführungszeichen offen oder sie endet auf einen Backslash</translation>
    </message>
    <message>
        <source>The invitation was not sent: the NetSendCommand setting names no program</source>
        <translation>Die Einladung wurde nicht gesendet: Die Einstellung NetSendCommand nennt kein Programm</translation>
    </message>
    <message>
        <source>refused</source>
        <translation>abgewiesen</translation>
    </message>
</context>
<context>
    <name>LogPane</name>
    <message>
        <source>Log</source>
        <translation>Protokoll</translation>
    </message>
    <message>
        <source>Who came on line and went off line, newest last</source>
        <translation>Wer online kam und offline ging, das Neueste zuletzt</translation>
    </message>
</context>
<context>
    <name>LoginWindow</name>
    <message>
        <source>Welcome to ZOVI-Chat!</source>
        <translation>Willkommen bei ZOVI-Chat!</translation>
    </message>
    <message>
        <source>Please, choose a nickname for this session</source>
        <translation>Bitte wählen Sie einen Spitznamen für diese Sitzung</translation>
    </message>
    <message>
        <source>NickName:</source>
        <translation>Spitzname:</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>MainStatusBar</name>
    <message>
        <source>Status: not connected</source>
        <translation>Status: nicht verbunden</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>&amp;Users</source>
        <translation>&amp;Benutzer</translation>
    </message>
    <message>
        <source>&amp;Network scan...</source>
        <translation>&amp;Netzwerk durchsuchen...</translation>
    </message>
    <message>
        <source>&amp;Add offline user...</source>
        <translation>Offline-Benutzer &amp;hinzufügen...</translation>
    </message>
    <message>
        <source>&amp;Tools</source>
        <translation>E&amp;xtras</translation>
    </message>
    <message>
        <source>&amp;Options...</source>
        <translation>&amp;Einstellungen...</translation>
    </message>
    <message>
        <source>&amp;Conference</source>
        <translation>&amp;Konferenz</translation>
    </message>
    <message>
        <source>Create &amp;new...</source>
        <translation>&amp;Neue erstellen...</translation>
    </message>
    <message>
        <source>View &amp;invitations...</source>
        <translation>&amp;Einladungen ansehen...</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>&amp;About </source>
        <translation>Ü&amp;ber </translation>
    </message>
    <message>
        <source>&amp;Tip of the day...</source>
        <translation>&amp;Tipp des Tages...</translation>
    </message>
    <message>
        <source>Show &amp;Log Window</source>
        <translation>&amp;Protokollfenster zeigen</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Leeren</translation>
    </message>
    <message>
        <source>Mute Buzz</source>
        <translation>Anklopfen stumm</translation>
    </message>
    <message>
        <source>&amp;Rescan</source>
        <translation>Neu &amp;suchen</translation>
    </message>
</context>
<context>
    <name>NearbyDevicesWindow</name>
    <message>
        <source>Nearby devices</source>
        <translation>Geräte in der Nähe</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Art</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Adresse</translation>
    </message>
    <message>
        <source>Fingerprint</source>
        <translation>Fingerabdruck</translation>
    </message>
    <message>
        <source>No device that takes files has been heard on the network yet.</source>
        <translation>Im Netz hat sich noch kein Gerät gemeldet, das Dateien empfängt.</translation>
    </message>
    <message>
        <source>Send file(s)...</source>
        <translation>Datei(en) senden...</translation>
    </message>
    <message>
        <source>Send folder...</source>
        <translation>Ordner senden...</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
</context>
<context>
    <name>NetworkScanDialog</name>
    <message>
        <source>ZOVI-Chat - Network Scan</source>
        <translation>ZOVI-Chat - Netzwerk durchsuchen</translation>
    </message>
    <message>
        <source>Scan/search the network for new ZOVI-Chat users</source>
        <translation>Das Netz nach neuen ZOVI-Chat-Benutzern durchsuchen</translation>
    </message>
    <message>
        <source>Workstation name / IP Address:</source>
        <translation>Rechnername / IP-Adresse:</translation>
    </message>
    <message>
        <source>Scan</source>
        <translation>Durchsuchen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Scanning the broadcast address asks every computer on your network at once. Type a host name or address to ask one computer. With several lines, Scan asks each of them.</source>
        <translation>Das Durchsuchen der Broadcast-Adresse fragt alle Rechner in Ihrem Netz auf einmal. Geben Sie einen Rechnernamen oder eine Adresse ein, um einen einzelnen Rechner zu fragen. Bei mehreren Zeilen fragt „Durchsuchen“ jeden davon.</translation>
    </message>
    <message>
        <source>No network with a broadcast address is up right now.</source>
        <translation>Zurzeit ist kein Netz mit Broadcast-Adresse aktiv.</translation>
    </message>
    <message>
        <source>This copy listens on %1 only, which has no broadcast address.</source>
        <translation>Dieses Programm empfängt nur auf %1, und dazu gibt es keine Broadcast-Adresse.</translation>
    </message>
</context>
<context>
    <name>NotifyControls</name>
    <message>
        <source>%1 is buzzing you...</source>
        <translation>%1 klopft bei Ihnen an...</translation>
    </message>
</context>
<context>
    <name>NotifyWindow</name>
    <message>
        <source>ZOVIChat Notify!</source>
        <translation>ZOVIChat meldet!</translation>
    </message>
</context>
<context>
    <name>OptionsDialog</name>
    <message>
        <source>Fingerprint of this computer:</source>
        <translation>Fingerabdruck dieses Computers:</translation>
    </message>
    <message>
        <source>none: no certificate could be made</source>
        <translation>keiner: Es konnte kein Zertifikat erstellt werden</translation>
    </message>
    <message>
        <source>The SHA-256 of this computer&apos;s certificate, by which other devices know it when files are sent</source>
        <translation>Der SHA-256-Wert des Zertifikats dieses Computers, an dem andere Geräte ihn erkennen, wenn Dateien gesendet werden</translation>
    </message>
    <message>
        <source>ZOVI-Chat - Options</source>
        <translation>ZOVI-Chat - Einstellungen</translation>
    </message>
    <message>
        <source>Font</source>
        <translation>Schrift</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Öffnen</translation>
    </message>
    <message>
        <source>Images (*.jpg *.gif *.bmp)</source>
        <translation>Bilder (*.jpg *.gif *.bmp)</translation>
    </message>
    <message>
        <source>Sounds</source>
        <translation>Töne</translation>
    </message>
    <message>
        <source>Disable sound on local BUZZ</source>
        <translation>Kein Ton beim eigenen Anklopfen</translation>
    </message>
    <message>
        <source>Disable sound on remote BUZZ</source>
        <translation>Kein Ton, wenn andere anklopfen</translation>
    </message>
    <message>
        <source>Private conversations</source>
        <translation>Private Unterhaltungen</translation>
    </message>
    <message>
        <source>Open private chat window minimized (default)</source>
        <translation>Privates Chatfenster minimiert öffnen (Standard)</translation>
    </message>
    <message>
        <source>Show private chat window on top</source>
        <translation>Privates Chatfenster im Vordergrund zeigen</translation>
    </message>
    <message>
        <source>Suppress messages of status change in private message window</source>
        <translation>Keine Statuswechsel im privaten Chatfenster melden</translation>
    </message>
    <message>
        <source>Closing private message window doesn&apos;t destroy messages</source>
        <translation>Schließen des Chatfensters löscht Nachrichten nicht</translation>
    </message>
    <message>
        <source>Advanced</source>
        <translation>Erweitert</translation>
    </message>
    <message>
        <source>UDP port to receive and send messages</source>
        <translation>UDP-Port für Nachrichten</translation>
    </message>
    <message>
        <source>(Default value is 5549, changes will take effect at next restart)</source>
        <translation>(Standard ist 5549; Änderungen gelten ab dem nächsten Start)</translation>
    </message>
    <message>
        <source>Notify Window</source>
        <translation>Meldungsfenster</translation>
    </message>
    <message>
        <source>Disable notify window</source>
        <translation>Meldungsfenster ausschalten</translation>
    </message>
    <message>
        <source>Avatar</source>
        <translation>Avatar</translation>
    </message>
    <message>
        <source>Don&apos;t use avatar</source>
        <translation>Keinen Avatar verwenden</translation>
    </message>
    <message>
        <source>Use this avatar:</source>
        <translation>Diesen Avatar verwenden:</translation>
    </message>
    <message>
        <source>Change...</source>
        <translation>Ändern...</translation>
    </message>
    <message>
        <source>LiveType!</source>
        <translation>Live-Tippen!</translation>
    </message>
    <message>
        <source>LiveType disabled by default</source>
        <translation>Live-Tippen standardmäßig aus</translation>
    </message>
    <message>
        <source>Appearance (font &amp;&amp; style)</source>
        <translation>Aussehen (Schrift &amp;&amp; Stil)</translation>
    </message>
    <message>
        <source>Font used in both private chat session and conferences</source>
        <translation>Schrift in privaten Chats und in Konferenzen</translation>
    </message>
    <message>
        <source>(Valid size is from 6 to 24. Must clear the chat window to see the effect)</source>
        <translation>(Gültige Größen: 6 bis 24. Das Chatfenster muss geleert werden, damit es wirkt)</translation>
    </message>
    <message>
        <source>X (close) button behaviour</source>
        <translation>Verhalten der X-Schaltfläche (Schließen)</translation>
    </message>
    <message>
        <source>Clicking on the X button in the upper right corner of the main window won&apos;t close the program but simply minimize it.</source>
        <translation>Ein Klick auf das X oben rechts im Hauptfenster beendet das Programm nicht, sondern minimiert es nur.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>This picture cannot be read: %1 (%2)</source>
        <translation>Dieses Bild lässt sich nicht lesen: %1 (%2)</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a UDP port: enter a whole number from 1 to 65535. The port stays %2.</source>
        <translation>„%1“ ist kein UDP-Port: Geben Sie eine ganze Zahl von 1 bis 65535 ein. Der Port bleibt %2.</translation>
    </message>
    <message>
        <source>Start ZOVI-Chat when I log in</source>
        <translation>ZOVI-Chat beim Anmelden starten</translation>
    </message>
    <message>
        <source>Starts in the notification area (minimized where there is none) when you log in</source>
        <translation>Startet beim Anmelden im Infobereich (minimiert, wo es keinen gibt)</translation>
    </message>
    <message>
        <source>The start on login cannot be set up: %1 (%2)</source>
        <translation>Der Start beim Anmelden lässt sich nicht einrichten: %1 (%2)</translation>
    </message>
    <message>
        <source>The start on login cannot be removed: %1 (%2)</source>
        <translation>Der Start beim Anmelden lässt sich nicht entfernen: %1 (%2)</translation>
    </message>
    <message>
        <source>Download folder</source>
        <translation>Download-Ordner</translation>
    </message>
    <message>
        <source>File transfer</source>
        <translation>Dateiübertragung</translation>
    </message>
    <message>
        <source>Ask me for every transfer</source>
        <translation>Bei jeder Übertragung fragen</translation>
    </message>
    <message>
        <source>Accept files from contacts without asking</source>
        <translation>Dateien von Kontakten ohne Nachfrage annehmen</translation>
    </message>
    <message>
        <source>Accept files from everyone without asking</source>
        <translation>Dateien von allen ohne Nachfrage annehmen</translation>
    </message>
    <message>
        <source>Incoming files:</source>
        <translation>Eingehende Dateien:</translation>
    </message>
    <message>
        <source>Empty: the download folder of the system</source>
        <translation>Leer: der Download-Ordner des Systems</translation>
    </message>
    <message>
        <source>Save files in:</source>
        <translation>Dateien speichern in:</translation>
    </message>
    <message>
        <source>Browse...</source>
        <translation>Durchsuchen...</translation>
    </message>
    <message>
        <source>Allow unencrypted transfers (HTTP)</source>
        <translation>Unverschlüsselte Übertragungen erlauben (HTTP)</translation>
    </message>
    <message>
        <source>For devices whose encryption is switched off; anyone on the network can read such files</source>
        <translation>Für Geräte mit ausgeschalteter Verschlüsselung; jeder im Netz kann solche Dateien lesen</translation>
    </message>
    <message>
        <source>none</source>
        <translation>keine</translation>
    </message>
    <message>
        <source>Senders must enter this PIN before you see their files</source>
        <translation>Absender müssen diese PIN eingeben, bevor Sie ihre Dateien sehen</translation>
    </message>
    <message>
        <source>PIN for receiving:</source>
        <translation>PIN für den Empfang:</translation>
    </message>
    <message>
        <source>%1 (the system&apos;s download folder)</source>
        <translation>%1 (der Download-Ordner des Systems)</translation>
    </message>
    <message>
        <source>File transfer...</source>
        <translation>Dateiübertragung...</translation>
    </message>
    <message>
        <source>ZOVI-Chat - File transfer</source>
        <translation>ZOVI-Chat - Dateiübertragung</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
</context>
<context>
    <name>OwnStatus</name>
    <message>
        <source>Online</source>
        <translation>Online</translation>
    </message>
    <message>
        <source>Busy</source>
        <translation>Beschäftigt</translation>
    </message>
    <message>
        <source>Away</source>
        <translation>Abwesend</translation>
    </message>
    <message>
        <source>Invisible</source>
        <translation>Unsichtbar</translation>
    </message>
    <message>
        <source> ... add a personalized state...</source>
        <translation> ... eigenen Status hinzufügen...</translation>
    </message>
</context>
<context>
    <name>OwnStatusChooser</name>
    <message>
        <source>AutoReply text (when Busy)</source>
        <translation>Text der automatischen Antwort (wenn beschäftigt)</translation>
    </message>
    <message>
        <source>AutoReply text (when Away)</source>
        <translation>Text der automatischen Antwort (wenn abwesend)</translation>
    </message>
</context>
<context>
    <name>OwnStatusControls</name>
    <message>
        <source>Personalized State</source>
        <translation>Eigener Status</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Autoreply</source>
        <translation>Auto-Antwort</translation>
    </message>
    <message>
        <source>Set</source>
        <translation>Setzen</translation>
    </message>
    <message>
        <source>AutoReply text</source>
        <translation>Text der automatischen Antwort</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Online</source>
        <translation>Online</translation>
    </message>
    <message>
        <source>Busy</source>
        <translation>Beschäftigt</translation>
    </message>
    <message>
        <source>Away</source>
        <translation>Abwesend</translation>
    </message>
</context>
<context>
    <name>Peer</name>
    <message>
        <source>« ZOVI-Chat [today:%1 - now:%2] Ready »</source>
        <translation>« ZOVI-Chat [heute:%1 - jetzt:%2] Bereit »</translation>
    </message>
    <message>
        <source>--- the contact list holds %1 contacts: no more are added this run; remove some to make room ---</source>
        <translation>--- die Kontaktliste hat %1 Kontakte: In dieser Sitzung kommen keine weiteren hinzu; entfernen Sie einige, um Platz zu schaffen ---</translation>
    </message>
    <message>
        <source>--- the settings cannot be saved: %1 ---</source>
        <translation>--- die Einstellungen lassen sich nicht speichern: %1 ---</translation>
    </message>
    <message>
        <source>no such port</source>
        <translation>diesen Port gibt es nicht</translation>
    </message>
    <message>
        <source>the address cannot be bound</source>
        <translation>die Adresse lässt sich nicht belegen</translation>
    </message>
    <message>
        <source>cannot listen on %1: %2</source>
        <translation>kann nicht auf %1 empfangen: %2</translation>
    </message>
    <message>
        <source>--- listening on %1 now ---</source>
        <translation>--- empfange jetzt auf %1 ---</translation>
    </message>
    <message>
        <source>--- the settings hold more than %1 contacts: only the first %1 were loaded ---</source>
        <translation>--- die Einstellungen enthalten mehr als %1 Kontakte: Nur die ersten %1 wurden geladen ---</translation>
    </message>
    <message>
        <source>--- %1 stored contact(s) without an IPv4 address of another host are never contacted: %2%3 ---</source>
        <translation>--- %1 gespeicherte(r) Kontakt(e) ohne IPv4-Adresse eines anderen Rechners werden nie angesprochen: %2%3 ---</translation>
    </message>
    <message>
        <source>ONLINE</source>
        <translation>ONLINE</translation>
    </message>
    <message>
        <source>BUSY</source>
        <translation>BESCHÄFTIGT</translation>
    </message>
    <message>
        <source>AWAY</source>
        <translation>ABWESEND</translation>
    </message>
    <message>
        <source>INVISIBLE</source>
        <translation>UNSICHTBAR</translation>
    </message>
    <message>
        <source>Invisible</source>
        <translation>Unsichtbar</translation>
    </message>
    <message>
        <source>Status: %1</source>
        <translation>Status: %1</translation>
    </message>
</context>
<context>
    <name>Presence</name>
    <message>
        <source>%1 is online</source>
        <translation>%1 ist online</translation>
    </message>
    <message>
        <source>--- %1 - %2 went online ---</source>
        <translation>--- %1 - %2 ist online gekommen ---</translation>
    </message>
    <message>
        <source>--- %1 - %2 has gone offline ---</source>
        <translation>--- %1 - %2 ist offline gegangen ---</translation>
    </message>
    <message>
        <source>%1 has gone offline</source>
        <translation>%1 ist offline gegangen</translation>
    </message>
    <message>
        <source>%1 is offline</source>
        <translation>%1 ist offline</translation>
    </message>
    <message>
        <source>--- %1 - %2 changed his state to &apos;%3&apos;  ---</source>
        <translation>--- %1 - %2 hat den Status auf &apos;%3&apos; geändert  ---</translation>
    </message>
    <message>
        <source>%1 changed his state to &apos;%2&apos;</source>
        <translation>%1 hat den Status auf &apos;%2&apos; geändert</translation>
    </message>
    <message>
        <source>%1 changed his state to &apos;%2 - %3&apos;</source>
        <translation>%1 hat den Status auf &apos;%2 - %3&apos; geändert</translation>
    </message>
    <message>
        <source>GREEN</source>
        <translation>GRÜN</translation>
    </message>
    <message>
        <source>YELLOW</source>
        <translation>GELB</translation>
    </message>
    <message>
        <source>RED</source>
        <translation>ROT</translation>
    </message>
    <message>
        <source>BUSY</source>
        <translation>BESCHÄFTIGT</translation>
    </message>
    <message>
        <source>AWAY</source>
        <translation>ABWESEND</translation>
    </message>
    <message>
        <source>INVISIBLE</source>
        <translation>UNSICHTBAR</translation>
    </message>
    <message>
        <source>--- %1 (%2) would be renamed %3 (%4) by a line that came without the secure link: refused ---</source>
        <translation>--- %1 (%2) sollte durch eine Zeile ohne die sichere Verbindung in %3 (%4) umbenannt werden: abgelehnt ---</translation>
    </message>
</context>
<context>
    <name>PrivateChats</name>
    <message>
        <source>%1 is typing a message...</source>
        <translation>%1 schreibt eine Nachricht...</translation>
    </message>
    <message>
        <source>%1 - ZOVI-Chat - Private Chat Window</source>
        <translation>%1 - ZOVI-Chat - Privates Chatfenster</translation>
    </message>
    <message>
        <source>--- %1; its window stays hidden while %2 windows opened by others are open: double-click %3 to read it ---</source>
        <translation>--- %1; ihr Fenster bleibt verborgen, solange %2 von anderen geöffnete Fenster offen sind: Doppelklicken Sie auf %3, um sie zu lesen ---</translation>
    </message>
    <message>
        <source>%1 sent a private message</source>
        <translation>%1 hat eine private Nachricht gesendet</translation>
    </message>
    <message>
        <source>a script sent %1 a private message</source>
        <translation>ein Skript hat %1 eine private Nachricht gesendet</translation>
    </message>
    <message>
        <source>a file transfer with %1 wrote a line</source>
        <translation>eine Dateiübertragung mit %1 hat eine Zeile geschrieben</translation>
    </message>
</context>
<context>
    <name>PrivateSession</name>
    <message>
        <source>Only Latin-1 characters can be sent: the others went as &quot;?&quot;</source>
        <translation>Nur Latin-1-Zeichen lassen sich senden: Die übrigen gingen als „?“</translation>
    </message>
    <message>
        <source>Last message: %1</source>
        <translation>Letzte Nachricht: %1</translation>
    </message>
    <message>
        <source>BUZZ!</source>
        <translation>ANKLOPFEN!</translation>
    </message>
    <message>
        <source>%1 is buzzing you...</source>
        <translation>%1 klopft bei Ihnen an...</translation>
    </message>
    <message>
        <source>%1 is typing a message...</source>
        <translation>%1 schreibt eine Nachricht...</translation>
    </message>
    <message>
        <source>delivered</source>
        <translation>zugestellt</translation>
    </message>
    <message>
        <source>not delivered</source>
        <translation>nicht zugestellt</translation>
    </message>
    <message>
        <source>Send again</source>
        <translation>Erneut senden</translation>
    </message>
    <message>
        <source>not verified: came without the secure link</source>
        <translation>nicht bestätigt: kam ohne die sichere Verbindung</translation>
    </message>
</context>
<context>
    <name>PrivateWindow</name>
    <message>
        <source>Conversation</source>
        <translation>Unterhaltung</translation>
    </message>
    <message>
        <source>The lines sent and received in this chat</source>
        <translation>Die gesendeten und empfangenen Zeilen dieses Chats</translation>
    </message>
    <message>
        <source>Message</source>
        <translation>Nachricht</translation>
    </message>
    <message>
        <source>The message to send to the contact</source>
        <translation>Die Nachricht, die an den Kontakt geht</translation>
    </message>
    <message>
        <source>ZOVI-Chat - Private Chat</source>
        <translation>ZOVI-Chat - Privater Chat</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Senden</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Leeren</translation>
    </message>
    <message>
        <source>Date&amp;&amp;Time</source>
        <translation>Datum&amp;&amp;Zeit</translation>
    </message>
    <message>
        <source>Emoticons</source>
        <translation>Smileys</translation>
    </message>
    <message>
        <source>Buzz!</source>
        <translation>Anklopfen!</translation>
    </message>
    <message>
        <source>(CTRL+G)</source>
        <translation>(Strg+G)</translation>
    </message>
    <message>
        <source>LiveType!</source>
        <translation>Live-Tippen!</translation>
    </message>
    <message>
        <source>Avatar</source>
        <translation>Avatar</translation>
    </message>
    <message>
        <source>Mood</source>
        <translation>Stimmung</translation>
    </message>
    <message>
        <source>His/her mood (unspecified)</source>
        <translation>Stimmung des Gegenübers (nicht angegeben)</translation>
    </message>
    <message>
        <source>Your mood (unspecified)</source>
        <translation>Ihre Stimmung (nicht angegeben)</translation>
    </message>
    <message>
        <source>Send files or a folder to the contact (or drop them here)</source>
        <translation>Dateien oder einen Ordner an den Kontakt senden (oder hier ablegen)</translation>
    </message>
    <message>
        <source>Send file</source>
        <translation>Datei senden</translation>
    </message>
    <message>
        <source>Send fol&amp;der...</source>
        <translation>&amp;Ordner senden...</translation>
    </message>
    <message>
        <source>Send &amp;file(s)...</source>
        <translation>&amp;Datei(en) senden...</translation>
    </message>
</context>
<context>
    <name>SecureLink</name>
    <message>
        <source>The contact&apos;s certificate changed.</source>
        <translation>Das Zertifikat des Kontakts hat sich geändert.</translation>
    </message>
    <message>
        <source>The contact refused the secure link.</source>
        <translation>Der Kontakt hat die sichere Verbindung abgelehnt.</translation>
    </message>
    <message>
        <source>The contact refuses more lines for now.</source>
        <translation>Der Kontakt nimmt vorerst keine weiteren Zeilen an.</translation>
    </message>
    <message>
        <source>The contact answered with the error %1.</source>
        <translation>Der Kontakt antwortete mit dem Fehler %1.</translation>
    </message>
    <message>
        <source>The contact did not acknowledge in time.</source>
        <translation>Der Kontakt hat den Empfang nicht rechtzeitig bestätigt.</translation>
    </message>
    <message>
        <source>No connection to the contact: %1</source>
        <translation>Keine Verbindung zum Kontakt: %1</translation>
    </message>
</context>
<context>
    <name>SendContactsDialog</name>
    <message>
        <source>ZOVI-Chat - Send Contacts</source>
        <translation>ZOVI-Chat - Kontakte senden</translation>
    </message>
    <message>
        <source>Select the contacts you want to send</source>
        <translation>Wählen Sie die Kontakte, die Sie senden wollen</translation>
    </message>
    <message>
        <source>Nickname</source>
        <translation>Spitzname</translation>
    </message>
    <message>
        <source>All</source>
        <translation>Alle</translation>
    </message>
    <message>
        <source>Selected</source>
        <translation>Ausgewählt</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Senden</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>ZOVI-Chat - Send Contacts to &apos;%1&apos;</source>
        <translation>ZOVI-Chat - Kontakte an &apos;%1&apos; senden</translation>
    </message>
</context>
<context>
    <name>Sender</name>
    <message>
        <source>There is no file to send.</source>
        <translation>Es gibt keine Datei zu senden.</translation>
    </message>
    <message>
        <source>The receiver accepts files only unencrypted, and that is not allowed in the options.</source>
        <translation>Der Empfänger nimmt Dateien nur unverschlüsselt an, und das ist in den Einstellungen nicht erlaubt.</translation>
    </message>
    <message>
        <source>The receiver&apos;s answer is too long.</source>
        <translation>Die Antwort des Empfängers ist zu lang.</translation>
    </message>
    <message>
        <source>The receiver is busy with another transfer.</source>
        <translation>Der Empfänger ist mit einer anderen Übertragung beschäftigt.</translation>
    </message>
    <message>
        <source>The receiver refuses further attempts for now.</source>
        <translation>Der Empfänger weist weitere Versuche vorerst ab.</translation>
    </message>
    <message>
        <source>The receiver answered with the error %1.</source>
        <translation>Der Empfänger antwortete mit dem Fehler %1.</translation>
    </message>
    <message>
        <source>The receiver&apos;s answer cannot be understood.</source>
        <translation>Die Antwort des Empfängers ist unverständlich.</translation>
    </message>
    <message>
        <source>%1 cannot be read.</source>
        <translation>%1 lässt sich nicht lesen.</translation>
    </message>
    <message>
        <source>%1 changed since it was offered.</source>
        <translation>%1 hat sich geändert, seit sie angeboten wurde.</translation>
    </message>
    <message>
        <source>The receiver refused the file.</source>
        <translation>Der Empfänger hat die Datei abgelehnt.</translation>
    </message>
    <message>
        <source>The receiver&apos;s certificate is not the one it announced (%1).</source>
        <translation>Das Zertifikat des Empfängers ist nicht das angekündigte (%1).</translation>
    </message>
    <message>
        <source>none</source>
        <translation>keines</translation>
    </message>
    <message>
        <source>The receiver did not answer in time.</source>
        <translation>Der Empfänger hat nicht rechtzeitig geantwortet.</translation>
    </message>
    <message>
        <source>Connection to the receiver failed: %1</source>
        <translation>Die Verbindung zum Empfänger ist gescheitert: %1</translation>
    </message>
    <message>
        <source>Files cannot be sent: %1</source>
        <translation>Dateien können nicht gesendet werden: %1</translation>
    </message>
</context>
<context>
    <name>SettingsStore</name>
    <message>
        <source>nothing can be written</source>
        <translation>es lässt sich nichts schreiben</translation>
    </message>
    <message>
        <source>%1 could not be read; the original is kept as %2</source>
        <translation>%1 ließ sich nicht lesen; das Original ist als %2 aufbewahrt</translation>
    </message>
    <message>
        <source>%1 could not be read, nor copied aside</source>
        <translation>%1 ließ sich weder lesen noch beiseitekopieren</translation>
    </message>
    <message>
        <source>%1 is damaged and could not be copied aside; it is read as it is</source>
        <translation>%1 ist beschädigt und ließ sich nicht beiseitekopieren; die Datei wird gelesen, wie sie ist</translation>
    </message>
    <message>
        <source>%1 is damaged; the original is kept as %2</source>
        <translation>%1 ist beschädigt; das Original ist als %2 aufbewahrt</translation>
    </message>
    <message>
        <source>%1 was damaged: %2 line(s) could not be read and were left out; the original is kept as %3</source>
        <translation>%1 war beschädigt: %2 Zeile(n) ließen sich nicht lesen und wurden ausgelassen; das Original ist als %3 aufbewahrt</translation>
    </message>
    <message>
        <source>%1 is not a folder</source>
        <translation>%1 ist kein Ordner</translation>
    </message>
    <message>
        <source>the folder %1 cannot be made</source>
        <translation>der Ordner %1 lässt sich nicht anlegen</translation>
    </message>
    <message>
        <source>%1 is not a file</source>
        <translation>%1 ist keine Datei</translation>
    </message>
    <message>
        <source>nothing can be written in %1: %2</source>
        <translation>in %1 lässt sich nichts schreiben: %2</translation>
    </message>
</context>
<context>
    <name>StartWarnings</name>
    <message>
        <source>Nobody can reach you: ZOVI-Chat %1.

It tries again every few seconds.</source>
        <translation>Niemand kann Sie erreichen: ZOVI-Chat %1.

Es versucht es alle paar Sekunden erneut.</translation>
    </message>
    <message>
        <source>ZOVI-Chat cannot save its settings: %1.

What changes in this session (new contacts, states, options) is lost at exit unless that is mended first.</source>
        <translation>ZOVI-Chat kann seine Einstellungen nicht speichern: %1.

Was sich in dieser Sitzung ändert (neue Kontakte, Status, Einstellungen), geht beim Beenden verloren, wenn das nicht vorher behoben wird.</translation>
    </message>
</context>
<context>
    <name>TipReader</name>
    <message>
        <source>Tip of the Day - Tip #%1</source>
        <translation>Tipp des Tages - Tipp #%1</translation>
    </message>
    <message>
        <source>No tips today: the tips file %1 is missing or empty. ZOVI-Chat works just the same.</source>
        <translation>Heute keine Tipps: Die Tippdatei %1 fehlt oder ist leer. ZOVI-Chat funktioniert trotzdem.</translation>
    </message>
</context>
<context>
    <name>TipWindow</name>
    <message>
        <source>Tip of the Day</source>
        <translation>Tipp des Tages</translation>
    </message>
    <message>
        <source>Did you know?</source>
        <translation>Wussten Sie schon?</translation>
    </message>
    <message>
        <source>&amp;Show Tips on Start-Up</source>
        <translation>Tipps beim &amp;Start zeigen</translation>
    </message>
    <message>
        <source>&amp;Next Tip</source>
        <translation>&amp;Nächster Tipp</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>Schl&amp;ießen</translation>
    </message>
</context>
<context>
    <name>TransferIdentity</name>
    <message>
        <source>--- the certificate for file transfers in %1 could not be used (%2); it was kept as .bak and a new one made: devices that knew this computer will see a new fingerprint ---</source>
        <translation>--- das Zertifikat für Dateiübertragungen in %1 war nicht brauchbar (%2); es wurde als .bak aufbewahrt und ein neues erstellt: Geräte, die diesen Computer kannten, sehen einen neuen Fingerabdruck ---</translation>
    </message>
    <message>
        <source>the folder %1 cannot be made</source>
        <translation>der Ordner %1 lässt sich nicht anlegen</translation>
    </message>
    <message>
        <source>no certificate for file transfers could be made in %1: %2</source>
        <translation>in %1 ließ sich kein Zertifikat für Dateiübertragungen erstellen: %2</translation>
    </message>
    <message>
        <source>the certificate cannot be read</source>
        <translation>das Zertifikat lässt sich nicht lesen</translation>
    </message>
    <message>
        <source>the private key cannot be read</source>
        <translation>der private Schlüssel lässt sich nicht lesen</translation>
    </message>
    <message>
        <source>the private key does not belong to the certificate</source>
        <translation>der private Schlüssel gehört nicht zum Zertifikat</translation>
    </message>
    <message>
        <source>--- the private key %1 could be read by others; it is now readable by you only ---</source>
        <translation>--- der private Schlüssel %1 war für andere lesbar; jetzt können nur noch Sie ihn lesen ---</translation>
    </message>
    <message>
        <source>no key could be made</source>
        <translation>es ließ sich kein Schlüssel erstellen</translation>
    </message>
    <message>
        <source>no certificate could be made</source>
        <translation>es ließ sich kein Zertifikat erstellen</translation>
    </message>
    <message>
        <source>the certificate could not be signed</source>
        <translation>das Zertifikat ließ sich nicht signieren</translation>
    </message>
    <message>
        <source>the certificate could not be written</source>
        <translation>das Zertifikat ließ sich nicht schreiben</translation>
    </message>
    <message>
        <source>the certificate could not be read back</source>
        <translation>das Zertifikat ließ sich nicht zurücklesen</translation>
    </message>
</context>
<context>
    <name>TransferOfferView</name>
    <message>
        <source>Accept</source>
        <translation>Annehmen</translation>
    </message>
    <message>
        <source>Save to...</source>
        <translation>Speichern unter...</translation>
    </message>
    <message>
        <source>Decline</source>
        <translation>Ablehnen</translation>
    </message>
    <message>
        <source>%1 wants to send you %2</source>
        <translation>%1 möchte Ihnen %2 senden</translation>
    </message>
</context>
<context>
    <name>TransferPinPrompt</name>
    <message>
        <source>PIN</source>
        <translation>PIN</translation>
    </message>
    <message>
        <source>%1 did not take this PIN. Enter the PIN that %1 shows:</source>
        <translation>%1 hat diese PIN nicht angenommen. Geben Sie die PIN ein, die %1 anzeigt:</translation>
    </message>
    <message>
        <source>%1 wants a PIN before it takes the files. Enter the PIN that %1 shows:</source>
        <translation>%1 verlangt eine PIN, bevor es die Dateien annimmt. Geben Sie die PIN ein, die %1 anzeigt:</translation>
    </message>
</context>
<context>
    <name>TransferProgressView</name>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Remove from the list</source>
        <translation>Aus der Liste entfernen</translation>
    </message>
</context>
<context>
    <name>TransferText</name>
    <message>
        <source>1 file</source>
        <translation>1 Datei</translation>
    </message>
    <message>
        <source>%1 files</source>
        <translation>%1 Dateien</translation>
    </message>
    <message>
        <source>a folder of %1</source>
        <translation>einen Ordner mit %1</translation>
    </message>
    <message>
        <source>%1 bytes</source>
        <translation>%1 Byte</translation>
    </message>
    <message>
        <source>%1 kB</source>
        <translation>%1 kB</translation>
    </message>
    <message>
        <source>%1 MB</source>
        <translation>%1 MB</translation>
    </message>
    <message>
        <source>%1 GB</source>
        <translation>%1 GB</translation>
    </message>
    <message>
        <source>%1 TB</source>
        <translation>%1 TB</translation>
    </message>
    <message>
        <source>%1 PB</source>
        <translation>%1 PB</translation>
    </message>
    <message>
        <source>%1/s</source>
        <translation>%1/s</translation>
    </message>
    <message>
        <source>%1 s</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>%1 min %2 s</source>
        <translation>%1 min %2 s</translation>
    </message>
    <message>
        <source>%1 min</source>
        <translation>%1 min</translation>
    </message>
    <message>
        <source>%1 h %2 min</source>
        <translation>%1 h %2 min</translation>
    </message>
    <message>
        <source>%1 h</source>
        <translation>%1 h</translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <translation>%1 von %2</translation>
    </message>
    <message>
        <source>, %1</source>
        <translation>, %1</translation>
    </message>
    <message>
        <source>, %1 left</source>
        <translation>, noch %1</translation>
    </message>
    <message>
        <source>%1 and %2 more</source>
        <translation>%1 und %2 weitere</translation>
    </message>
    <message>
        <source>%1, %2</source>
        <translation>%1, %2</translation>
    </message>
    <message>
        <source>To %1: %2</source>
        <translation>An %1: %2</translation>
    </message>
    <message>
        <source>From %1: %2</source>
        <translation>Von %1: %2</translation>
    </message>
    <message>
        <source>Listing the files...</source>
        <translation>Dateien werden aufgelistet...</translation>
    </message>
    <message>
        <source>waiting for %1</source>
        <translation>Warten auf %1</translation>
    </message>
    <message>
        <source>waiting for the PIN that %1 asks for</source>
        <translation>Warten auf die PIN, die %1 verlangt</translation>
    </message>
    <message>
        <source>waiting for your answer</source>
        <translation>Warten auf Ihre Antwort</translation>
    </message>
    <message>
        <source>Sent: %1, %2</source>
        <translation>Gesendet: %1, %2</translation>
    </message>
    <message>
        <source>Received: %1, %2</source>
        <translation>Empfangen: %1, %2</translation>
    </message>
    <message>
        <source> in %1</source>
        <translation> in %1</translation>
    </message>
    <message>
        <source>; 1 file failed</source>
        <translation>; 1 Datei gescheitert</translation>
    </message>
    <message>
        <source>; %1 files failed</source>
        <translation>; %1 Dateien gescheitert</translation>
    </message>
    <message>
        <source>Declined: %1</source>
        <translation>Abgelehnt: %1</translation>
    </message>
    <message>
        <source>%1 declined the files</source>
        <translation>%1 hat die Dateien abgelehnt</translation>
    </message>
    <message>
        <source>Declined</source>
        <translation>Abgelehnt</translation>
    </message>
    <message>
        <source>Cancelled</source>
        <translation>Abgebrochen</translation>
    </message>
    <message>
        <source>Cancelled: %1</source>
        <translation>Abgebrochen: %1</translation>
    </message>
    <message>
        <source>Failed: %1</source>
        <translation>Gescheitert: %1</translation>
    </message>
    <message>
        <source>no reason given</source>
        <translation>ohne Angabe eines Grundes</translation>
    </message>
    <message>
        <source>Send file(s)</source>
        <translation>Datei(en) senden</translation>
    </message>
    <message>
        <source>Choose a folder</source>
        <translation>Einen Ordner wählen</translation>
    </message>
</context>
<context>
    <name>TransferWindow</name>
    <message>
        <source>File transfer - %1</source>
        <translation>Dateiübertragung - %1</translation>
    </message>
    <message>
        <source>%1 at %2</source>
        <translation>%1 unter %2</translation>
    </message>
</context>
<context>
    <name>TransferWindows</name>
    <message>
        <source>&amp;Nearby devices...</source>
        <translation>&amp;Geräte in der Nähe...</translation>
    </message>
    <message>
        <source>File transfer</source>
        <translation>Dateiübertragung</translation>
    </message>
</context>
<context>
    <name>TrayIcon</name>
    <message>
        <source>1 unread message</source>
        <translation>1 ungelesene Nachricht</translation>
    </message>
    <message>
        <source>%1 unread messages</source>
        <translation>%1 ungelesene Nachrichten</translation>
    </message>
</context>
<context>
    <name>TrustViews</name>
    <message>
        <source>&amp;Accept the new certificate</source>
        <translation>Neues Zertifikat &amp;annehmen</translation>
    </message>
    <message>
        <source>&amp;Keep blocking</source>
        <translation>Weiter &amp;sperren</translation>
    </message>
    <message>
        <source>Not verified: compare the codes with Verify...</source>
        <translation>Nicht überprüft: Codes mit „Überprüfen...“ vergleichen</translation>
    </message>
    <message>
        <source>✔ Verified</source>
        <translation>✔ Überprüft</translation>
    </message>
    <message>
        <source>Certificate changed: nothing is sent until you decide</source>
        <translation>Zertifikat geändert: Nichts wird gesendet, bis Sie entscheiden</translation>
    </message>
    <message>
        <source>&amp;Verify...</source>
        <translation>&amp;Überprüfen...</translation>
    </message>
    <message>
        <source>not verified</source>
        <translation>nicht überprüft</translation>
    </message>
    <message>
        <source>No certificate of %1 is known yet: this chat goes over the plain network, where anyone can write in their name.</source>
        <translation>Noch kein Zertifikat von %1 bekannt: Dieser Chat läuft über das ungeschützte Netz, in dem jeder in seinem Namen schreiben kann.</translation>
    </message>
    <message>
        <source>The chat with %1 is encrypted, but you have not compared the codes yet: click Verify...</source>
        <translation>Der Chat mit %1 ist verschlüsselt, aber Sie haben die Codes noch nicht verglichen: Klicken Sie auf „Überprüfen...“</translation>
    </message>
    <message>
        <source>✔ verified</source>
        <translation>✔ überprüft</translation>
    </message>
    <message>
        <source>You compared the codes with %1: this is their certificate.</source>
        <translation>Sie haben die Codes mit %1 verglichen: Dies ist das richtige Zertifikat.</translation>
    </message>
    <message>
        <source>certificate changed</source>
        <translation>Zertifikat geändert</translation>
    </message>
    <message>
        <source>The certificate of %1 has changed. It may be a new installation on their computer, or someone else answering in their place: ask %1 before you accept it. Nothing is sent until you decide.</source>
        <translation>Das Zertifikat von %1 hat sich geändert. Das kann eine Neuinstallation auf dem anderen Rechner sein oder jemand anderes, der an dessen Stelle antwortet: Fragen Sie %1, bevor Sie es annehmen. Nichts wird gesendet, bis Sie entscheiden.</translation>
    </message>
</context>
<context>
    <name>UnloadSequence</name>
    <message>
        <source>The settings and the contact list could not be saved.

The file there is unchanged: this session&apos;s changes are lost unless saving works.</source>
        <translation>Die Einstellungen und die Kontaktliste ließen sich nicht speichern.

Die Datei dort ist unverändert: Die Änderungen dieser Sitzung gehen verloren, wenn das Speichern nicht gelingt.</translation>
    </message>
    <message>
        <source>The settings and the contact list could not be saved to %1.

The file there is unchanged: this session&apos;s changes are lost unless saving works.</source>
        <translation>Die Einstellungen und die Kontaktliste ließen sich nicht in %1 speichern.

Die Datei dort ist unverändert: Die Änderungen dieser Sitzung gehen verloren, wenn das Speichern nicht gelingt.</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Wiederholen</translation>
    </message>
    <message>
        <source>Quit without saving</source>
        <translation>Beenden ohne Speichern</translation>
    </message>
</context>
<context>
    <name>VerifyDialog</name>
    <message>
        <source>Verify %1</source>
        <translation>%1 überprüfen</translation>
    </message>
    <message>
        <source>No code yet: the certificate of %1 is not known.</source>
        <translation>Noch kein Code: Das Zertifikat von %1 ist nicht bekannt.</translation>
    </message>
    <message>
        <source>Read the code to %1, in person or by phone; it must be the same on both screens.</source>
        <translation>Lesen Sie %1 den Code vor, persönlich oder am Telefon; er muss auf beiden Bildschirmen gleich sein.</translation>
    </message>
    <message>
        <source>Your certificate: %1</source>
        <translation>Ihr Zertifikat: %1</translation>
    </message>
    <message>
        <source>Certificate of %1: %2</source>
        <translation>Zertifikat von %1: %2</translation>
    </message>
    <message>
        <source>They &amp;match</source>
        <translation>Sie &amp;stimmen überein</translation>
    </message>
    <message>
        <source>They &amp;differ</source>
        <translation>Sie &amp;weichen ab</translation>
    </message>
    <message>
        <source>unknown</source>
        <translation>unbekannt</translation>
    </message>
    <message>
        <source>The codes differ: someone may be standing between you and %1. %1 stays not verified; do not send anything confidential until you have compared them again.</source>
        <translation>Die Codes weichen ab: Jemand könnte zwischen Ihnen und %1 stehen. %1 bleibt nicht überprüft; senden Sie nichts Vertrauliches, bis Sie die Codes erneut verglichen haben.</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
</context>
<context>
    <name>datafiles</name>
    <message>
        <source> nor </source>
        <translation> noch in </translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>--- the buzz sound alarm.wav is in neither %1: buzz stays silent ---</source>
        <translation>--- der Anklopfton alarm.wav liegt weder in %1: Anklopfen bleibt stumm ---</translation>
    </message>
    <message>
        <source>cannot open the display (%1); --send and --buzz work without one</source>
        <translation>kann das Display nicht öffnen (%1); --send und --buzz funktionieren auch ohne</translation>
    </message>
</context>
<context>
    <name>mood</name>
    <message>
        <source>Perfect white</source>
        <translation>Reinweiß</translation>
    </message>
    <message>
        <source>Quite white</source>
        <translation>Fast weiß</translation>
    </message>
    <message>
        <source>Brightest green</source>
        <translation>Hellstes Grün</translation>
    </message>
    <message>
        <source>Light green</source>
        <translation>Hellgrün</translation>
    </message>
    <message>
        <source>Green</source>
        <translation>Grün</translation>
    </message>
    <message>
        <source>Almost green</source>
        <translation>Beinahe grün</translation>
    </message>
    <message>
        <source>Quite green</source>
        <translation>Recht grün</translation>
    </message>
    <message>
        <source>Almost Yellow</source>
        <translation>Beinahe gelb</translation>
    </message>
    <message>
        <source>Yellow</source>
        <translation>Gelb</translation>
    </message>
    <message>
        <source>Mainly Yellow</source>
        <translation>Überwiegend gelb</translation>
    </message>
    <message>
        <source>Quite red</source>
        <translation>Recht rot</translation>
    </message>
    <message>
        <source>Red</source>
        <translation>Rot</translation>
    </message>
    <message>
        <source>Dark red</source>
        <translation>Dunkelrot</translation>
    </message>
    <message>
        <source>Almost black</source>
        <translation>Beinahe schwarz</translation>
    </message>
    <message>
        <source>Black</source>
        <translation>Schwarz</translation>
    </message>
    <message>
        <source>Your mood (%1)</source>
        <translation>Ihre Stimmung (%1)</translation>
    </message>
    <message>
        <source>His/her mood (%1)</source>
        <translation>Stimmung des Gegenübers (%1)</translation>
    </message>
    <message>
        <source>Your mood (unspecified)</source>
        <translation>Ihre Stimmung (nicht angegeben)</translation>
    </message>
    <message>
        <source>His/her mood (unspecified)</source>
        <translation>Stimmung des Gegenübers (nicht angegeben)</translation>
    </message>
</context>
<context>
    <name>timetext</name>
    <message>
        <source>short date</source>
        <comment>A QDate format for the dates of log lines and transcripts, such as d MMM yyyy; &apos;short date&apos; keeps the locale&apos;s short form</comment>
        <translation>d. MMM yyyy</translation>
    </message>
</context>
<context>
    <name>transcript</name>
    <message>
        <source>« ZOVI-Chat [today:%1 - now:%2] %3Ready »</source>
        <translation>« ZOVI-Chat [heute:%1 - jetzt:%2] %3Bereit »</translation>
    </message>
</context>
<context>
    <name>transfer::ReceiveSession</name>
    <message>
        <source>more bytes than offered</source>
        <translation>mehr Bytes als angeboten</translation>
    </message>
    <message>
        <source>could not write: %1</source>
        <translation>konnte nicht schreiben: %1</translation>
    </message>
    <message>
        <source>%1 of %2 bytes arrived</source>
        <translation>%1 von %2 Bytes sind angekommen</translation>
    </message>
    <message>
        <source>the SHA-256 does not match</source>
        <translation>die SHA-256-Prüfsumme stimmt nicht</translation>
    </message>
    <message>
        <source>Declined.</source>
        <translation>Abgelehnt.</translation>
    </message>
    <message>
        <source>Cancelled.</source>
        <translation>Abgebrochen.</translation>
    </message>
    <message>
        <source>The sender cancelled.</source>
        <translation>Der Absender hat abgebrochen.</translation>
    </message>
    <message>
        <source>could not rename the finished file</source>
        <translation>die fertige Datei ließ sich nicht umbenennen</translation>
    </message>
    <message>
        <source>No file arrived intact.</source>
        <translation>Keine Datei ist unversehrt angekommen.</translation>
    </message>
    <message>
        <source>Not answered in time: declined.</source>
        <translation>Nicht rechtzeitig beantwortet: abgelehnt.</translation>
    </message>
    <message>
        <source>The sender stopped sending.</source>
        <translation>Der Absender hat aufgehört zu senden.</translation>
    </message>
    <message>
        <source>%1 withdrew the offer.</source>
        <translation>%1 hat das Angebot zurückgezogen.</translation>
    </message>
    <message>
        <source>The sender went away: %1 of %2 files received.</source>
        <translation>Der Absender ist nicht mehr da: %1 von %2 Dateien empfangen.</translation>
    </message>
</context>
</TS>
