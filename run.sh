#!/usr/bin/env bash
# Runs the panel on this machine, with stand-ins for its service and hardware. Installs and builds what is missing.
set -euo pipefail

# A script that is started in the background has SIGINT ignored, and could not trap it.
[ -z "$(trap -p INT)" ] || exec env --default-signal=INT bash "$0" "$@"

usage() {
    cat <<'END'
Usage: ./run.sh [--no-console]

Starts the panel, connects it and opens its console. With --no-console it only starts the panel, prints "ready" and
runs until SIGINT or SIGTERM.

  DOORBRIDGE_MODE  demo (the default), or gateway to work with a real gateway
  PANEL_ROOT       the panel's files, logs and newest video frame (default: build/panel)
  PANEL_RECORD     1 appends what is played to $PANEL_ROOT/audio/<device>.raw (mono, 16 bit, 48 kHz)
  PANEL_SPEAKER    set it empty to keep a desktop quiet
  PANEL_BUILD      a finished build folder to run; nothing is installed or built then
END
}

case "$*" in
"") console=true ;;
--no-console) console=false ;;
-h | --help) usage && exit ;;
*) usage >&2 && exit 2 ;;
esac

top=$(realpath "$(dirname "$0")")
build=$(realpath -m "${PANEL_BUILD:-$top/build}")
PANEL_ROOT=$(realpath -m "${PANEL_ROOT:-$top/build/panel}")
export PANEL_ROOT
logs=$PANEL_ROOT/var/log
cd "$top"
source scripts/setup.sh

declare -A names=() # of the running programs, by process id
started=()          # their ids, the newest first
console_pid=

fail() {
    echo "run.sh: $*" >&2
    exit 1
}

claim_root() {
    mkdir -p "$logs"
    exec 9>"$PANEL_ROOT/run.lock"
    flock --nonblock 9 || fail "the panel in $PANEL_ROOT is already running"
}

# What the user has changed there, such as the demonstration's videos, stays.
lay_out_root() {
    local setting
    cp -r --update "$build/hardware/root/." "$PANEL_ROOT"
    [ -d "$PANEL_ROOT/opt/userdata/demo-mode" ] || cp -r "$build/hardware/demo-mode" "$PANEL_ROOT/opt/userdata/"

    while read -r setting; do
        export "$setting"
    done <"$build/hardware/environment"
    if [ -n "${PULSE_SERVER:-}" ] || [ -S "${XDG_RUNTIME_DIR:-}/pulse/native" ]; then
        export PANEL_SPEAKER=${PANEL_SPEAKER-desktop}
    fi
}

is_running() {
    kill -0 "$1" 2>/dev/null
}

fail_if_one_has_ended() {
    local pid
    for pid in "${started[@]}"; do
        is_running "$pid" && continue
        tail -n 5 "$logs/${names[$pid]}.log" >&2
        fail "${names[$pid]} has ended; its log is $logs/${names[$pid]}.log"
    done
}

# start PROGRAM CHECK...: starts a program and waits until the command CHECK succeeds. The program has a session of
# its own, so that Ctrl-C leaves the order of stopping to this script, and ends even if this script is killed.
start() {
    local name=$1 deadline=$((SECONDS + 60))
    shift
    : >"$logs/$name.log"
    setsid setpriv --pdeathsig TERM env --default-signal=INT "$build/bin/$name" >>"$logs/$name.log" 2>&1 9>&- &
    names[$!]=$name
    started=("$!" "${started[@]}")
    until "$@"; do
        fail_if_one_has_ended
        [ $SECONDS -lt $deadline ] || fail "$name does not start; its log is $logs/$name.log"
        sleep 0.05
    done
}

stop_all() {
    local pid tick
    trap '' INT TERM HUP
    [ -z "$console_pid" ] || kill "$console_pid" 2>/dev/null || true
    for pid in "${started[@]}"; do
        # Asked again every second, for a program that is still starting does not listen yet.
        for ((tick = 0; tick < 100; tick++)); do
            is_running "$pid" || break
            ((tick % 20)) || kill -INT "$pid" 2>/dev/null || true
            sleep 0.05
        done
        kill -KILL -- "-$pid" 2>/dev/null || true
    done
    wait
}

is_published() {
    [[ $("$build/bin/devlink" request '{"command":"GetConfiguration","object":{"id":"'"$1"'"}}') == *'"enabled":"true"'* ]]
}

claim_root
if [ -z "${PANEL_BUILD:-}" ]; then
    install_and_build release "$build" --target devlinkd devlink doorbridge callbook demo_media >&2 9>&-
fi
[ -d "$build/hardware/demo-mode" ] || fail "$build holds no finished build"
lay_out_root

trap stop_all EXIT
trap 'exit 0' INT TERM HUP
start devlinkd grep -q "listening on" "$logs/devlinkd.log"
start doorbridge is_published 500004
# Variables with such common names may have been set for something else.
IP=127.0.0.1 PORT=8182 LOG_LEVEL=6 LOG_ENABLE_CONSOLE=true \
    start callbook grep -q "Connected to the server" "$logs/callbook.log"

if $console; then
    echo "The picture is in $PANEL_ROOT/video90.jpg, the logs are in $logs."
    "$build/bin/devlink" set 500002 1
    "$build/bin/devlink" console <&0 9>&- &
    console_pid=$!
else
    echo ready
fi

status=0
wait -n "${started[@]}" $console_pid || status=$?
fail_if_one_has_ended
exit $status
