#!/bin/bash
# The online demo (make demo-online), run from the source folder:
#   GAME_SIGN_IN_TOKEN=TOKEN demo_online.sh SERVER OUT HOST-COMMAND...
# Starts the reference game server SERVER on the login ports of loopback, in lockstep (the host
# command gives --online-lockstep), with a copy of the seeded state (tools/gameserver/demo_state.json)
# in OUT; runs the host command (which signs in with TOKEN, read from the environment so that no
# command line shows it); stops the server by its process id;
# and checks the state file: the demo player's account (found by its token's digest) holds a name
# and a score (with DEMO_ONLINE_SCORE=0 only the name, for a script that clears no main-line stage). A
# restarted server then reads the same state; with a score, the host's trace (OUT/trace.txt) must show
# a seeded player in the result screen's ranking list. The server's own output goes to OUT/gameserver.log.
set -euo pipefail
if [ $# -lt 3 ] || [ -z "${GAME_SIGN_IN_TOKEN:-}" ]; then
    echo "usage: GAME_SIGN_IN_TOKEN=TOKEN $0 SERVER OUT HOST-COMMAND..." >&2
    exit 2
fi
server=$1 out=$2 token=$GAME_SIGN_IN_TOKEN
shift 2
state=$out/gameserver_state.json
pidfile=$out/gameserver.pid
mkdir -p "$out"
cp tools/gameserver/demo_state.json "$state"

start() {
    rm -f "$pidfile"
    "$server" --lockstep --state "$state" --pid-file "$pidfile" >> "$out/gameserver.log" 2>&1 &
    local launched=$!
    for _ in $(seq 200); do
        [ -s "$pidfile" ] && return 0
        if ! kill -0 "$launched" 2> /dev/null; then
            echo "demo-online: the game server did not start:" >&2
            tail -5 "$out/gameserver.log" >&2
            return 1
        fi
        sleep 0.05
    done
    echo "demo-online: the game server did not start listening" >&2
    kill "$launched" 2> /dev/null
    return 1
}

stop() {
    [ -s "$pidfile" ] || return 0
    local pid
    pid=$(cat "$pidfile")
    rm -f "$pidfile"
    kill -TERM "$pid" 2> /dev/null || return 0
    for _ in $(seq 200); do
        kill -0 "$pid" 2> /dev/null || return 0
        sleep 0.05
    done
    echo "demo-online: the game server $pid did not stop" >&2
    return 1
}
trap stop EXIT

seeded=$("$server" --state "$state" --report | cut -d' ' -f3)
start
echo "demo-online: game server $(cat "$pidfile") on loopback, state $state"
"$@"
stop

digest=$(printf '%s' "$token" | sha256sum | cut -d' ' -f1)
report=$("$server" --state "$state" --report)
echo "$report" | sed 's/ digest [0-9a-f]*//;s/^/demo-online: /'
mine=$(grep " digest $digest " <<< "$report") || {
    echo "demo-online: the demo player never logged in (no account for its token)" >&2
    exit 1
}
if grep -q ' scores -$' <<< "$mine"; then
    # DEMO_ONLINE_SCORE=0: a script that clears no main-line stage has no score to report.
    if [ "${DEMO_ONLINE_SCORE:-1}" != 0 ]; then
        echo "demo-online: the demo player's account holds no score" >&2
        exit 1
    fi
    echo "demo-online: the demo player logged in; no score (DEMO_ONLINE_SCORE=0)"
else
    # The stage's result screen listed a seeded player (the host's trace in OUT, its --out).
    rows=$(grep -oE 'result: ranking row [0-9]+ "[^"]*"' "$out/trace.txt" || true)
    shown=$(grep -m1 -F -f <(sed 's/.*/"&"/' <<< "$seeded") <<< "$rows") || {
        echo "demo-online: the result screen's ranking list showed no seeded player" >&2
        exit 1
    }
    echo "demo-online: the result screen's ranking list shows a seeded player (${shown#result: })"
fi

# A restarted server keeps its state.
start
stop
[ "$("$server" --state "$state" --report)" = "$report" ] || {
    echo "demo-online: the restarted server changed its state" >&2
    exit 1
}
echo "demo-online: the state file holds the demo player's account; a restarted server kept it"
