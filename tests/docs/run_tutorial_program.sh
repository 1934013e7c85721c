#!/bin/sh
# Runs the tutorial's program against the simulated tracker, whose operator calibrates at its
# console during the program's setup, and checks that the setup calibrated and both trials
# recorded samples and fixations, and that it runs in dummy mode without a tracker: the
# tutorial's code is the example, so it cannot quietly stop working.
#   run_tutorial_program.sh SIMULATOR PROGRAM
set -eu
simulator=$1
program=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/ocutrax-tutorial.XXXXXX")
sim_pid=
program_pid=
cleanup() {
    if [ -n "$program_pid" ]; then
        kill "$program_pid" 2>/dev/null || true
    fi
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

# In the scratch directory, so any data file the simulator writes is removed with it. Its
# operator console reads the pipe, on which the tracker's operator below types; targets are
# taken once the simulated gaze has held still on them for 60 ms.
mkfifo "$work/console"
(cd "$work" && exec "$simulator" --auto-accept-ms 60 <"$work/console") >"$work/sim.log" 2>&1 &
sim_pid=$!
exec 3>"$work/console"
tries=0
until grep -q listening "$work/sim.log"; do
    tries=$((tries + 1))
    [ "$tries" -le 100 ] || fail "the simulator did not start: $(cat "$work/sim.log")"
    sleep 0.05
done

# The operator waits until the console's status says the mode, twice in a row (so the
# program's setup loop is running), then types the line.
operate() {
    seen=0
    tries=0
    while [ "$seen" -lt 2 ]; do
        tries=$((tries + 1))
        [ "$tries" -le 300 ] || fail "the tracker never reached $1: $(tail -n 3 "$work/sim.log")"
        echo status >&3
        sleep 0.1
        if tail -n 1 "$work/sim.log" | grep -q "^$1,"; then
            seen=$((seen + 1))
        else
            seen=0
        fi
    done
    [ -z "$2" ] || echo "$2" >&3
}

(cd "$work" && exec "$program" >"$work/run.log" 2>&1) &
program_pid=$!
# The setup: a calibration, then Escape, which leaves setup and lets the trials begin.
operate "setup menu (mode 3)" "key c"
operate "calibration (mode 11)" ""
operate "setup menu (mode 3)" "key esc"
wait "$program_pid" || fail "with the tracker: $(cat "$work/run.log")"
cat "$work/run.log"
grep -q '^setup: 0, the last result "calibration HV9 GOOD' "$work/run.log" ||
    fail "the setup did not calibrate"
for trial in 1 2; do
    grep -Eq "^trial $trial: [1-9][0-9]* samples, [1-9][0-9]* fixations" "$work/run.log" ||
        fail "trial $trial read no samples or fixations"
done
# The data file, copied home whole beside the program.
copied=$(sed -n 's/^data file copied home: first.trk, \([0-9]*\) bytes$/\1/p' "$work/run.log")
[ -n "$copied" ] || fail "the data file was not copied home"
[ "$(wc -c <"$work/first.trk")" -eq "$copied" ] || fail "first.trk is not the $copied bytes copied"
head -n 1 "$work/first.trk" | grep -q '^\*\* OCUTRAX DATA FILE$' || fail "first.trk is no data file"
