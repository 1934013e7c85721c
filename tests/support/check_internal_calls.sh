#!/bin/sh
# Fails when an object of the library refers to a function by an exported name it does not
# define: inside the library every call goes to the internal function, so that a program that
# defines a function of the same name (getkey, current_time) cannot replace the library's.
set -eu
names=$1
shift
found=$(for object in "$@"; do
    nm -u "$object" | awk '{print $2}' | grep -Fx -f "$names" | sed "s|^|$(basename "$object"): |" || true
done)
if [ -n "$found" ]; then
    echo "objects of the library call exported names:"
    echo "$found"
    exit 1
fi
echo "no object of the library calls an exported name ($# objects)"
