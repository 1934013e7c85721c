#!/bin/sh
# Makes the header's HTML reference with the project's Doxyfile and fails on any warning about
# the public header: an exported call, record field or constant left undocumented, or a call
# whose arguments or result are not all described.
#   check_reference.sh DOXYGEN SOURCE_DIR
set -eu
doxygen=$1
source=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/ocutrax-reference.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$source"
OCUTRAX_DOCS_OUTPUT=$work OCUTRAX_DOCS_WARNINGS=$work/warnings OCUTRAX_VERSION=test \
    "$doxygen" docs/Doxyfile >"$work/log" 2>&1 || {
    cat "$work/log" >&2
    exit 1
}
[ -f "$work/html/index.html" ] || {
    echo "FAIL: no HTML reference was made" >&2
    exit 1
}
if grep 'include/ocutrax/ocutrax.h' "$work/warnings" >&2; then
    echo "FAIL: the public header's reference has the warnings above" >&2
    exit 1
fi
