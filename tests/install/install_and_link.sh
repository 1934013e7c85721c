#!/bin/sh
# Installs the library to a temporary prefix, moves the installed tree elsewhere, builds the
# README's first program against the moved tree with pkg-config and with CMake's find_package,
# and runs each build against the simulated tracker without LD_LIBRARY_PATH: the installed
# files must find each other relative to their own place, and the programs must find the
# library at run time where it now is; the Python package imported from the moved tree does
# the same.
#   install_and_link.sh BUILD_DIR SOURCE_DIR SIMULATOR [PYTHON]
# A sanitizer build's test names the compiler and flags its programs need (OCUTRAX_TEST_CC,
# OCUTRAX_TEST_CFLAGS) and what the interpreter's environment needs (OCUTRAX_TEST_PYTHON_ENV).
set -eu
compiler=${OCUTRAX_TEST_CC:-cc}
cflags=${OCUTRAX_TEST_CFLAGS:-}
python_env=${OCUTRAX_TEST_PYTHON_ENV:-}
build=$1
source=$2
simulator=$3
example=$source/examples/connect_and_command.c

work=$(mktemp -d "${TMPDIR:-/tmp}/ocutrax-install.XXXXXX")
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

cmake --install "$build" --prefix "$work/first" >"$work/install.log" ||
    fail "cmake --install: $(cat "$work/install.log")"
mv "$work/first" "$work/moved"
prefix=$work/moved
unset LD_LIBRARY_PATH

pc=$(find "$prefix" -name ocutrax.pc)
[ -n "$pc" ] || fail "no ocutrax.pc installed"
if grep -q "$work/first" "$pc"; then
    fail "ocutrax.pc names the prefix it was installed to: $(cat "$pc")"
fi
for f in include/ocutrax/ocutrax.h share/doc/ocutrax/README.md share/doc/ocutrax/tutorial.md \
    share/doc/ocutrax/examples/connect_and_command.c bin/ocutrax-tracker-sim; do
    [ -e "$prefix/$f" ] || fail "$f is not installed"
done

# With pkg-config, as the README builds it.
export PKG_CONFIG_PATH="$(dirname "$pc")"
# shellcheck disable=SC2086 # the flags are words
"$compiler" $cflags -o "$work/with_pkg_config" "$example" $(pkg-config --cflags --libs ocutrax) ||
    fail "$compiler with pkg-config ($(pkg-config --cflags --libs ocutrax))"

# With find_package, built and then installed as a user's program.
cmake -S "$source/tests/install/consumer" -B "$work/consumer" -G Ninja \
    -DCMAKE_PREFIX_PATH="$prefix" -DOCUTRAX_EXAMPLE="$example" -DCMAKE_C_COMPILER="$compiler" \
    -DCMAKE_C_FLAGS="$cflags" >"$work/consumer.log" 2>&1 ||
    fail "configuring with find_package: $(cat "$work/consumer.log")"
cmake --build "$work/consumer" >>"$work/consumer.log" 2>&1 ||
    fail "building with find_package: $(cat "$work/consumer.log")"
cmake --install "$work/consumer" --prefix "$work/app" >>"$work/consumer.log" 2>&1 ||
    fail "installing the program: $(cat "$work/consumer.log")"

# In the scratch directory, so any data file the simulator writes is removed with it.
(cd "$work" && exec "$simulator") >"$work/sim.log" 2>&1 &
sim_pid=$!
tries=0
until grep -q listening "$work/sim.log"; do
    tries=$((tries + 1))
    [ "$tries" -le 100 ] || fail "the simulator did not start: $(cat "$work/sim.log")"
    sleep 0.05
done

for program in "$work/with_pkg_config" "$work/consumer/connect_and_command" \
    "$work/app/bin/connect_and_command"; do
    # The library must come from the moved tree, not from the build or the system.
    found=$(ldd "$program" | sed -n 's/.*libocutrax\.so[^ ]* => \([^ ]*\).*/\1/p')
    case "$found" in
    "$prefix"/*) ;;
    *) fail "$program finds libocutrax at \"$found\", not under $prefix" ;;
    esac
    output=$("$program" 2>&1) || fail "$program: $output"
    case "$output" in
    "connected to OCUTRAX"*) echo "$program: $output" ;;
    *) fail "$program printed: $output" ;;
    esac
done

# The Python package: installed into site-packages under the prefix, it finds the library of
# the moved tree by itself and connects; the console script in bin/ finds its package by itself.
python=${4:-/usr/bin/python3}
[ -x "$python" ] || { echo "no $python: the Python package is not checked"; exit 0; }
real_prefix=$(cd "$prefix" && pwd -P)
site=$(cd "$prefix" && find . -path '*/site-packages/ocutrax/__init__.py' | sed 's|/ocutrax/__init__.py$||')
[ -n "$site" ] || fail "the Python package is not installed under $prefix"
for f in bin/ocutrax-data-convert share/doc/ocutrax/python.md share/doc/ocutrax/data-file-format.md \
    share/doc/ocutrax/examples/python/fixation_trials.py; do
    [ -e "$prefix/$f" ] || fail "$f is not installed"
done
# shellcheck disable=SC2086 # the environment's entries are words
output=$(env -u OCUTRAX_LIBRARY $python_env PYTHONPATH="$prefix/$site" PYTHONDONTWRITEBYTECODE=1 "$python" -c '
import ocutrax
with ocutrax.Tracker() as tracker:
    print(ocutrax.library_path()[1], tracker.version)' 2>&1) || fail "the installed package: $output"
case "$output" in
"$real_prefix"/*" OCUTRAX"*) echo "python: $output" ;;
*) fail "the installed package printed: $output" ;;
esac
printf '** OCUTRAX DATA FILE\nMSG\t5\thello\n' >"$work/run.trk"
output=$(env -u PYTHONPATH PYTHONDONTWRITEBYTECODE=1 "$prefix/bin/ocutrax-data-convert" "$work/run.trk" 2>&1) ||
    fail "ocutrax-data-convert: $output"
grep -q "hello" "$work/run.trk.messages.tsv" || fail "ocutrax-data-convert wrote no messages: $output"
echo "ocutrax-data-convert: $output"
