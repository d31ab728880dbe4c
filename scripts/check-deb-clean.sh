#!/bin/sh
# Installs the built package into a fresh Debian 12 system (debootstrap, minimal), in its
# own mount, PID and UTS namespaces, runs it, removes it and checks that none of its files
# are left. Needs root and debootstrap; the mirror is the first one this machine's apt
# uses unless one is given. Not part of CI.
#   scripts/check-deb-clean.sh build/zovi-chat_*.deb [MIRROR]
set -eu
deb=$(readlink -f "$1")
mirror=${2:-$(grep -rhoE 'https?://[^ ]+/debian' /etc/apt/sources.list /etc/apt/sources.list.d 2>/dev/null | head -n 1)}
[ -n "$mirror" ] || { echo "check-deb-clean: no Debian mirror found; give one" >&2; exit 2; }
root=$(mktemp -d /tmp/zovi-deb12-XXXXXX)
cleanup() { umount "$root/proc" 2>/dev/null || true; rm -rf "$root"; }
trap cleanup EXIT
debootstrap --variant=minbase bookworm "$root" "$mirror" >/dev/null
cp "$deb" "$root/tmp/zovi-chat.deb"
cp /etc/resolv.conf "$root/etc/resolv.conf"
cat > "$root/tmp/check.sh" <<'INNER'
#!/bin/sh
set -eu
export DEBIAN_FRONTEND=noninteractive
apt-get update -q >/dev/null
apt-get install -y -q --no-install-recommends /tmp/zovi-chat.deb >/dev/null
mkdir -p /tmp/rt /tmp/cfg && chmod 700 /tmp/rt
QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=/tmp/rt zovi-chat --version
QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=/tmp/rt timeout 4 \
    zovi-chat --bind 127.0.0.1 --config-dir /tmp/cfg --log-file /tmp/cfg/log.txt check || true
grep -q "Ready" /tmp/cfg/log.txt
dpkg -L zovi-chat > /tmp/files.txt
apt-get remove -y -q zovi-chat >/dev/null
left=0
while read -r f; do
    if [ -f "$f" ] || [ -L "$f" ]; then echo "left behind: $f"; left=1; fi
done < /tmp/files.txt
exit $left
INNER
chmod +x "$root/tmp/check.sh"
mount --bind /proc "$root/proc"
unshare --mount --pid --fork --uts chroot "$root" /tmp/check.sh
echo "check-deb-clean: installed, ran and removed without a trace"
