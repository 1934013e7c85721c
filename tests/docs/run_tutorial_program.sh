#!/bin/sh
# Runs the tutorial's program against the simulated tracker and checks that both trials
# recorded samples and fixations, and that it runs in dummy mode without a tracker: the
# tutorial's code is the example, so it cannot quietly stop working.
#   run_tutorial_program.sh SIMULATOR PROGRAM
set -eu
simulator=$1
program=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/ocutrax-tutorial.XXXXXX")
sim_pid=
cleanup() {
    if [ -n "$sim_pid" ]; then
        kill "$sim_pid" 2>/dev/null || true
        wait "$sim_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

(cd "$work" && "$program" dummy >"$work/dummy.log" 2>&1) || fail "dummy mode: $(cat "$work/dummy.log")"
grep -q "trial 2: 0 samples" "$work/dummy.log" || fail "dummy mode printed: $(cat "$work/dummy.log")"

# In the scratch directory, so any data file the simulator writes is removed with it.
(cd "$work" && exec "$simulator") >"$work/sim.log" 2>&1 &
sim_pid=$!
tries=0
until grep -q listening "$work/sim.log"; do
    tries=$((tries + 1))
    [ "$tries" -le 100 ] || fail "the simulator did not start: $(cat "$work/sim.log")"
    sleep 0.05
done
(cd "$work" && "$program" >"$work/run.log" 2>&1) || fail "with the tracker: $(cat "$work/run.log")"
cat "$work/run.log"
for trial in 1 2; do
    grep -Eq "^trial $trial: [1-9][0-9]* samples, [1-9][0-9]* fixations" "$work/run.log" ||
        fail "trial $trial read no samples or fixations"
done
# The data file, copied home whole beside the program.
copied=$(sed -n 's/^data file copied home: first.trk, \([0-9]*\) bytes$/\1/p' "$work/run.log")
[ -n "$copied" ] || fail "the data file was not copied home"
[ "$(wc -c <"$work/first.trk")" -eq "$copied" ] || fail "first.trk is not the $copied bytes copied"
head -n 1 "$work/first.trk" | grep -q '^\*\* OCUTRAX DATA FILE$' || fail "first.trk is no data file"
