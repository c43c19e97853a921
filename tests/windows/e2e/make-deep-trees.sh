#!/bin/sh
# Server-side trees no Windows program can make, for the mirror's depth limit: ROOT/loop-tree, whose "l" is a
# link to "." (the server follows it until the system's own limit on links in a path), and ROOT/deep-tree,
# 70 real levels of "d", each with a file f.txt.
set -eu
root=$1
mkdir -p "$root/loop-tree"
printf x >"$root/loop-tree/f.txt"
ln -sfn . "$root/loop-tree/l"
dir="$root/deep-tree"
for _ in $(seq 0 70); do
    mkdir -p "$dir"
    printf x >"$dir/f.txt"
    dir="$dir/d"
done
