#!/bin/sh
# Compares the dynamic symbols that libocutrax.so defines with the functions its public header
# declares; any difference fails.
set -eu
lib=$1
names=$2
actual=$(nm -D --defined-only "$lib" | awk '$2 ~ /^[TtWw]$/ {print $3}' | sed 's/@.*//' | sort -u)
expected=$(sort -u "$names")
if [ "$actual" != "$expected" ]; then
    echo "exported symbols differ from the public header:"
    printf '%s\n' "$expected" > /tmp/ocutrax-exports-expected.$$
    printf '%s\n' "$actual" > /tmp/ocutrax-exports-actual.$$
    diff /tmp/ocutrax-exports-expected.$$ /tmp/ocutrax-exports-actual.$$ || true
    rm -f /tmp/ocutrax-exports-expected.$$ /tmp/ocutrax-exports-actual.$$
    exit 1
fi
echo "exports match: $(printf '%s\n' "$expected" | wc -l) functions"
