#!/usr/bin/env bash
# Stands in for the packaged socket unit in tests: systemd-socket-activate listens on SOCKET and
# starts `HELPER --service` for each connection with the connection as its standard input, as
# systemd does for korven-engine-helper.socket (Accept=yes). logind does not run here, so the
# session records that sd-login reads are written into a tmpfs over /run, in a mount namespace of
# this activator's own: USER gets one session of KIND (active-local, remote, inactive or none).
# The engine runs as the connecting user, who opens the TUN device itself: as on a desktop,
# where /dev/net/tun is open to everyone (0666), a node of that mode is mounted over a stricter
# one there. Nothing of the machine's own /run or /dev is touched. Prints a line once it listens; end it by its pid
# (SIGTERM ends the activator with it). Root only.
# usage: tests/support/engine_service.sh SOCKET HELPER USER_ID KIND
set -euo pipefail
if [[ -z "${KORVEN_ENGINE_SERVICE_NS:-}" ]]; then
  exec unshare --mount --propagation private -- env KORVEN_ENGINE_SERVICE_NS=1 bash "$0" "$@"
fi
socket="$1" helper="$2" user="$3" kind="$4"
mount -t tmpfs -o mode=755 korven-test-run /run
mkdir -p /run/systemd/users /run/systemd/sessions
if [[ -c /dev/net/tun ]]; then
  mkdir -m 700 /run/korven-test-dev
  mknod -m 0666 /run/korven-test-dev/tun c 10 200
  mount --bind /run/korven-test-dev/tun /dev/net/tun
fi
case "$kind" in
  active-local) session='ACTIVE=1\nSTATE=active\nREMOTE=0\nSEAT=seat0\nTYPE=x11' active=c1 ;;
  remote) session='ACTIVE=1\nSTATE=active\nREMOTE=1\nREMOTE_HOST=10.0.0.9\nTYPE=tty' active=c1 ;;
  inactive) session='ACTIVE=0\nSTATE=online\nREMOTE=0\nSEAT=seat0\nTYPE=x11' active= ;;
  none) session= active= ;;
  *) echo "engine_service.sh: unknown session kind $kind" >&2; exit 2 ;;
esac
if [[ -n "$session" ]]; then
  printf "UID=%s\nUSER=test\nCLASS=user\n$session\n" "$user" >/run/systemd/sessions/c1
  printf 'NAME=test\nSTATE=%s\nSESSIONS=c1\nACTIVE_SESSIONS=%s\nONLINE_SESSIONS=c1\n' \
    "$([[ -n "$active" ]] && echo active || echo online)" "$active" >"/run/systemd/users/$user"
fi
rm -f "$socket"
systemd-socket-activate --accept --inetd -l "$socket" "$helper" --service &
activator=$!
trap 'kill -TERM "$activator" 2>/dev/null' TERM INT EXIT
for _ in $(seq 100); do
  [[ -S "$socket" ]] && break
  sleep 0.05
done
chmod 666 "$socket"  # SocketMode=0666: the helper, not the file mode, decides who is served
echo "engine service: listening on $socket"
wait "$activator"
