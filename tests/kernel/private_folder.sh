#!/bin/sh
# Runs a guest program from a copy in a folder only its owner may enter, as
# a checkout in root's home or under mktemp -d lies:
#   private_folder.sh RUN-GUEST CACHE PROGRAM
set -eu
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
chmod 700 "$folder"
cp "$3" "$folder/"
"$1" --cache "$2" "$folder/$(basename "$3")"
