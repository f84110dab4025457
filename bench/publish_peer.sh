#!/usr/bin/env bash
# Publishing against a mirror tool on the same files and the same servers: a channel of N small pages published by
# `clipnest publish` and by `lftp mirror -R --parallel=1`, over FTP (vsftpd) and SFTP (OpenSSH's sshd), both on
# loopback ports of their own, the first publish and one with nothing changed, side by side in one run. Prints
# figures; never fails on speed. Needs root (sshd, and vsftpd's password login for a local account).
#   bash bench/publish_peer.sh CLIPNEST [N ...]     (N: 2000 20000 by default)
# PUBLISH_CONNECTIONS="1 2 4" runs clipnest with each number of connections in turn.
set -euo pipefail
clipnest="$(realpath "$1")"
shift
sizes=("${@:-2000 20000}")
[ "$(id -u)" -eq 0 ] || { echo "publish_peer.sh needs root for sshd and vsftpd" >&2; exit 2; }
base="$(mktemp -d "${TMPDIR:-/tmp}/clipnest-publish-peer.XXXXXX")"
pids=()
ftpuser="cnbench$$"
cleanup() {
  for pid in "${pids[@]}"; do
    pkill -KILL -P "$pid" 2>/dev/null || true
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  userdel "$ftpuser" 2>/dev/null || true
  rm -rf "$base"
}
trap cleanup EXIT
chmod 0711 "$base"
port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
now() { date +%s.%N; }
seconds() { python3 -c "print(f'{$2 - $1:.2f}')"; }

# The servers: sshd with throwaway keys; vsftpd with a local account and a password.
mkdir -p "$base/home/.ssh" /run/sshd
ssh-keygen -q -t ed25519 -N '' -f "$base/host"
ssh-keygen -q -t ed25519 -N '' -f "$base/home/.ssh/id_ed25519"
sshport=$(port)
echo "[127.0.0.1]:$sshport $(cat "$base/host.pub")" >"$base/home/.ssh/known_hosts"
cat >"$base/home/.ssh/config" <<CONF
Host *
  IdentityFile $base/home/.ssh/id_ed25519
  UserKnownHostsFile $base/home/.ssh/known_hosts
CONF
printf '#!/bin/sh\nexec ssh -F "%s" "$@"\n' "$base/home/.ssh/config" >"$base/ssh"
chmod +x "$base/ssh"
cat >"$base/sshd_config" <<CONF
Port $sshport
ListenAddress 127.0.0.1
HostKey $base/host
PidFile $base/sshd.pid
AuthorizedKeysFile $base/home/.ssh/id_ed25519.pub
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
PermitRootLogin prohibit-password
Subsystem sftp internal-sftp
CONF
/usr/sbin/sshd -D -e -f "$base/sshd_config" 2>"$base/sshd.log" &
pids+=($!)
password="bench-$$"
useradd -M -d "$base/ftp" -s /bin/sh "$ftpuser"
echo "$ftpuser:$password" | chpasswd
mkdir -p "$base/ftp" "$base/empty"
chown $ftpuser "$base/ftp"
ftpport=$(port)
passive=$(port)
cat >"$base/vsftpd.conf" <<CONF
listen=YES
listen_address=127.0.0.1
listen_port=$ftpport
background=NO
anonymous_enable=NO
local_enable=YES
write_enable=YES
local_umask=022
local_root=$base/ftp
pam_service_name=vsftpd
pasv_enable=YES
pasv_address=127.0.0.1
pasv_min_port=$passive
pasv_max_port=$((passive + 200))
secure_chroot_dir=$base/empty
seccomp_sandbox=NO
xferlog_enable=NO
max_per_ip=0
max_clients=0
CONF
/usr/sbin/vsftpd "$base/vsftpd.conf" >"$base/vsftpd.log" 2>&1 &
pids+=($!)
echo "machine 127.0.0.1 login $ftpuser password $password" >"$base/home/.netrc"
sleep 1

# A channel of N entries, each with its page: one entry made by clipnest, repeated under other names.
make_channel() {
  local dir=$1 n=$2
  mkdir -p "$dir"
  (cd "$dir" && "$clipnest" title --title "Bench" --message "Pages" >/dev/null 2>&1 &&
    cp homepage.html /tmp/before.$$ &&
    "$clipnest" entry zqxclip.mp4 --homepage "zqxdesc" --individual "A longer story of zqxdesc" >/dev/null 2>&1)
  python3 - "$dir" "$n" /tmp/before.$$ <<'PY'
import os, sys
d, n, before = sys.argv[1], int(sys.argv[2]), open(sys.argv[3], 'rb').read()
after = open(os.path.join(d, 'homepage.html'), 'rb').read()
p = 0
while before[p] == after[p]:
    p += 1
s = 0
while before[len(before) - 1 - s] == after[len(after) - 1 - s]:
    s += 1
entry = after[p:len(after) - s]
page = open(os.path.join(d, 'zqxclip.php'), 'rb').read()
os.remove(os.path.join(d, 'zqxclip.php'))
parts = [before[:p]]
for i in range(n):
    name = b'clip%05d' % i
    parts.append(entry.replace(b'zqxclip', name).replace(b'zqxdesc', b'Clip %d' % i))
    open(os.path.join(d, name.decode() + '.php'), 'wb').write(page.replace(b'zqxclip', name).replace(b'zqxdesc', b'Clip %d' % i))
parts.append(before[p:])
open(os.path.join(d, 'homepage.html'), 'wb').write(b''.join(parts))
PY
  rm -f /tmp/before.$$ "$dir/.clipnest/published"
  rm -rf "$dir/.clipnest/history"
}

run_clipnest() { # folder url files-to-upload
  (cd "$1" && HOME="$base/home" CLIPNEST_SSH="$base/ssh" "$clipnest" publish --insecure --to "$2" >"$base/last.log" 2>&1 &&
    grep -q "^Uploaded $3 of $3 \|^Nothing changed" "$base/last.log") ||
    { echo "clipnest publish failed:" >&2; tail -3 "$base/last.log" >&2; }
}
run_lftp() { # folder url-of-server remote-dir
  HOME="$base/home" lftp -c "set sftp:connect-program '$base/ssh -a -x'; set ftp:ssl-allow no; set net:max-retries 1; \
    open $2; mirror -R --parallel=1 --no-perms -x '^\\.clipnest/' -x '^AppDocs\\.txt$' '$1' '$3'" >"$base/last.log" 2>&1 ||
    { echo "lftp failed:" >&2; tail -3 "$base/last.log" >&2; }
}

echo "machine: $(nproc) cpus, $(lscpu | sed -n 's/^Model name: *//p'); files in ${TMPDIR:-/tmp}"
printf '%-8s %-5s %-4s %-12s %10s %10s %8s\n' files proto conn run clipnest lftp ratio
for n in ${sizes[@]}; do
  channel="$base/channel-$n"
  make_channel "$channel" "$n"
  files=$((n + 2)) # the pages, the homepage and the server's rules
  for proto in ftp sftp; do
    if [ "$proto" = ftp ]; then
      mkdir -p "$base/ftp/c-$n" "$base/ftp/l-$n" && chown $ftpuser "$base/ftp/c-$n" "$base/ftp/l-$n"
      url="ftp://$ftpuser@127.0.0.1:$ftpport/c-$n/"
      server="ftp://$ftpuser:$password@127.0.0.1:$ftpport"
      lremote="l-$n"
    else
      mkdir -p "$base/sftp/c-$n" "$base/sftp/l-$n"
      url="sftp://root@127.0.0.1:$sshport$base/sftp/c-$n/"
      server="sftp://root@127.0.0.1:$sshport"
      lremote="$base/sftp/l-$n"
    fi
    for connections in ${PUBLISH_CONNECTIONS:-default}; do
      rm -f "$channel/.clipnest/published" "$channel/.clipnest/publish.conf"
      [ "$connections" = default ] || echo "connections = $connections" >"$channel/.clipnest/publish.conf"
      [ "$proto" = ftp ] && rm -rf "$base/ftp/c-$n" "$base/ftp/l-$n" && mkdir -p "$base/ftp/c-$n" "$base/ftp/l-$n" &&
        chown $ftpuser "$base/ftp/c-$n" "$base/ftp/l-$n"
      [ "$proto" = sftp ] && rm -rf "$base/sftp/c-$n" "$base/sftp/l-$n" && mkdir -p "$base/sftp/c-$n" "$base/sftp/l-$n"
      for run in first no-change; do
        expect=$files
        [ $run = first ] || expect=0
        t0=$(now); run_clipnest "$channel" "$url" "$expect"; t1=$(now)
        run_lftp "$channel" "$server" "$lremote"; t2=$(now)
        c=$(seconds "$t0" "$t1"); l=$(seconds "$t1" "$t2")
        printf '%-8s %-5s %-4s %-12s %9ss %9ss %8s\n' "$files" "$proto" "$connections" "$run" "$c" "$l" \
          "$(python3 -c "print(f'{$c / max($l, 0.001):.2f}x')")"
      done
    done
  done
done
