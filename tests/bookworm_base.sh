#!/usr/bin/env bash
# Makes, once, a fresh Debian 12 system (debootstrap minbase, with man-db) in CACHE_DIR/bookworm-base
# from the mirror apt uses here, and prints its path. The package tests copy it for each run, so
# only the first run needs the network and time. Needs root.
# Usage: bookworm_base.sh CACHE_DIR
set -euo pipefail
cache=$1
base=$cache/bookworm-base
if [ ! -f "$base/.complete" ]; then
    mirror=$(sed -n 's/^URIs: *\([^ ]*\).*/\1/p' /etc/apt/sources.list.d/*.sources 2>/dev/null | grep -m1 -v security || true)
    [ -n "$mirror" ] || mirror=$(awk '$1 == "deb" && $3 == "bookworm" { print $2; exit }' /etc/apt/sources.list)
    rm -rf --one-file-system "$base"
    mkdir -p "$cache"
    echo "debootstrap --variant=minbase bookworm from $mirror into $base" >&2
    log=$cache/bookworm-base.log
    if ! { debootstrap --variant=minbase bookworm "$base" "$mirror" &&
        cp /etc/resolv.conf "$base/etc/resolv.conf" &&
        chroot "$base" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive \
            sh -c 'apt-get update && apt-get install -y --no-install-recommends man-db'; } >"$log" 2>&1; then
        tail -20 "$log" >&2
        exit 1
    fi
    touch "$base/.complete"
fi
echo "$base"
