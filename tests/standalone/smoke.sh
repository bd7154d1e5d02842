#!/usr/bin/env bash
# Starts the standalone synthesizer under a virtual display, lets it run for a
# few seconds, then asks it to quit with SIGTERM and checks that it exits by
# itself and without a crash.
set -u
program="$1"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
HOME="$home" xvfb-run -a "$program" > "$home/log" 2>&1 &
runner=$!
sleep 6
pid=$(pgrep -f -n -- "$program" | grep -v "^$runner\$" | head -n 1)
if [ -z "$pid" ]; then
    echo "standalone program is not running after start-up"
    cat "$home/log"
    wait "$runner"
    exit 1
fi
kill -TERM "$pid"
for _ in $(seq 1 40); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.25
done
if kill -0 "$pid" 2>/dev/null; then
    echo "standalone program did not quit within 10 s"
    kill -KILL "$pid"
    exit 1
fi
wait "$pid" 2>/dev/null
wait "$runner"
status=$?
cat "$home/log"
# xvfb-run passes on the program's exit status; SIGTERM handled by JUCE's quit path gives 0.
[ "$status" -eq 0 ] || { echo "exit status $status"; exit 1; }
echo "standalone started and quit cleanly"
