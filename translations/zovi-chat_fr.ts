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
        <translation>À propos de ZOVI-Chat</translation>
    </message>
    <message>
        <source>A simple messenger that works with UDP/IP and it&apos;s been intended for use on a small LAN</source>
        <translation>Une messagerie simple qui fonctionne sur UDP/IP, conçue pour un petit réseau local</translation>
    </message>
    <message>
        <source>This program comes with no warranty of any kind. Messages travel over the local network unencrypted: anyone on it can read them, and anyone can pretend to be anyone. Use it among people you trust.</source>
        <translation>Ce programme est fourni sans aucune garantie. Les messages circulent en clair sur le réseau local&#xa0;: n&apos;importe qui peut les lire, et n&apos;importe qui peut se faire passer pour un autre. Utilisez-le entre personnes de confiance.</translation>
    </message>
    <message>
        <source>&amp;System Info...</source>
        <translation>Informations &amp;système...</translation>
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
        <translation>Les informations système ne sont pas disponibles pour le moment</translation>
    </message>
</context>
<context>
    <name>AboutControls</name>
    <message>
        <source>No user selected!</source>
        <translation>Aucun utilisateur sélectionné&#xa0;!</translation>
    </message>
</context>
<context>
    <name>AddUserDialog</name>
    <message>
        <source>Add offline user</source>
        <translation>Ajouter un utilisateur hors ligne</translation>
    </message>
    <message>
        <source>Insert user information</source>
        <translation>Saisissez les informations de l&apos;utilisateur</translation>
    </message>
    <message>
        <source>Resolve</source>
        <translation>Résoudre</translation>
    </message>
    <message>
        <source>Nickname</source>
        <translation>Pseudo</translation>
    </message>
    <message>
        <source>Workstation</source>
        <translation>Ordinateur</translation>
    </message>
    <message>
        <source>IP Address</source>
        <translation>Adresse IP</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>IP Address already used by another user</source>
        <translation>Cette adresse IP est déjà utilisée par un autre utilisateur</translation>
    </message>
    <message>
        <source>Please fill all the fields</source>
        <translation>Veuillez remplir tous les champs</translation>
    </message>
    <message>
        <source>You can&apos;t add yourself...</source>
        <translation>Vous ne pouvez pas vous ajouter vous-même...</translation>
    </message>
    <message>
        <source>Please enter the IP address of another computer: four numbers from 0 to 255 with dots between them, such as 192.168.1.20</source>
        <translation>Veuillez saisir l&apos;adresse IP d&apos;un autre ordinateur&#xa0;: quatre nombres de 0 à 255 séparés par des points, par exemple 192.168.1.20</translation>
    </message>
    <message>
        <source>The contact list is full (%1 contacts): remove some first</source>
        <translation>La liste de contacts est pleine (%1 contacts)&#xa0;: retirez-en d&apos;abord quelques-uns</translation>
    </message>
    <message>
        <source>Type the workstation&apos;s name first, then press Resolve.</source>
        <translation>Saisissez d&apos;abord le nom de l&apos;ordinateur, puis cliquez sur «&#xa0;Résoudre&#xa0;».</translation>
    </message>
    <message>
        <source>Looking up %1...</source>
        <translation>Recherche de %1...</translation>
    </message>
    <message>
        <source>%1 could not be looked up: %2</source>
        <translation>Impossible de résoudre %1&#xa0;: %2</translation>
    </message>
    <message>
        <source>%1 has no IPv4 address: type its IP address instead.</source>
        <translation>%1 n&apos;a pas d&apos;adresse IPv4&#xa0;: saisissez plutôt son adresse IP.</translation>
    </message>
    <message>
        <source>No computer called %1 was found: check the name, or type its IP address.</source>
        <translation>Aucun ordinateur nommé %1 n&apos;a été trouvé&#xa0;: vérifiez le nom ou saisissez son adresse IP.</translation>
    </message>
</context>
<context>
    <name>AppSettings</name>
    <message>
        <source>--- UDPPort %1 is not a port (1-65535): using %2 ---</source>
        <translation>--- UDPPort %1 n&apos;est pas un port (1-65535)&#xa0;: utilisation de %2 ---</translation>
    </message>
</context>
<context>
    <name>Autostart</name>
    <message>
        <source>Chat with the people on your local network, without a server</source>
        <translation>Discutez avec les personnes de votre réseau local, sans serveur</translation>
    </message>
    <message>
        <source>the folder %1 cannot be made</source>
        <translation>impossible de créer le dossier %1</translation>
    </message>
</context>
<context>
    <name>Buzz</name>
    <message>
        <source>BUZZ!</source>
        <translation>TOC-TOC&#xa0;!</translation>
    </message>
    <message>
        <source>%1 is buzzing you...</source>
        <translation>%1 toque à votre porte...</translation>
    </message>
    <message>
        <source>--- a buzz from %1 (%2) came without the secure link: not verified, not sounded ---</source>
        <translation>--- un toc-toc de %1 (%2) est arrivé sans le lien sécurisé : non vérifié, aucun son ---</translation>
    </message>
</context>
<context>
    <name>Conference</name>
    <message>
        <source>--- The list names more than %1 participants: only the first %1 are shown.</source>
        <translation>--- La liste compte plus de %1 participants&#xa0;: seuls les %1 premiers sont affichés.</translation>
    </message>
    <message>
        <source>%1 (you)</source>
        <translation>%1 (vous)</translation>
    </message>
    <message>
        <source>Conference #%1 (Hosted here) - ZOVI-Chat</source>
        <translation>Conférence #%1 (animée ici) - ZOVI-Chat</translation>
    </message>
    <message>
        <source>Conference #%1 (Hosted by &apos;%2&apos;) - ZOVI-Chat</source>
        <translation>Conférence #%1 (animée par «&#xa0;%2&#xa0;») - ZOVI-Chat</translation>
    </message>
    <message>
        <source>Conference #%1 </source>
        <translation>Conférence #%1 </translation>
    </message>
    <message>
        <source>Last message: %1</source>
        <translation>Dernier message&#xa0;: %1</translation>
    </message>
    <message>
        <source>--- %1 joined the conference</source>
        <translation>--- %1 a rejoint la conférence</translation>
    </message>
    <message>
        <source>--- %1 refused to partecipate to conf</source>
        <translation>--- %1 a refusé de participer à la conférence</translation>
    </message>
    <message>
        <source>(unknown)</source>
        <translation>(inconnu)</translation>
    </message>
    <message>
        <source>--- %1 left the conference.</source>
        <translation>--- %1 a quitté la conférence.</translation>
    </message>
    <message>
        <source>--- This conference is terminated.</source>
        <translation>--- Cette conférence est terminée.</translation>
    </message>
</context>
<context>
    <name>ConferenceWindow</name>
    <message>
        <source>Conversation</source>
        <translation>Conversation</translation>
    </message>
    <message>
        <source>The lines of this conference</source>
        <translation>Les lignes de cette conférence</translation>
    </message>
    <message>
        <source>Message</source>
        <translation>Message</translation>
    </message>
    <message>
        <source>The line to send to the conference</source>
        <translation>La ligne à envoyer à la conférence</translation>
    </message>
    <message>
        <source>Participants</source>
        <translation>Participants</translation>
    </message>
    <message>
        <source>The people in this conference</source>
        <translation>Les personnes de cette conférence</translation>
    </message>
    <message>
        <source>NickName</source>
        <translation>Pseudo</translation>
    </message>
    <message>
        <source>Refresh list</source>
        <translation>Actualiser la liste</translation>
    </message>
    <message>
        <source>Kick user</source>
        <translation>Exclure</translation>
    </message>
    <message>
        <source>Show/Hide partecipants</source>
        <translation>Afficher/masquer les participants</translation>
    </message>
    <message>
        <source>Show/Hide avatars</source>
        <translation>Afficher/masquer les avatars</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Envoyer</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Effacer</translation>
    </message>
    <message>
        <source>Date&amp;&amp;Time</source>
        <translation>Date&amp;&amp;heure</translation>
    </message>
    <message>
        <source>Emoticons</source>
        <translation>Émoticônes</translation>
    </message>
    <message>
        <source>Avatars</source>
        <translation>Avatars</translation>
    </message>
    <message>
        <source>Closing that window will terminate the conference. Proceed?</source>
        <translation>Fermer cette fenêtre mettra fin à la conférence. Continuer&#xa0;?</translation>
    </message>
    <message>
        <source>Leave the conference?</source>
        <translation>Quitter la conférence&#xa0;?</translation>
    </message>
</context>
<context>
    <name>ConferenceWindows</name>
    <message>
        <source>Sorry, conf windows are over!!!</source>
        <translation>Désolé, il n&apos;y a plus de fenêtre de conférence libre&#xa0;!!!</translation>
    </message>
</context>
<context>
    <name>ContactExchange</name>
    <message>
        <source>--- %2 (%3) passed on more than %1 contacts; the rest are ignored this run ---</source>
        <translation>--- %2 (%3) a transmis plus de %1 contacts&#xa0;; les autres sont ignorés pendant cette session ---</translation>
    </message>
    <message>
        <source>--- contacts passed on from %1 (%2) came without the secure link: refused ---</source>
        <translation>--- des contacts transmis par %1 (%2) sont arrivés sans le lien sécurisé : refusés ---</translation>
    </message>
</context>
<context>
    <name>ContactList</name>
    <message>
        <source>Nickname</source>
        <translation>Pseudo</translation>
    </message>
    <message>
        <source>Workstation</source>
        <translation>Ordinateur</translation>
    </message>
    <message>
        <source>IP Address</source>
        <translation>Adresse IP</translation>
    </message>
    <message>
        <source>State</source>
        <translation>État</translation>
    </message>
</context>
<context>
    <name>ContactListView</name>
    <message>
        <source>Contacts</source>
        <translation>Contacts</translation>
    </message>
    <message>
        <source>People on the network: nickname and status. Return opens a private chat, the menu key or Shift+F10 the contact&apos;s commands.</source>
        <translation>Les personnes du réseau&#xa0;: pseudo et statut. Entrée ouvre une discussion privée, la touche Menu ou Maj+F10 les commandes du contact.</translation>
    </message>
    <message>
        <source>Nickname &amp;&amp; status</source>
        <translation>Pseudo &amp;&amp; statut</translation>
    </message>
    <message>
        <source>User(s) full details</source>
        <translation>Tous les détails des utilisateurs</translation>
    </message>
    <message>
        <source>Users &amp;details</source>
        <translation>&amp;Détails des utilisateurs</translation>
    </message>
    <message>
        <source>&amp;Private Chat</source>
        <translation>Discussion &amp;privée</translation>
    </message>
    <message>
        <source>&amp;Buzz User</source>
        <translation>&amp;Toquer</translation>
    </message>
    <message>
        <source>Invite to Conference #&amp;%1</source>
        <translation>Inviter à la conférence #&amp;%1</translation>
    </message>
    <message>
        <source>Send &amp;Contacts</source>
        <translation>Envoyer des &amp;contacts</translation>
    </message>
    <message>
        <source>Re&amp;move User</source>
        <translation>&amp;Supprimer l&apos;utilisateur</translation>
    </message>
    <message>
        <source>I&amp;nvite user</source>
        <translation>&amp;Inviter l&apos;utilisateur</translation>
    </message>
    <message>
        <source>I&amp;nvite user &apos;%1&apos;</source>
        <translation>&amp;Inviter «&#xa0;%1&#xa0;»</translation>
    </message>
    <message>
        <source>&amp;Net send message to &apos;%1&apos;</source>
        <translation>&amp;Message réseau à «&#xa0;%1&#xa0;»</translation>
    </message>
    <message>
        <source>Private chat with &apos;%1&apos;</source>
        <translation>Discussion privée avec «&#xa0;%1&#xa0;»</translation>
    </message>
    <message>
        <source>Buzz &apos;%1&apos;</source>
        <translation>Toquer chez «&#xa0;%1&#xa0;»</translation>
    </message>
    <message>
        <source>Remove %1 off-line contacts from the list</source>
        <translation>Retirer les %1 contacts hors ligne de la liste</translation>
    </message>
    <message>
        <source>Remove &apos;%1&apos; from the list</source>
        <translation>Retirer «&#xa0;%1&#xa0;» de la liste</translation>
    </message>
    <message>
        <source>Send &amp;contacts to &apos;%1&apos;</source>
        <translation>Envoyer des &amp;contacts à «&#xa0;%1&#xa0;»</translation>
    </message>
    <message>
        <source>Send &amp;file(s)...</source>
        <translation>Envoyer des &amp;fichiers...</translation>
    </message>
    <message>
        <source>Send fol&amp;der...</source>
        <translation>Envoyer un &amp;dossier...</translation>
    </message>
    <message>
        <source>Can take files</source>
        <translation>Peut recevoir des fichiers</translation>
    </message>
    <message>
        <source>&amp;Verify...</source>
        <translation>&amp;Vérifier...</translation>
    </message>
    <message>
        <source>&amp;Verify &apos;%1&apos;...</source>
        <translation>&amp;Vérifier &apos;%1&apos;...</translation>
    </message>
</context>
<context>
    <name>DesktopNotifier</name>
    <message>
        <source>Open</source>
        <translation>Ouvrir</translation>
    </message>
</context>
<context>
    <name>Discovery</name>
    <message>
        <source>cannot listen for nearby devices on UDP port %1: %2</source>
        <translation>impossible d&apos;écouter les appareils à proximité sur le port UDP %1&#xa0;: %2</translation>
    </message>
    <message>
        <source>cannot send to nearby devices from %1: %2</source>
        <translation>impossible d&apos;envoyer aux appareils à proximité depuis %1&#xa0;: %2</translation>
    </message>
</context>
<context>
    <name>Dispatcher</name>
    <message>
        <source>--- unsupported command received (%1) ---</source>
        <translation>--- commande non prise en charge reçue (%1) ---</translation>
    </message>
    <message>
        <source>--- garbage received  (%1) ---</source>
        <translation>--- données incompréhensibles reçues  (%1) ---</translation>
    </message>
</context>
<context>
    <name>DisplayProbe</name>
    <message>
        <source>DISPLAY is not set</source>
        <translation>DISPLAY n&apos;est pas défini</translation>
    </message>
    <message>
        <source>DISPLAY=%1 names no display</source>
        <translation>DISPLAY=%1 ne désigne aucun affichage</translation>
    </message>
    <message>
        <source>DISPLAY=%1: nothing answers at %2</source>
        <translation>DISPLAY=%1&#xa0;: rien ne répond sur %2</translation>
    </message>
    <message>
        <source>DISPLAY=%1: nothing answers on port %2</source>
        <translation>DISPLAY=%1&#xa0;: rien ne répond sur le port %2</translation>
    </message>
    <message>
        <source>WAYLAND_DISPLAY is not set</source>
        <translation>WAYLAND_DISPLAY n&apos;est pas défini</translation>
    </message>
    <message>
        <source>WAYLAND_DISPLAY=%1 but XDG_RUNTIME_DIR is not set</source>
        <translation>WAYLAND_DISPLAY=%1 mais XDG_RUNTIME_DIR n&apos;est pas défini</translation>
    </message>
    <message>
        <source>WAYLAND_DISPLAY=%1: nothing answers at %2</source>
        <translation>WAYLAND_DISPLAY=%1&#xa0;: rien ne répond sur %2</translation>
    </message>
    <message>
        <source>no DISPLAY or WAYLAND_DISPLAY is set</source>
        <translation>ni DISPLAY ni WAYLAND_DISPLAY n&apos;est défini</translation>
    </message>
    <message>
        <source>WAYLAND_DISPLAY is set but no Wayland platform plugin is installed, and DISPLAY is not set</source>
        <translation>WAYLAND_DISPLAY est défini mais aucun module de plateforme Wayland n&apos;est installé, et DISPLAY n&apos;est pas défini</translation>
    </message>
</context>
<context>
    <name>ExchangeWindows</name>
    <message>
        <source>Are you sure you want to remove the user &apos;%1&apos; on workstation &apos;%2&apos; (%3) ?</source>
        <translation>Voulez-vous vraiment supprimer l&apos;utilisateur «&#xa0;%1&#xa0;» de l&apos;ordinateur «&#xa0;%2&#xa0;» (%3)&#xa0;?</translation>
    </message>
    <message>
        <source>and %1 more</source>
        <translation>et %1 de plus</translation>
    </message>
    <message>
        <source>Are you sure you want to remove these %1 users?
</source>
        <translation>Voulez-vous vraiment supprimer ces %1 utilisateurs&#xa0;?
</translation>
    </message>
    <message>
        <source>Please confirm user removal</source>
        <translation>Confirmez la suppression de l&apos;utilisateur</translation>
    </message>
</context>
<context>
    <name>FileList</name>
    <message>
        <source>%1: not found.</source>
        <translation>%1&#xa0;: introuvable.</translation>
    </message>
    <message>
        <source>%1: not a plain file, left out.</source>
        <translation>%1&#xa0;: pas un fichier ordinaire, laissé de côté.</translation>
    </message>
</context>
<context>
    <name>FileList::Walk</name>
    <message>
        <source>More than %1 files: the rest are left out.</source>
        <translation>Plus de %1 fichiers&#xa0;: le reste est laissé de côté.</translation>
    </message>
    <message>
        <source>%1: cannot be read.</source>
        <translation>%1&#xa0;: illisible.</translation>
    </message>
    <message>
        <source>%1: folders nested too deep are left out.</source>
        <translation>%1&#xa0;: les dossiers trop profonds sont laissés de côté.</translation>
    </message>
    <message>
        <source>%1: a link to nothing is left out.</source>
        <translation>%1&#xa0;: un lien vers rien est laissé de côté.</translation>
    </message>
    <message>
        <source>%1: a link out of the folder is left out.</source>
        <translation>%1&#xa0;: un lien hors du dossier est laissé de côté.</translation>
    </message>
    <message>
        <source>%1: a link to a folder is left out.</source>
        <translation>%1&#xa0;: un lien vers un dossier est laissé de côté.</translation>
    </message>
    <message>
        <source>%1: not a plain file, left out.</source>
        <translation>%1&#xa0;: pas un fichier ordinaire, laissé de côté.</translation>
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
        <translation>1 fichier</translation>
    </message>
    <message>
        <source>%1 files</source>
        <translation>%1 fichiers</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>%1 in %2 (%3/s)</source>
        <translation>%1 en %2 (%3/s)</translation>
    </message>
    <message>
        <source>Sent to %1: %2</source>
        <translation>Envoyé à %1 : %2</translation>
    </message>
    <message>
        <source>Sent %1 to %2</source>
        <translation>%1 envoyé(s) à %2</translation>
    </message>
    <message>
        <source>Received from %1: %2</source>
        <translation>Reçu de %1 : %2</translation>
    </message>
    <message>
        <source>Received %1 from %2</source>
        <translation>%1 reçu(s) de %2</translation>
    </message>
    <message>
        <source>; failed: %1</source>
        <translation> ; en échec : %1</translation>
    </message>
    <message>
        <source>open folder</source>
        <translation>ouvrir le dossier</translation>
    </message>
    <message>
        <source>%1 declined the files.</source>
        <translation>%1 a refusé les fichiers.</translation>
    </message>
    <message>
        <source>The files from %1 were declined.</source>
        <translation>Les fichiers de %1 ont été refusés.</translation>
    </message>
    <message>
        <source>%1 to %2 declined</source>
        <translation>%1 pour %2 refusé(s)</translation>
    </message>
    <message>
        <source>%1 from %2 declined</source>
        <translation>%1 de %2 refusé(s)</translation>
    </message>
    <message>
        <source>The file transfer with %1 was cancelled.</source>
        <translation>Le transfert de fichiers avec %1 a été annulé.</translation>
    </message>
    <message>
        <source>Sending %1 to %2 was cancelled</source>
        <translation>Envoi de %1 à %2 annulé</translation>
    </message>
    <message>
        <source>Receiving %1 from %2 was cancelled</source>
        <translation>Réception de %1 de %2 annulée</translation>
    </message>
    <message>
        <source>The file transfer with %1 failed: %2</source>
        <translation>Le transfert de fichiers avec %1 a échoué : %2</translation>
    </message>
    <message>
        <source>Sending %1 to %2 failed</source>
        <translation>Échec de l’envoi de %1 à %2</translation>
    </message>
    <message>
        <source>Receiving %1 from %2 failed</source>
        <translation>Échec de la réception de %1 de %2</translation>
    </message>
    <message>
        <source>Left out, for names that cannot be saved: %1</source>
        <translation>Laissés de côté, car leur nom ne peut pas être enregistré : %1</translation>
    </message>
    <message>
        <source>%1 offers %2.</source>
        <translation>%1 propose %2.</translation>
    </message>
    <message>
        <source>The offer of %1 was not answered in 10 minutes.</source>
        <translation>L’offre de %1 est restée sans réponse pendant 10 minutes.</translation>
    </message>
    <message>
        <source>There is nothing to send.</source>
        <translation>Il n’y a rien à envoyer.</translation>
    </message>
    <message>
        <source>Offering %1: waiting for %2...</source>
        <translation>Offre de %1 : en attente de %2...</translation>
    </message>
    <message>
        <source>%1 accepted the files.</source>
        <translation>%1 a accepté les fichiers.</translation>
    </message>
    <message>
        <source>File transfers cannot be received: this computer has no certificate (%1).</source>
        <translation>Impossible de recevoir des fichiers : cet ordinateur n’a pas de certificat (%1).</translation>
    </message>
    <message>
        <source>File transfers cannot be received: %1</source>
        <translation>Impossible de recevoir des fichiers : %1</translation>
    </message>
    <message>
        <source>Devices for file transfers cannot be found: %1</source>
        <translation>Impossible de trouver des appareils pour les transferts de fichiers : %1</translation>
    </message>
    <message>
        <source>File transfer is not running.</source>
        <translation>Le transfert de fichiers n’est pas actif.</translation>
    </message>
    <message>
        <source>%1 has not announced a program that takes files.</source>
        <translation>%1 n’a annoncé aucun programme qui reçoit des fichiers.</translation>
    </message>
    <message>
        <source>%1 is not an IPv4 address.</source>
        <translation>%1 n’est pas une adresse IPv4.</translation>
    </message>
    <message>
        <source>No file was chosen.</source>
        <translation>Aucun fichier n’a été choisi.</translation>
    </message>
    <message>
        <source>%1 does not exist.</source>
        <translation>%1 n’existe pas.</translation>
    </message>
    <message>
        <source>A transfer to %1 is still running.</source>
        <translation>Un transfert vers %1 est encore en cours.</translation>
    </message>
    <message>
        <source>The offer is no longer open.</source>
        <translation>L’offre n’est plus ouverte.</translation>
    </message>
    <message>
        <source>There is not enough free space in %1.</source>
        <translation>Il n’y a pas assez d’espace libre dans %1.</translation>
    </message>
    <message>
        <source>The files cannot be saved in %1.</source>
        <translation>Les fichiers ne peuvent pas être enregistrés dans %1.</translation>
    </message>
</context>
<context>
    <name>FirewallHint</name>
    <message>
        <source>--- no contact has answered for %1 seconds, and nothing at all has arrived: if they are on line, a firewall may be blocking UDP port %2. To let it through, with ufw: %3 ; with firewalld: %4 ---</source>
        <translation>--- aucun contact n&apos;a répondu depuis %1 secondes, et rien du tout n&apos;est arrivé&#xa0;: s&apos;ils sont en ligne, un pare-feu bloque peut-être le port UDP %2. Pour le laisser passer, avec ufw&#xa0;: %3&#xa0;; avec firewalld&#xa0;: %4 ---</translation>
    </message>
</context>
<context>
    <name>History</name>
    <message>
        <source>--- the conversation history is back ---</source>
        <translation>--- l&apos;historique des conversations est de retour ---</translation>
    </message>
    <message>
        <source>--- the conversation history cannot be written for now: %1; the lines are kept and written when it can be ---</source>
        <translation>--- l&apos;historique des conversations ne peut pas être écrit pour l&apos;instant&#xa0;: %1&#xa0;; les lignes sont conservées et seront écrites dès que possible ---</translation>
    </message>
    <message>
        <source>--- the conversation history is back: the kept lines are written but the %1 oldest, which did not fit in memory ---</source>
        <translation>--- l&apos;historique des conversations est de retour&#xa0;: les lignes conservées sont écrites, sauf les %1 plus anciennes, qui ne tenaient pas en mémoire ---</translation>
    </message>
    <message>
        <source>--- the conversation history is back: the kept lines are written ---</source>
        <translation>--- l&apos;historique des conversations est de retour&#xa0;: les lignes conservées sont écrites ---</translation>
    </message>
    <message>
        <source>--- the conversation history file %1 was removed or replaced while the program ran; the history goes on in the file now there ---</source>
        <translation>--- le fichier d&apos;historique %1 a été supprimé ou remplacé pendant que le programme tournait&#xa0;; l&apos;historique continue dans le fichier qui s&apos;y trouve maintenant ---</translation>
    </message>
    <message>
        <source>--- no conversation history for now: %1; the lines are kept and written when it can be ---</source>
        <translation>--- pas d&apos;historique des conversations pour l&apos;instant&#xa0;: %1&#xa0;; les lignes sont conservées et seront écrites dès que possible ---</translation>
    </message>
    <message>
        <source>--- no conversation history for this run: %1 ---</source>
        <translation>--- pas d&apos;historique des conversations pendant cette session&#xa0;: %1 ---</translation>
    </message>
</context>
<context>
    <name>HistoryControls</name>
    <message>
        <source>&amp;History...</source>
        <translation>&amp;Historique...</translation>
    </message>
    <message>
        <source>&amp;History of this conversation...</source>
        <translation>&amp;Historique de cette conversation...</translation>
    </message>
</context>
<context>
    <name>HistoryPlace</name>
    <message>
        <source>--- the conversation history is in %1; an older one at %2 was left as it is (remove it when it is not needed) ---</source>
        <translation>--- l&apos;historique des conversations se trouve dans %1&#xa0;; l&apos;ancien, dans %2, a été laissé tel quel (supprimez-le quand vous n&apos;en aurez plus besoin) ---</translation>
    </message>
    <message>
        <source>--- the conversation history stays at %1 and is used there: it could not be moved to %2 (%3) ---</source>
        <translation>--- l&apos;historique des conversations reste dans %1 et y est utilisé&#xa0;: il n&apos;a pas pu être déplacé vers %2 (%3) ---</translation>
    </message>
    <message>
        <source>the folder %1 cannot be made</source>
        <translation>impossible de créer le dossier %1</translation>
    </message>
    <message>
        <source>%1 cannot be removed</source>
        <translation>impossible de supprimer %1</translation>
    </message>
    <message>
        <source>--- the conversation history moved to %1 ---</source>
        <translation>--- l&apos;historique des conversations a été déplacé vers %1 ---</translation>
    </message>
    <message>
        <source>the copy differs from the file</source>
        <translation>la copie diffère du fichier</translation>
    </message>
    <message>
        <source>%1 cannot be renamed</source>
        <translation>impossible de renommer %1</translation>
    </message>
</context>
<context>
    <name>HistoryStore</name>
    <message>
        <source>its version cannot be read</source>
        <translation>sa version est illisible</translation>
    </message>
    <message>
        <source>it was written by a newer version (schema %1); it is left as it is</source>
        <translation>il a été écrit par une version plus récente (schéma %1)&#xa0;; il est laissé tel quel</translation>
    </message>
    <message>
        <source>it is not a history file</source>
        <translation>ce n&apos;est pas un fichier d&apos;historique</translation>
    </message>
    <message>
        <source>the SQLite driver of Qt SQL is not installed</source>
        <translation>le pilote SQLite de Qt SQL n&apos;est pas installé</translation>
    </message>
    <message>
        <source>read</source>
        <translation>lu</translation>
    </message>
    <message>
        <source>opened</source>
        <translation>ouvert</translation>
    </message>
    <message>
        <source>created</source>
        <translation>créé</translation>
    </message>
    <message>
        <source>written</source>
        <translation>écrit</translation>
    </message>
    <message>
        <source>%1 cannot be %2: %3</source>
        <translation>%1 ne peut pas être %2&#xa0;: %3</translation>
    </message>
    <message>
        <source>unknown error</source>
        <translation>erreur inconnue</translation>
    </message>
    <message>
        <source>%1 cannot be removed</source>
        <translation>impossible de supprimer %1</translation>
    </message>
    <message>
        <source>it is damaged (%1); it is left as it is</source>
        <translation>il est endommagé (%1)&#xa0;; il est laissé tel quel</translation>
    </message>
    <message>
        <source>it cannot be put in WAL mode</source>
        <translation>il ne peut pas passer en mode WAL</translation>
    </message>
    <message>
        <source>the file was removed or replaced</source>
        <translation>le fichier a été supprimé ou remplacé</translation>
    </message>
</context>
<context>
    <name>HistoryWindow</name>
    <message>
        <source>Conference #%1 at %2</source>
        <translation>Conférence #%1 chez %2</translation>
    </message>
    <message>
        <source>--- the last %1 of %2 lines ---</source>
        <translation>--- les %1 dernières lignes sur %2 ---</translation>
    </message>
    <message>
        <source>with %1</source>
        <translation>avec %1</translation>
    </message>
    <message>
        <source>ZOVI-Chat - History</source>
        <translation>ZOVI-Chat - Historique</translation>
    </message>
    <message>
        <source>&amp;Search:</source>
        <translation>&amp;Rechercher&#xa0;:</translation>
    </message>
    <message>
        <source>words in any conversation (a* finds words that start with a)</source>
        <translation>des mots dans toutes les conversations (a* trouve les mots qui commencent par a)</translation>
    </message>
    <message>
        <source>Find</source>
        <translation>Chercher</translation>
    </message>
    <message>
        <source>Conversation</source>
        <translation>Conversation</translation>
    </message>
    <message>
        <source>Lines</source>
        <translation>Lignes</translation>
    </message>
    <message>
        <source>&lt; &amp;Earlier lines</source>
        <translation>&lt; Lignes &amp;précédentes</translation>
    </message>
    <message>
        <source>&amp;Later lines &gt;</source>
        <translation>Lignes &amp;suivantes &gt;</translation>
    </message>
    <message>
        <source>Settings and privacy</source>
        <translation>Paramètres et confidentialité</translation>
    </message>
    <message>
        <source>&amp;Keep a history of the conversations</source>
        <translation>&amp;Conserver un historique des conversations</translation>
    </message>
    <message>
        <source>&amp;Days to keep (0 = for ever):</source>
        <translation>&amp;Jours de conservation (0 = toujours)&#xa0;:</translation>
    </message>
    <message>
        <source>Show the last %1 lines of the previous conversation in a new chat window</source>
        <translation>Afficher les %1 dernières lignes de la conversation précédente dans une nouvelle fenêtre de discussion</translation>
    </message>
    <message>
        <source>Delete history of this contact</source>
        <translation>Supprimer l&apos;historique de ce contact</translation>
    </message>
    <message>
        <source>Delete all history</source>
        <translation>Supprimer tout l&apos;historique</translation>
    </message>
    <message>
        <source>Nothing is written from now on; what is kept stays until you delete it.</source>
        <translation>Plus rien n&apos;est écrit désormais&#xa0;; ce qui est conservé le reste jusqu&apos;à ce que vous le supprimiez.</translation>
    </message>
    <message>
        <source>No history: %1</source>
        <translation>Pas d&apos;historique&#xa0;: %1</translation>
    </message>
    <message>
        <source>No history is kept.</source>
        <translation>Aucun historique n&apos;est conservé.</translation>
    </message>
    <message>
        <source>The history file is held by another program; it is read again in a moment.</source>
        <translation>Le fichier d&apos;historique est utilisé par un autre programme&#xa0;; il sera relu dans un instant.</translation>
    </message>
    <message>
        <source>The history file is being checked; it is read in a moment.</source>
        <translation>Le fichier d&apos;historique est en cours de vérification&#xa0;; il sera lu dans un instant.</translation>
    </message>
    <message>
        <source>%1: %2 of %3 lines</source>
        <translation>%1&#xa0;: %2 lignes sur %3</translation>
    </message>
    <message>
        <source>%1: %2 lines</source>
        <translation>%1&#xa0;: %2 lignes</translation>
    </message>
    <message>
        <source>Nothing is kept of the conversation with %1.</source>
        <translation>Rien n&apos;est conservé de la conversation avec %1.</translation>
    </message>
    <message>
        <source>The history file is held by another program; search again in a moment.</source>
        <translation>Le fichier d&apos;historique est utilisé par un autre programme&#xa0;; relancez la recherche dans un instant.</translation>
    </message>
    <message>
        <source>No line holds “%1”.</source>
        <translation>Aucune ligne ne contient «&#xa0;%1&#xa0;».</translation>
    </message>
    <message>
        <source>The newest %1 lines that hold “%2”.</source>
        <translation>Les %1 lignes les plus récentes qui contiennent «&#xa0;%2&#xa0;».</translation>
    </message>
    <message>
        <source>One line holds “%1”.</source>
        <translation>Une ligne contient «&#xa0;%1&#xa0;».</translation>
    </message>
    <message>
        <source>%1 lines hold “%2”.</source>
        <translation>%1 lignes contiennent «&#xa0;%2&#xa0;».</translation>
    </message>
    <message>
        <source>Delete every private line with %1?</source>
        <translation>Supprimer toutes les lignes privées avec %1&#xa0;?</translation>
    </message>
    <message>
        <source>The history with %1 is being deleted.</source>
        <translation>L&apos;historique avec %1 est en cours de suppression.</translation>
    </message>
    <message>
        <source>Delete the whole history of every conversation?</source>
        <translation>Supprimer tout l&apos;historique de toutes les conversations&#xa0;?</translation>
    </message>
    <message>
        <source>The whole history was deleted.</source>
        <translation>Tout l&apos;historique a été supprimé.</translation>
    </message>
    <message>
        <source>The history file could not be deleted: %1</source>
        <translation>Le fichier d&apos;historique n&apos;a pas pu être supprimé&#xa0;: %1</translation>
    </message>
</context>
<context>
    <name>Invitations</name>
    <message>
        <source>%1 - %2 invited you to a conference</source>
        <translation>%1 - %2 vous a invité à une conférence</translation>
    </message>
    <message>
        <source>%1 minute(s)</source>
        <translation>%1 minute(s)</translation>
    </message>
    <message>
        <source>Closed</source>
        <translation>Fermée</translation>
    </message>
    <message>
        <source>Refused</source>
        <translation>Refusée</translation>
    </message>
    <message>
        <source>Autorefused</source>
        <translation>Refusée automatiquement</translation>
    </message>
</context>
<context>
    <name>InvitationsWindow</name>
    <message>
        <source>Conference Invitations - ZOVI-Chat</source>
        <translation>Invitations aux conférences - ZOVI-Chat</translation>
    </message>
    <message>
        <source>Invitations</source>
        <translation>Invitations</translation>
    </message>
    <message>
        <source>Arrival</source>
        <translation>Arrivée</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>État</translation>
    </message>
    <message>
        <source>Room#</source>
        <translation>Salle #</translation>
    </message>
    <message>
        <source>Agree</source>
        <translation>Accepter</translation>
    </message>
    <message>
        <source>Refuse</source>
        <translation>Refuser</translation>
    </message>
    <message>
        <source>Refuse All</source>
        <translation>Tout refuser</translation>
    </message>
    <message>
        <source>Clear closed conferences</source>
        <translation>Effacer les conférences fermées</translation>
    </message>
    <message>
        <source>Auto-refuse after </source>
        <translation>Refuser automatiquement après </translation>
    </message>
    <message>
        <source>minute(s)</source>
        <translation>minute(s)</translation>
    </message>
</context>
<context>
    <name>InviteDialog</name>
    <message>
        <source>Invite user / &quot;Net Send&quot; a message</source>
        <translation>Inviter un utilisateur / envoyer un message «&#xa0;Net Send&#xa0;»</translation>
    </message>
    <message>
        <source>Send invitation/message</source>
        <translation>Envoyer l&apos;invitation/le message</translation>
    </message>
    <message>
        <source>Select standard text or specify a personalized text...</source>
        <translation>Choisissez le texte standard ou saisissez un texte personnalisé...</translation>
    </message>
    <message>
        <source>enter text here...</source>
        <translation>saisissez le texte ici...</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Envoyer</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>The invitation was not sent: &quot;%1&quot; cannot be started (%2)</source>
        <translation>L&apos;invitation n&apos;a pas été envoyée&#xa0;: impossible de lancer «&#xa0;%1&#xa0;» (%2)</translation>
    </message>
    <message>
        <source>The invitation was not sent: the NetSendCommand setting has a quote left open or a backslash at its end</source>
        <translation>L&apos;invitation n&apos;a pas été envoyée&#xa0;: dans le paramètre NetSendCommand, un guillemet n&apos;est pas fermé ou une barre oblique inverse se trouve à la fin</translation>
    </message>
    <message>
        <source>The invitation was not sent: the NetSendCommand setting names no program</source>
        <translation>L&apos;invitation n&apos;a pas été envoyée&#xa0;: le paramètre NetSendCommand ne nomme aucun programme</translation>
    </message>
    <message>
        <source>refused</source>
        <translation>refusé</translation>
    </message>
</context>
<context>
    <name>LogPane</name>
    <message>
        <source>Log</source>
        <translation>Journal</translation>
    </message>
    <message>
        <source>Who came on line and went off line, newest last</source>
        <translation>Qui s&apos;est connecté et déconnecté, le plus récent en dernier</translation>
    </message>
</context>
<context>
    <name>LoginWindow</name>
    <message>
        <source>Welcome to ZOVI-Chat!</source>
        <translation>Bienvenue dans ZOVI-Chat&#xa0;!</translation>
    </message>
    <message>
        <source>Please, choose a nickname for this session</source>
        <translation>Veuillez choisir un pseudo pour cette session</translation>
    </message>
    <message>
        <source>NickName:</source>
        <translation>Pseudo&#xa0;:</translation>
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
        <translation>Statut&#xa0;: non connecté</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Fichier</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;Quitter</translation>
    </message>
    <message>
        <source>&amp;Users</source>
        <translation>&amp;Utilisateurs</translation>
    </message>
    <message>
        <source>&amp;Network scan...</source>
        <translation>&amp;Rechercher sur le réseau...</translation>
    </message>
    <message>
        <source>&amp;Add offline user...</source>
        <translation>&amp;Ajouter un utilisateur hors ligne...</translation>
    </message>
    <message>
        <source>&amp;Tools</source>
        <translation>&amp;Outils</translation>
    </message>
    <message>
        <source>&amp;Options...</source>
        <translation>&amp;Préférences...</translation>
    </message>
    <message>
        <source>&amp;Conference</source>
        <translation>&amp;Conférence</translation>
    </message>
    <message>
        <source>Create &amp;new...</source>
        <translation>&amp;Nouvelle conférence...</translation>
    </message>
    <message>
        <source>View &amp;invitations...</source>
        <translation>Voir les &amp;invitations...</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Aide</translation>
    </message>
    <message>
        <source>&amp;About </source>
        <translation>À &amp;propos </translation>
    </message>
    <message>
        <source>&amp;Tip of the day...</source>
        <translation>&amp;Astuce du jour...</translation>
    </message>
    <message>
        <source>Show &amp;Log Window</source>
        <translation>Afficher le &amp;journal</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Effacer</translation>
    </message>
    <message>
        <source>Mute Buzz</source>
        <translation>Toc-toc muet</translation>
    </message>
    <message>
        <source>&amp;Rescan</source>
        <translation>&amp;Nouvelle recherche</translation>
    </message>
</context>
<context>
    <name>NearbyDevicesWindow</name>
    <message>
        <source>Nearby devices</source>
        <translation>Appareils à proximité</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Nom</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Adresse</translation>
    </message>
    <message>
        <source>Fingerprint</source>
        <translation>Empreinte</translation>
    </message>
    <message>
        <source>No device that takes files has been heard on the network yet.</source>
        <translation>Aucun appareil qui reçoive des fichiers ne s&apos;est encore fait entendre sur le réseau.</translation>
    </message>
    <message>
        <source>Send file(s)...</source>
        <translation>Envoyer des fichiers...</translation>
    </message>
    <message>
        <source>Send folder...</source>
        <translation>Envoyer un dossier...</translation>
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
        <translation>ZOVI-Chat - Recherche sur le réseau</translation>
    </message>
    <message>
        <source>Scan/search the network for new ZOVI-Chat users</source>
        <translation>Rechercher sur le réseau de nouveaux utilisateurs de ZOVI-Chat</translation>
    </message>
    <message>
        <source>Workstation name / IP Address:</source>
        <translation>Nom de l&apos;ordinateur / adresse IP&#xa0;:</translation>
    </message>
    <message>
        <source>Scan</source>
        <translation>Rechercher</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Scanning the broadcast address asks every computer on your network at once. Type a host name or address to ask one computer. With several lines, Scan asks each of them.</source>
        <translation>Une recherche sur l&apos;adresse de diffusion interroge tous les ordinateurs de votre réseau à la fois. Saisissez un nom d&apos;ordinateur ou une adresse pour n&apos;en interroger qu&apos;un seul. Avec plusieurs lignes, «&#xa0;Rechercher&#xa0;» les interroge chacune.</translation>
    </message>
    <message>
        <source>No network with a broadcast address is up right now.</source>
        <translation>Aucun réseau doté d&apos;une adresse de diffusion n&apos;est actif pour le moment.</translation>
    </message>
    <message>
        <source>This copy listens on %1 only, which has no broadcast address.</source>
        <translation>Ce programme n&apos;écoute que sur %1, qui n&apos;a pas d&apos;adresse de diffusion.</translation>
    </message>
</context>
<context>
    <name>NotifyControls</name>
    <message>
        <source>%1 is buzzing you...</source>
        <translation>%1 toque à votre porte...</translation>
    </message>
</context>
<context>
    <name>NotifyWindow</name>
    <message>
        <source>ZOVIChat Notify!</source>
        <translation>Notification ZOVIChat&#xa0;!</translation>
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
        <translation>ZOVI-Chat - Préférences</translation>
    </message>
    <message>
        <source>Font</source>
        <translation>Police</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Ouvrir</translation>
    </message>
    <message>
        <source>Images (*.jpg *.gif *.bmp)</source>
        <translation>Images (*.jpg *.gif *.bmp)</translation>
    </message>
    <message>
        <source>Sounds</source>
        <translation>Sons</translation>
    </message>
    <message>
        <source>Disable sound on local BUZZ</source>
        <translation>Pas de son quand je toque</translation>
    </message>
    <message>
        <source>Disable sound on remote BUZZ</source>
        <translation>Pas de son quand on toque chez moi</translation>
    </message>
    <message>
        <source>Private conversations</source>
        <translation>Discussions privées</translation>
    </message>
    <message>
        <source>Open private chat window minimized (default)</source>
        <translation>Ouvrir les discussions privées réduites (par défaut)</translation>
    </message>
    <message>
        <source>Show private chat window on top</source>
        <translation>Afficher les discussions privées au premier plan</translation>
    </message>
    <message>
        <source>Suppress messages of status change in private message window</source>
        <translation>Ne pas signaler les changements de statut</translation>
    </message>
    <message>
        <source>Closing private message window doesn&apos;t destroy messages</source>
        <translation>Fermer la fenêtre n&apos;efface pas les messages</translation>
    </message>
    <message>
        <source>Advanced</source>
        <translation>Avancé</translation>
    </message>
    <message>
        <source>UDP port to receive and send messages</source>
        <translation>Port UDP des messages</translation>
    </message>
    <message>
        <source>(Default value is 5549, changes will take effect at next restart)</source>
        <translation>(5549 par défaut&#xa0;; pris en compte au prochain démarrage)</translation>
    </message>
    <message>
        <source>Notify Window</source>
        <translation>Fenêtre de notification</translation>
    </message>
    <message>
        <source>Disable notify window</source>
        <translation>Désactiver la fenêtre de notification</translation>
    </message>
    <message>
        <source>Avatar</source>
        <translation>Avatar</translation>
    </message>
    <message>
        <source>Don&apos;t use avatar</source>
        <translation>Ne pas utiliser d&apos;avatar</translation>
    </message>
    <message>
        <source>Use this avatar:</source>
        <translation>Utiliser cet avatar&#xa0;:</translation>
    </message>
    <message>
        <source>Change...</source>
        <translation>Changer...</translation>
    </message>
    <message>
        <source>LiveType!</source>
        <translation>Frappe en direct&#xa0;!</translation>
    </message>
    <message>
        <source>LiveType disabled by default</source>
        <translation>Frappe en direct désactivée par défaut</translation>
    </message>
    <message>
        <source>Appearance (font &amp;&amp; style)</source>
        <translation>Apparence (police &amp;&amp; style)</translation>
    </message>
    <message>
        <source>Font used in both private chat session and conferences</source>
        <translation>Police des discussions privées et des conférences</translation>
    </message>
    <message>
        <source>(Valid size is from 6 to 24. Must clear the chat window to see the effect)</source>
        <translation>(Tailles valides&#xa0;: 6 à 24. Effacez la fenêtre de discussion pour voir l&apos;effet)</translation>
    </message>
    <message>
        <source>X (close) button behaviour</source>
        <translation>Comportement du bouton X (fermer)</translation>
    </message>
    <message>
        <source>Clicking on the X button in the upper right corner of the main window won&apos;t close the program but simply minimize it.</source>
        <translation>Un clic sur le X de la fenêtre principale la réduit au lieu de quitter le programme.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>This picture cannot be read: %1 (%2)</source>
        <translation>Cette image est illisible&#xa0;: %1 (%2)</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a UDP port: enter a whole number from 1 to 65535. The port stays %2.</source>
        <translation>«&#xa0;%1&#xa0;» n&apos;est pas un port UDP&#xa0;: saisissez un nombre entier de 1 à 65535. Le port reste %2.</translation>
    </message>
    <message>
        <source>Start ZOVI-Chat when I log in</source>
        <translation>Lancer ZOVI-Chat à l&apos;ouverture de session</translation>
    </message>
    <message>
        <source>Starts in the notification area (minimized where there is none) when you log in</source>
        <translation>Démarre dans la zone de notification (réduit s&apos;il n&apos;y en a pas) à l&apos;ouverture de session</translation>
    </message>
    <message>
        <source>The start on login cannot be set up: %1 (%2)</source>
        <translation>Le lancement à l&apos;ouverture de session ne peut pas être configuré&#xa0;: %1 (%2)</translation>
    </message>
    <message>
        <source>The start on login cannot be removed: %1 (%2)</source>
        <translation>Le lancement à l&apos;ouverture de session ne peut pas être retiré&#xa0;: %1 (%2)</translation>
    </message>
    <message>
        <source>Download folder</source>
        <translation>Dossier de téléchargement</translation>
    </message>
    <message>
        <source>File transfer</source>
        <translation>Transfert de fichiers</translation>
    </message>
    <message>
        <source>Ask me for every transfer</source>
        <translation>Me demander pour chaque transfert</translation>
    </message>
    <message>
        <source>Accept files from contacts without asking</source>
        <translation>Accepter sans demander les fichiers des contacts</translation>
    </message>
    <message>
        <source>Accept files from everyone without asking</source>
        <translation>Accepter sans demander les fichiers de tout le monde</translation>
    </message>
    <message>
        <source>Incoming files:</source>
        <translation>Fichiers entrants&#xa0;:</translation>
    </message>
    <message>
        <source>Empty: the download folder of the system</source>
        <translation>Vide&#xa0;: le dossier de téléchargement du système</translation>
    </message>
    <message>
        <source>Save files in:</source>
        <translation>Enregistrer les fichiers dans&#xa0;:</translation>
    </message>
    <message>
        <source>Browse...</source>
        <translation>Parcourir...</translation>
    </message>
    <message>
        <source>Allow unencrypted transfers (HTTP)</source>
        <translation>Autoriser les transferts non chiffrés (HTTP)</translation>
    </message>
    <message>
        <source>For devices whose encryption is switched off; anyone on the network can read such files</source>
        <translation>Pour les appareils dont le chiffrement est désactivé&#xa0;; tout le monde sur le réseau peut lire ces fichiers</translation>
    </message>
    <message>
        <source>none</source>
        <translation>aucun</translation>
    </message>
    <message>
        <source>Senders must enter this PIN before you see their files</source>
        <translation>Les expéditeurs doivent saisir ce code PIN avant que vous voyiez leurs fichiers</translation>
    </message>
    <message>
        <source>PIN for receiving:</source>
        <translation>Code PIN de réception&#xa0;:</translation>
    </message>
    <message>
        <source>%1 (the system&apos;s download folder)</source>
        <translation>%1 (le dossier de téléchargement du système)</translation>
    </message>
    <message>
        <source>File transfer...</source>
        <translation>Transfert de fichiers...</translation>
    </message>
    <message>
        <source>ZOVI-Chat - File transfer</source>
        <translation>ZOVI-Chat - Transfert de fichiers</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
</context>
<context>
    <name>OwnStatus</name>
    <message>
        <source>Online</source>
        <translation>En ligne</translation>
    </message>
    <message>
        <source>Busy</source>
        <translation>Occupé</translation>
    </message>
    <message>
        <source>Away</source>
        <translation>Absent</translation>
    </message>
    <message>
        <source>Invisible</source>
        <translation>Invisible</translation>
    </message>
    <message>
        <source> ... add a personalized state...</source>
        <translation> ... ajouter un statut personnalisé...</translation>
    </message>
</context>
<context>
    <name>OwnStatusChooser</name>
    <message>
        <source>AutoReply text (when Busy)</source>
        <translation>Texte de réponse automatique (si occupé)</translation>
    </message>
    <message>
        <source>AutoReply text (when Away)</source>
        <translation>Texte de réponse automatique (si absent)</translation>
    </message>
</context>
<context>
    <name>OwnStatusControls</name>
    <message>
        <source>Personalized State</source>
        <translation>Statut personnalisé</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Autoreply</source>
        <translation>Réponse auto</translation>
    </message>
    <message>
        <source>Set</source>
        <translation>Définir</translation>
    </message>
    <message>
        <source>AutoReply text</source>
        <translation>Texte de réponse automatique</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
    <message>
        <source>Online</source>
        <translation>En ligne</translation>
    </message>
    <message>
        <source>Busy</source>
        <translation>Occupé</translation>
    </message>
    <message>
        <source>Away</source>
        <translation>Absent</translation>
    </message>
</context>
<context>
    <name>Peer</name>
    <message>
        <source>« ZOVI-Chat [today:%1 - now:%2] Ready »</source>
        <translation>«&#xa0;ZOVI-Chat [aujourd&apos;hui&#xa0;: %1 - maintenant&#xa0;: %2] Prêt&#xa0;»</translation>
    </message>
    <message>
        <source>--- the contact list holds %1 contacts: no more are added this run; remove some to make room ---</source>
        <translation>--- la liste de contacts compte %1 contacts&#xa0;: aucun autre n&apos;est ajouté pendant cette session&#xa0;; retirez-en quelques-uns pour faire de la place ---</translation>
    </message>
    <message>
        <source>--- the settings cannot be saved: %1 ---</source>
        <translation>--- les paramètres ne peuvent pas être enregistrés&#xa0;: %1 ---</translation>
    </message>
    <message>
        <source>no such port</source>
        <translation>ce port n&apos;existe pas</translation>
    </message>
    <message>
        <source>the address cannot be bound</source>
        <translation>l&apos;adresse ne peut pas être réservée</translation>
    </message>
    <message>
        <source>cannot listen on %1: %2</source>
        <translation>impossible d&apos;écouter sur %1&#xa0;: %2</translation>
    </message>
    <message>
        <source>--- listening on %1 now ---</source>
        <translation>--- écoute maintenant sur %1 ---</translation>
    </message>
    <message>
        <source>--- the settings hold more than %1 contacts: only the first %1 were loaded ---</source>
        <translation>--- les paramètres contiennent plus de %1 contacts&#xa0;: seuls les %1 premiers ont été chargés ---</translation>
    </message>
    <message>
        <source>--- %1 stored contact(s) without an IPv4 address of another host are never contacted: %2%3 ---</source>
        <translation>--- %1 contact(s) enregistré(s) sans adresse IPv4 d&apos;un autre ordinateur ne sont jamais contactés&#xa0;: %2%3 ---</translation>
    </message>
    <message>
        <source>ONLINE</source>
        <translation>EN LIGNE</translation>
    </message>
    <message>
        <source>BUSY</source>
        <translation>OCCUPÉ</translation>
    </message>
    <message>
        <source>AWAY</source>
        <translation>ABSENT</translation>
    </message>
    <message>
        <source>INVISIBLE</source>
        <translation>INVISIBLE</translation>
    </message>
    <message>
        <source>Invisible</source>
        <translation>Invisible</translation>
    </message>
    <message>
        <source>Status: %1</source>
        <translation>Statut&#xa0;: %1</translation>
    </message>
</context>
<context>
    <name>Presence</name>
    <message>
        <source>%1 is online</source>
        <translation>%1 est en ligne</translation>
    </message>
    <message>
        <source>--- %1 - %2 went online ---</source>
        <translation>--- %1 - %2 est passé en ligne ---</translation>
    </message>
    <message>
        <source>--- %1 - %2 has gone offline ---</source>
        <translation>--- %1 - %2 est passé hors ligne ---</translation>
    </message>
    <message>
        <source>%1 has gone offline</source>
        <translation>%1 est passé hors ligne</translation>
    </message>
    <message>
        <source>%1 is offline</source>
        <translation>%1 est hors ligne</translation>
    </message>
    <message>
        <source>--- %1 - %2 changed his state to &apos;%3&apos;  ---</source>
        <translation>--- %1 - %2 a changé son statut en «&#xa0;%3&#xa0;»  ---</translation>
    </message>
    <message>
        <source>%1 changed his state to &apos;%2&apos;</source>
        <translation>%1 a changé son statut en «&#xa0;%2&#xa0;»</translation>
    </message>
    <message>
        <source>%1 changed his state to &apos;%2 - %3&apos;</source>
        <translation>%1 a changé son statut en «&#xa0;%2 - %3&#xa0;»</translation>
    </message>
    <message>
        <source>GREEN</source>
        <translation>VERT</translation>
    </message>
    <message>
        <source>YELLOW</source>
        <translation>JAUNE</translation>
    </message>
    <message>
        <source>RED</source>
        <translation>ROUGE</translation>
    </message>
    <message>
        <source>BUSY</source>
        <translation>OCCUPÉ</translation>
    </message>
    <message>
        <source>AWAY</source>
        <translation>ABSENT</translation>
    </message>
    <message>
        <source>INVISIBLE</source>
        <translation>INVISIBLE</translation>
    </message>
    <message>
        <source>--- %1 (%2) would be renamed %3 (%4) by a line that came without the secure link: refused ---</source>
        <translation>--- une ligne arrivée sans le lien sécurisé renommerait %1 (%2) en %3 (%4) : refusé ---</translation>
    </message>
</context>
<context>
    <name>PrivateChats</name>
    <message>
        <source>%1 is typing a message...</source>
        <translation>%1 est en train d&apos;écrire un message...</translation>
    </message>
    <message>
        <source>%1 - ZOVI-Chat - Private Chat Window</source>
        <translation>%1 - ZOVI-Chat - Fenêtre de discussion privée</translation>
    </message>
    <message>
        <source>--- %1; its window stays hidden while %2 windows opened by others are open: double-click %3 to read it ---</source>
        <translation>--- %1&#xa0;; sa fenêtre reste masquée tant que %2 fenêtres ouvertes par d&apos;autres sont ouvertes&#xa0;: double-cliquez sur %3 pour le lire ---</translation>
    </message>
    <message>
        <source>%1 sent a private message</source>
        <translation>%1 a envoyé un message privé</translation>
    </message>
    <message>
        <source>a script sent %1 a private message</source>
        <translation>un script a envoyé un message privé à %1</translation>
    </message>
    <message>
        <source>a file transfer with %1 wrote a line</source>
        <translation>un transfert de fichiers avec %1 a écrit une ligne</translation>
    </message>
</context>
<context>
    <name>PrivateSession</name>
    <message>
        <source>Only Latin-1 characters can be sent: the others went as &quot;?&quot;</source>
        <translation>Seuls les caractères Latin-1 peuvent être envoyés&#xa0;: les autres sont partis sous forme de «&#xa0;?&#xa0;»</translation>
    </message>
    <message>
        <source>Last message: %1</source>
        <translation>Dernier message&#xa0;: %1</translation>
    </message>
    <message>
        <source>BUZZ!</source>
        <translation>TOC-TOC&#xa0;!</translation>
    </message>
    <message>
        <source>%1 is buzzing you...</source>
        <translation>%1 toque à votre porte...</translation>
    </message>
    <message>
        <source>%1 is typing a message...</source>
        <translation>%1 est en train d&apos;écrire un message...</translation>
    </message>
    <message>
        <source>delivered</source>
        <translation>remis</translation>
    </message>
    <message>
        <source>not delivered</source>
        <translation>non remis</translation>
    </message>
    <message>
        <source>Send again</source>
        <translation>Renvoyer</translation>
    </message>
    <message>
        <source>not verified: came without the secure link</source>
        <translation>non vérifié : arrivé sans le lien sécurisé</translation>
    </message>
</context>
<context>
    <name>PrivateWindow</name>
    <message>
        <source>Conversation</source>
        <translation>Conversation</translation>
    </message>
    <message>
        <source>The lines sent and received in this chat</source>
        <translation>Les lignes envoyées et reçues dans cette discussion</translation>
    </message>
    <message>
        <source>Message</source>
        <translation>Message</translation>
    </message>
    <message>
        <source>The message to send to the contact</source>
        <translation>Le message à envoyer au contact</translation>
    </message>
    <message>
        <source>ZOVI-Chat - Private Chat</source>
        <translation>ZOVI-Chat - Discussion privée</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Envoyer</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Effacer</translation>
    </message>
    <message>
        <source>Date&amp;&amp;Time</source>
        <translation>Date&amp;&amp;heure</translation>
    </message>
    <message>
        <source>Emoticons</source>
        <translation>Émoticônes</translation>
    </message>
    <message>
        <source>Buzz!</source>
        <translation>Toc-toc&#xa0;!</translation>
    </message>
    <message>
        <source>(CTRL+G)</source>
        <translation>(Ctrl+G)</translation>
    </message>
    <message>
        <source>LiveType!</source>
        <translation>Frappe en direct&#xa0;!</translation>
    </message>
    <message>
        <source>Avatar</source>
        <translation>Avatar</translation>
    </message>
    <message>
        <source>Mood</source>
        <translation>Humeur</translation>
    </message>
    <message>
        <source>His/her mood (unspecified)</source>
        <translation>Humeur de votre correspondant (non précisée)</translation>
    </message>
    <message>
        <source>Your mood (unspecified)</source>
        <translation>Votre humeur (non précisée)</translation>
    </message>
    <message>
        <source>Send files or a folder to the contact (or drop them here)</source>
        <translation>Envoyer des fichiers ou un dossier au contact (ou les déposer ici)</translation>
    </message>
    <message>
        <source>Send file</source>
        <translation>Envoyer un fichier</translation>
    </message>
    <message>
        <source>Send fol&amp;der...</source>
        <translation>Envoyer un &amp;dossier...</translation>
    </message>
    <message>
        <source>Send &amp;file(s)...</source>
        <translation>Envoyer des &amp;fichiers...</translation>
    </message>
</context>
<context>
    <name>SecureLink</name>
    <message>
        <source>The contact&apos;s certificate changed.</source>
        <translation>Le certificat du contact a changé.</translation>
    </message>
    <message>
        <source>The contact refused the secure link.</source>
        <translation>Le contact a refusé la liaison sécurisée.</translation>
    </message>
    <message>
        <source>The contact refuses more lines for now.</source>
        <translation>Le contact refuse d&apos;autres lignes pour le moment.</translation>
    </message>
    <message>
        <source>The contact answered with the error %1.</source>
        <translation>Le contact a répondu avec l&apos;erreur %1.</translation>
    </message>
    <message>
        <source>The contact did not acknowledge in time.</source>
        <translation>Le contact n&apos;a pas accusé réception à temps.</translation>
    </message>
    <message>
        <source>No connection to the contact: %1</source>
        <translation>Pas de connexion avec le contact : %1</translation>
    </message>
</context>
<context>
    <name>SendContactsDialog</name>
    <message>
        <source>ZOVI-Chat - Send Contacts</source>
        <translation>ZOVI-Chat - Envoyer des contacts</translation>
    </message>
    <message>
        <source>Select the contacts you want to send</source>
        <translation>Sélectionnez les contacts que vous voulez envoyer</translation>
    </message>
    <message>
        <source>Nickname</source>
        <translation>Pseudo</translation>
    </message>
    <message>
        <source>All</source>
        <translation>Tous</translation>
    </message>
    <message>
        <source>Selected</source>
        <translation>Sélectionnés</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Envoyer</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>ZOVI-Chat - Send Contacts to &apos;%1&apos;</source>
        <translation>ZOVI-Chat - Envoyer des contacts à «&#xa0;%1&#xa0;»</translation>
    </message>
</context>
<context>
    <name>Sender</name>
    <message>
        <source>There is no file to send.</source>
        <translation>Il n&apos;y a aucun fichier à envoyer.</translation>
    </message>
    <message>
        <source>The receiver accepts files only unencrypted, and that is not allowed in the options.</source>
        <translation>Le destinataire n&apos;accepte les fichiers que sans chiffrement, ce que les préférences n&apos;autorisent pas.</translation>
    </message>
    <message>
        <source>The receiver&apos;s answer is too long.</source>
        <translation>La réponse du destinataire est trop longue.</translation>
    </message>
    <message>
        <source>The receiver is busy with another transfer.</source>
        <translation>Le destinataire est occupé par un autre transfert.</translation>
    </message>
    <message>
        <source>The receiver refuses further attempts for now.</source>
        <translation>Le destinataire refuse d&apos;autres tentatives pour le moment.</translation>
    </message>
    <message>
        <source>The receiver answered with the error %1.</source>
        <translation>Le destinataire a répondu par l&apos;erreur %1.</translation>
    </message>
    <message>
        <source>The receiver&apos;s answer cannot be understood.</source>
        <translation>La réponse du destinataire est incompréhensible.</translation>
    </message>
    <message>
        <source>%1 cannot be read.</source>
        <translation>%1 est illisible.</translation>
    </message>
    <message>
        <source>%1 changed since it was offered.</source>
        <translation>%1 a changé depuis qu&apos;il a été proposé.</translation>
    </message>
    <message>
        <source>The receiver refused the file.</source>
        <translation>Le destinataire a refusé le fichier.</translation>
    </message>
    <message>
        <source>The receiver&apos;s certificate is not the one it announced (%1).</source>
        <translation>Le certificat du destinataire n&apos;est pas celui qu&apos;il a annoncé (%1).</translation>
    </message>
    <message>
        <source>none</source>
        <translation>aucun</translation>
    </message>
    <message>
        <source>The receiver did not answer in time.</source>
        <translation>Le destinataire n&apos;a pas répondu à temps.</translation>
    </message>
    <message>
        <source>Connection to the receiver failed: %1</source>
        <translation>La connexion au destinataire a échoué&#xa0;: %1</translation>
    </message>
    <message>
        <source>Files cannot be sent: %1</source>
        <translation>Les fichiers ne peuvent pas être envoyés&#xa0;: %1</translation>
    </message>
</context>
<context>
    <name>SettingsStore</name>
    <message>
        <source>nothing can be written</source>
        <translation>rien ne peut être écrit</translation>
    </message>
    <message>
        <source>%1 could not be read; the original is kept as %2</source>
        <translation>%1 n&apos;a pas pu être lu&#xa0;; l&apos;original est conservé sous %2</translation>
    </message>
    <message>
        <source>%1 could not be read, nor copied aside</source>
        <translation>%1 n&apos;a pu être ni lu ni mis de côté</translation>
    </message>
    <message>
        <source>%1 is damaged and could not be copied aside; it is read as it is</source>
        <translation>%1 est endommagé et n&apos;a pas pu être mis de côté&#xa0;; il est lu tel quel</translation>
    </message>
    <message>
        <source>%1 is damaged; the original is kept as %2</source>
        <translation>%1 est endommagé&#xa0;; l&apos;original est conservé sous %2</translation>
    </message>
    <message>
        <source>%1 was damaged: %2 line(s) could not be read and were left out; the original is kept as %3</source>
        <translation>%1 était endommagé&#xa0;: %2 ligne(s) illisible(s) ont été ignorées&#xa0;; l&apos;original est conservé sous %3</translation>
    </message>
    <message>
        <source>%1 is not a folder</source>
        <translation>%1 n&apos;est pas un dossier</translation>
    </message>
    <message>
        <source>the folder %1 cannot be made</source>
        <translation>impossible de créer le dossier %1</translation>
    </message>
    <message>
        <source>%1 is not a file</source>
        <translation>%1 n&apos;est pas un fichier</translation>
    </message>
    <message>
        <source>nothing can be written in %1: %2</source>
        <translation>rien ne peut être écrit dans %1&#xa0;: %2</translation>
    </message>
</context>
<context>
    <name>StartWarnings</name>
    <message>
        <source>Nobody can reach you: ZOVI-Chat %1.

It tries again every few seconds.</source>
        <translation>Personne ne peut vous joindre (ZOVI-Chat&#xa0;: %1).

Nouvel essai toutes les quelques secondes.</translation>
    </message>
    <message>
        <source>ZOVI-Chat cannot save its settings: %1.

What changes in this session (new contacts, states, options) is lost at exit unless that is mended first.</source>
        <translation>ZOVI-Chat ne peut pas enregistrer ses paramètres&#xa0;: %1.

Ce qui change pendant cette session (nouveaux contacts, statuts, préférences) sera perdu à la fermeture si cela n&apos;est pas réparé avant.</translation>
    </message>
</context>
<context>
    <name>TipReader</name>
    <message>
        <source>Tip of the Day - Tip #%1</source>
        <translation>Astuce du jour - Astuce #%1</translation>
    </message>
    <message>
        <source>No tips today: the tips file %1 is missing or empty. ZOVI-Chat works just the same.</source>
        <translation>Pas d&apos;astuce aujourd&apos;hui&#xa0;: le fichier d&apos;astuces %1 est absent ou vide. ZOVI-Chat fonctionne tout de même.</translation>
    </message>
</context>
<context>
    <name>TipWindow</name>
    <message>
        <source>Tip of the Day</source>
        <translation>Astuce du jour</translation>
    </message>
    <message>
        <source>Did you know?</source>
        <translation>Le saviez-vous&#xa0;?</translation>
    </message>
    <message>
        <source>&amp;Show Tips on Start-Up</source>
        <translation>&amp;Afficher les astuces au démarrage</translation>
    </message>
    <message>
        <source>&amp;Next Tip</source>
        <translation>Astuce &amp;suivante</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>&amp;Fermer</translation>
    </message>
</context>
<context>
    <name>TransferIdentity</name>
    <message>
        <source>--- the certificate for file transfers in %1 could not be used (%2); it was kept as .bak and a new one made: devices that knew this computer will see a new fingerprint ---</source>
        <translation>--- le certificat des transferts de fichiers dans %1 était inutilisable (%2)&#xa0;; il a été gardé en .bak et un nouveau a été créé&#xa0;: les appareils qui connaissaient cet ordinateur verront une nouvelle empreinte ---</translation>
    </message>
    <message>
        <source>the folder %1 cannot be made</source>
        <translation>impossible de créer le dossier %1</translation>
    </message>
    <message>
        <source>no certificate for file transfers could be made in %1: %2</source>
        <translation>impossible de créer un certificat des transferts de fichiers dans %1&#xa0;: %2</translation>
    </message>
    <message>
        <source>the certificate cannot be read</source>
        <translation>le certificat est illisible</translation>
    </message>
    <message>
        <source>the private key cannot be read</source>
        <translation>la clé privée est illisible</translation>
    </message>
    <message>
        <source>the private key does not belong to the certificate</source>
        <translation>la clé privée ne correspond pas au certificat</translation>
    </message>
    <message>
        <source>--- the private key %1 could be read by others; it is now readable by you only ---</source>
        <translation>--- la clé privée %1 était lisible par d&apos;autres&#xa0;; elle n&apos;est plus lisible que par vous ---</translation>
    </message>
    <message>
        <source>no key could be made</source>
        <translation>impossible de créer une clé</translation>
    </message>
    <message>
        <source>no certificate could be made</source>
        <translation>impossible de créer un certificat</translation>
    </message>
    <message>
        <source>the certificate could not be signed</source>
        <translation>impossible de signer le certificat</translation>
    </message>
    <message>
        <source>the certificate could not be written</source>
        <translation>impossible d&apos;écrire le certificat</translation>
    </message>
    <message>
        <source>the certificate could not be read back</source>
        <translation>impossible de relire le certificat</translation>
    </message>
</context>
<context>
    <name>TransferOfferView</name>
    <message>
        <source>Accept</source>
        <translation>Accepter</translation>
    </message>
    <message>
        <source>Save to...</source>
        <translation>Enregistrer dans...</translation>
    </message>
    <message>
        <source>Decline</source>
        <translation>Refuser</translation>
    </message>
    <message>
        <source>%1 wants to send you %2</source>
        <translation>%1 veut vous envoyer %2</translation>
    </message>
</context>
<context>
    <name>TransferPinPrompt</name>
    <message>
        <source>PIN</source>
        <translation>Code PIN</translation>
    </message>
    <message>
        <source>%1 did not take this PIN. Enter the PIN that %1 shows:</source>
        <translation>%1 n&apos;a pas accepté ce code PIN. Saisissez le code PIN qu&apos;affiche %1&#xa0;:</translation>
    </message>
    <message>
        <source>%1 wants a PIN before it takes the files. Enter the PIN that %1 shows:</source>
        <translation>%1 demande un code PIN avant d&apos;accepter les fichiers. Saisissez le code PIN qu&apos;affiche %1&#xa0;:</translation>
    </message>
</context>
<context>
    <name>TransferProgressView</name>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Remove from the list</source>
        <translation>Retirer de la liste</translation>
    </message>
</context>
<context>
    <name>TransferText</name>
    <message>
        <source>1 file</source>
        <translation>1 fichier</translation>
    </message>
    <message>
        <source>%1 files</source>
        <translation>%1 fichiers</translation>
    </message>
    <message>
        <source>a folder of %1</source>
        <translation>un dossier de %1</translation>
    </message>
    <message>
        <source>%1 bytes</source>
        <translation>%1 octets</translation>
    </message>
    <message>
        <source>%1 kB</source>
        <translation>%1 ko</translation>
    </message>
    <message>
        <source>%1 MB</source>
        <translation>%1 Mo</translation>
    </message>
    <message>
        <source>%1 GB</source>
        <translation>%1 Go</translation>
    </message>
    <message>
        <source>%1 TB</source>
        <translation>%1 To</translation>
    </message>
    <message>
        <source>%1 PB</source>
        <translation>%1 Po</translation>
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
        <translation>%1 sur %2</translation>
    </message>
    <message>
        <source>, %1</source>
        <translation>, %1</translation>
    </message>
    <message>
        <source>, %1 left</source>
        <translation>, %1 restantes</translation>
    </message>
    <message>
        <source>%1 and %2 more</source>
        <translation>%1 et %2 de plus</translation>
    </message>
    <message>
        <source>%1, %2</source>
        <translation>%1, %2</translation>
    </message>
    <message>
        <source>To %1: %2</source>
        <translation>Pour %1&#xa0;: %2</translation>
    </message>
    <message>
        <source>From %1: %2</source>
        <translation>De %1&#xa0;: %2</translation>
    </message>
    <message>
        <source>Listing the files...</source>
        <translation>Liste des fichiers en cours...</translation>
    </message>
    <message>
        <source>waiting for %1</source>
        <translation>en attente de %1</translation>
    </message>
    <message>
        <source>waiting for the PIN that %1 asks for</source>
        <translation>en attente du code PIN que demande %1</translation>
    </message>
    <message>
        <source>waiting for your answer</source>
        <translation>en attente de votre réponse</translation>
    </message>
    <message>
        <source>Sent: %1, %2</source>
        <translation>Envoyé&#xa0;: %1, %2</translation>
    </message>
    <message>
        <source>Received: %1, %2</source>
        <translation>Reçu&#xa0;: %1, %2</translation>
    </message>
    <message>
        <source> in %1</source>
        <translation> en %1</translation>
    </message>
    <message>
        <source>; 1 file failed</source>
        <translation>; 1 fichier en échec</translation>
    </message>
    <message>
        <source>; %1 files failed</source>
        <translation>; %1 fichiers en échec</translation>
    </message>
    <message>
        <source>Declined: %1</source>
        <translation>Refusé&#xa0;: %1</translation>
    </message>
    <message>
        <source>%1 declined the files</source>
        <translation>%1 a refusé les fichiers</translation>
    </message>
    <message>
        <source>Declined</source>
        <translation>Refusé</translation>
    </message>
    <message>
        <source>Cancelled</source>
        <translation>Annulé</translation>
    </message>
    <message>
        <source>Cancelled: %1</source>
        <translation>Annulé&#xa0;: %1</translation>
    </message>
    <message>
        <source>Failed: %1</source>
        <translation>Échec&#xa0;: %1</translation>
    </message>
    <message>
        <source>no reason given</source>
        <translation>sans raison donnée</translation>
    </message>
    <message>
        <source>Send file(s)</source>
        <translation>Envoyer des fichiers</translation>
    </message>
    <message>
        <source>Choose a folder</source>
        <translation>Choisir un dossier</translation>
    </message>
</context>
<context>
    <name>TransferWindow</name>
    <message>
        <source>File transfer - %1</source>
        <translation>Transfert de fichiers - %1</translation>
    </message>
    <message>
        <source>%1 at %2</source>
        <translation>%1 à %2</translation>
    </message>
</context>
<context>
    <name>TransferWindows</name>
    <message>
        <source>&amp;Nearby devices...</source>
        <translation>&amp;Appareils à proximité...</translation>
    </message>
    <message>
        <source>File transfer</source>
        <translation>Transfert de fichiers</translation>
    </message>
</context>
<context>
    <name>TrayIcon</name>
    <message>
        <source>1 unread message</source>
        <translation>1 message non lu</translation>
    </message>
    <message>
        <source>%1 unread messages</source>
        <translation>%1 messages non lus</translation>
    </message>
</context>
<context>
    <name>TrustViews</name>
    <message>
        <source>&amp;Accept the new certificate</source>
        <translation>&amp;Accepter le nouveau certificat</translation>
    </message>
    <message>
        <source>&amp;Keep blocking</source>
        <translation>&amp;Continuer à bloquer</translation>
    </message>
    <message>
        <source>Not verified: compare the codes with Verify...</source>
        <translation>Non vérifié : comparez les codes avec « Vérifier... »</translation>
    </message>
    <message>
        <source>✔ Verified</source>
        <translation>✔ Vérifié</translation>
    </message>
    <message>
        <source>Certificate changed: nothing is sent until you decide</source>
        <translation>Certificat changé : rien n’est envoyé avant votre décision</translation>
    </message>
    <message>
        <source>&amp;Verify...</source>
        <translation>&amp;Vérifier...</translation>
    </message>
    <message>
        <source>not verified</source>
        <translation>non vérifié</translation>
    </message>
    <message>
        <source>No certificate of %1 is known yet: this chat goes over the plain network, where anyone can write in their name.</source>
        <translation>Aucun certificat de %1 n’est encore connu : cette discussion passe par le réseau non protégé, où n’importe qui peut écrire en son nom.</translation>
    </message>
    <message>
        <source>The chat with %1 is encrypted, but you have not compared the codes yet: click Verify...</source>
        <translation>La discussion avec %1 est chiffrée, mais vous n’avez pas encore comparé les codes : cliquez sur « Vérifier... »</translation>
    </message>
    <message>
        <source>✔ verified</source>
        <translation>✔ vérifié</translation>
    </message>
    <message>
        <source>You compared the codes with %1: this is their certificate.</source>
        <translation>Vous avez comparé les codes avec %1 : c’est bien son certificat.</translation>
    </message>
    <message>
        <source>certificate changed</source>
        <translation>certificat changé</translation>
    </message>
    <message>
        <source>The certificate of %1 has changed. It may be a new installation on their computer, or someone else answering in their place: ask %1 before you accept it. Nothing is sent until you decide.</source>
        <translation>Le certificat de %1 a changé. Il peut s’agir d’une nouvelle installation sur son ordinateur, ou de quelqu’un d’autre qui répond à sa place : demandez à %1 avant de l’accepter. Rien n’est envoyé avant votre décision.</translation>
    </message>
</context>
<context>
    <name>UnloadSequence</name>
    <message>
        <source>The settings and the contact list could not be saved.

The file there is unchanged: this session&apos;s changes are lost unless saving works.</source>
        <translation>Les paramètres et la liste de contacts n&apos;ont pas pu être enregistrés.

Le fichier sur le disque est inchangé&#xa0;: les modifications de cette session seront perdues si l&apos;enregistrement n&apos;aboutit pas.</translation>
    </message>
    <message>
        <source>The settings and the contact list could not be saved to %1.

The file there is unchanged: this session&apos;s changes are lost unless saving works.</source>
        <translation>Les paramètres et la liste de contacts n&apos;ont pas pu être enregistrés dans %1.

Le fichier qui s&apos;y trouve est inchangé&#xa0;: les modifications de cette session seront perdues si l&apos;enregistrement n&apos;aboutit pas.</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Réessayer</translation>
    </message>
    <message>
        <source>Quit without saving</source>
        <translation>Quitter sans enregistrer</translation>
    </message>
</context>
<context>
    <name>VerifyDialog</name>
    <message>
        <source>Verify %1</source>
        <translation>Vérifier %1</translation>
    </message>
    <message>
        <source>No code yet: the certificate of %1 is not known.</source>
        <translation>Pas encore de code : le certificat de %1 n’est pas connu.</translation>
    </message>
    <message>
        <source>Read the code to %1, in person or by phone; it must be the same on both screens.</source>
        <translation>Lisez le code à %1, en personne ou par téléphone ; il doit être le même sur les deux écrans.</translation>
    </message>
    <message>
        <source>Your certificate: %1</source>
        <translation>Votre certificat : %1</translation>
    </message>
    <message>
        <source>Certificate of %1: %2</source>
        <translation>Certificat de %1 : %2</translation>
    </message>
    <message>
        <source>They &amp;match</source>
        <translation>Ils &amp;correspondent</translation>
    </message>
    <message>
        <source>They &amp;differ</source>
        <translation>Ils &amp;diffèrent</translation>
    </message>
    <message>
        <source>unknown</source>
        <translation>inconnu</translation>
    </message>
    <message>
        <source>The codes differ: someone may be standing between you and %1. %1 stays not verified; do not send anything confidential until you have compared them again.</source>
        <translation>Les codes diffèrent : quelqu’un se trouve peut-être entre vous et %1. %1 reste non vérifié ; n’envoyez rien de confidentiel avant de les avoir comparés à nouveau.</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
</context>
<context>
    <name>datafiles</name>
    <message>
        <source> nor </source>
        <translation> ni dans </translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>--- the buzz sound alarm.wav is in neither %1: buzz stays silent ---</source>
        <translation>--- le son du toc-toc alarm.wav ne se trouve ni dans %1&#xa0;: le toc-toc restera muet ---</translation>
    </message>
    <message>
        <source>cannot open the display (%1); --send and --buzz work without one</source>
        <translation>impossible d&apos;ouvrir l&apos;affichage (%1)&#xa0;; --send et --buzz fonctionnent sans</translation>
    </message>
</context>
<context>
    <name>mood</name>
    <message>
        <source>Perfect white</source>
        <translation>Blanc parfait</translation>
    </message>
    <message>
        <source>Quite white</source>
        <translation>Assez blanc</translation>
    </message>
    <message>
        <source>Brightest green</source>
        <translation>Vert très vif</translation>
    </message>
    <message>
        <source>Light green</source>
        <translation>Vert clair</translation>
    </message>
    <message>
        <source>Green</source>
        <translation>Vert</translation>
    </message>
    <message>
        <source>Almost green</source>
        <translation>Presque vert</translation>
    </message>
    <message>
        <source>Quite green</source>
        <translation>Assez vert</translation>
    </message>
    <message>
        <source>Almost Yellow</source>
        <translation>Presque jaune</translation>
    </message>
    <message>
        <source>Yellow</source>
        <translation>Jaune</translation>
    </message>
    <message>
        <source>Mainly Yellow</source>
        <translation>Plutôt jaune</translation>
    </message>
    <message>
        <source>Quite red</source>
        <translation>Assez rouge</translation>
    </message>
    <message>
        <source>Red</source>
        <translation>Rouge</translation>
    </message>
    <message>
        <source>Dark red</source>
        <translation>Rouge foncé</translation>
    </message>
    <message>
        <source>Almost black</source>
        <translation>Presque noir</translation>
    </message>
    <message>
        <source>Black</source>
        <translation>Noir</translation>
    </message>
    <message>
        <source>Your mood (%1)</source>
        <translation>Votre humeur (%1)</translation>
    </message>
    <message>
        <source>His/her mood (%1)</source>
        <translation>Humeur de votre correspondant (%1)</translation>
    </message>
    <message>
        <source>Your mood (unspecified)</source>
        <translation>Votre humeur (non précisée)</translation>
    </message>
    <message>
        <source>His/her mood (unspecified)</source>
        <translation>Humeur de votre correspondant (non précisée)</translation>
    </message>
</context>
<context>
    <name>timetext</name>
    <message>
        <source>short date</source>
        <comment>A QDate format for the dates of log lines and transcripts, such as d MMM yyyy; &apos;short date&apos; keeps the locale&apos;s short form</comment>
        <translation>d MMM yyyy</translation>
    </message>
</context>
<context>
    <name>transcript</name>
    <message>
        <source>« ZOVI-Chat [today:%1 - now:%2] %3Ready »</source>
        <translation>«&#xa0;ZOVI-Chat [aujourd&apos;hui&#xa0;: %1 - maintenant&#xa0;: %2] %3Prêt&#xa0;»</translation>
    </message>
</context>
<context>
    <name>transfer::ReceiveSession</name>
    <message>
        <source>more bytes than offered</source>
        <translation>plus d&apos;octets que proposé</translation>
    </message>
    <message>
        <source>could not write: %1</source>
        <translation>écriture impossible&#xa0;: %1</translation>
    </message>
    <message>
        <source>%1 of %2 bytes arrived</source>
        <translation>%1 octets sur %2 sont arrivés</translation>
    </message>
    <message>
        <source>the SHA-256 does not match</source>
        <translation>la somme SHA-256 ne correspond pas</translation>
    </message>
    <message>
        <source>Declined.</source>
        <translation>Refusé.</translation>
    </message>
    <message>
        <source>Cancelled.</source>
        <translation>Annulé.</translation>
    </message>
    <message>
        <source>The sender cancelled.</source>
        <translation>L&apos;expéditeur a annulé.</translation>
    </message>
    <message>
        <source>could not rename the finished file</source>
        <translation>impossible de renommer le fichier terminé</translation>
    </message>
    <message>
        <source>No file arrived intact.</source>
        <translation>Aucun fichier n&apos;est arrivé intact.</translation>
    </message>
    <message>
        <source>Not answered in time: declined.</source>
        <translation>Sans réponse à temps&#xa0;: refusé.</translation>
    </message>
    <message>
        <source>The sender stopped sending.</source>
        <translation>L&apos;expéditeur a cessé d&apos;envoyer.</translation>
    </message>
    <message>
        <source>%1 withdrew the offer.</source>
        <translation>%1 a retiré son offre.</translation>
    </message>
    <message>
        <source>The sender went away: %1 of %2 files received.</source>
        <translation>L&apos;expéditeur est parti : %1 fichiers sur %2 reçus.</translation>
    </message>
</context>
</TS>
