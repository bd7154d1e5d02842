#!/usr/bin/env bash
# Runs inside xvfb-run: starts the standalone synthesizer, lets it run, then
# interrupts it as Ctrl+C in a terminal would (JUCE turns SIGINT into a normal
# application quit) and checks that it shuts down by itself with status 0.
set -u
program="$1"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

HOME="$home" "$program" > "$home/log" 2>&1 &
pid=$!

sleep 5
kill -0 "$pid" 2>/dev/null || { echo "standalone program exited during start-up"; cat "$home/log"; exit 1; }
kill -INT "$pid"

for _ in $(seq 1 60); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.25
done
if kill -0 "$pid" 2>/dev/null; then
    echo "standalone program did not quit within 15 s"
    kill -KILL "$pid"
    exit 1
fi
wait "$pid"
status=$?
[ "$status" -eq 0 ] || { echo "exit status $status"; cat "$home/log"; exit 1; }
echo "standalone started and quit cleanly"
