#!/usr/bin/env bash
# encoding_compare_test: our decoders (decode/encoding.h, through encoding_dump) against
# encoding_rs, the Encoding Standard's implementation in Firefox, on the cases of
# encoding_cases.py. Any difference fails; so does a missing cargo or encoding_rs, which
# scripts/install-deps.sh installs from Debian (cargo, librust-encoding-rs-dev).
#   run.sh ENCODING_DUMP CARGO WORK_DIR
# ENCODING_COMPARE_SEED chooses another seed for the random texts.
set -euo pipefail
dump=$1
cargo=$2
work=$3
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
seed=${ENCODING_COMPARE_SEED:-20240611}
registry=/usr/share/cargo/registry

if [ ! -x "$cargo" ]; then
  echo "cargo not found ($cargo): run scripts/install-deps.sh (Debian's cargo builds the reference offline)" >&2
  exit 1
fi
if ! compgen -G "$registry/encoding_rs-*" >/dev/null; then
  echo "encoding_rs not found in $registry: run scripts/install-deps.sh (librust-encoding-rs-dev)" >&2
  exit 1
fi

# Build the reference offline from Debian's crates, with the rustc that came with this cargo.
mkdir -p "$work/crate" "$work/cargo-home"
cp "$here/Cargo.toml" "$work/crate/"
rm -rf "$work/crate/src" && cp -r "$here/src" "$work/crate/"
cat >"$work/cargo-home/config.toml" <<CONFIG
[source.crates-io]
replace-with = "debian"
[source.debian]
directory = "$registry"
[net]
offline = true
CONFIG
rustc=$(dirname "$cargo")/rustc
[ -x "$rustc" ] || rustc=rustc
(cd "$work/crate" && CARGO_HOME="$work/cargo-home" RUSTC="$rustc" "$cargo" build --offline --release --quiet \
  --target-dir "$work/target")

python3 "$here/encoding_cases.py" generate "$root/tools/encodings.json" "$seed" "$work/cases.bin" "$work/summary.json"
"$work/target/release/encoding_reference" "$work/cases.bin" "$work/theirs.bin"
"$dump" "$work/cases.bin" "$work/ours.bin"
python3 "$here/encoding_cases.py" compare "$work/cases.bin" "$work/summary.json" "$work/ours.bin" "$work/theirs.bin"
# Some 250 MB: kept only when they differ (set -e stops before this), to look into.
rm -f "$work/cases.bin" "$work/ours.bin" "$work/theirs.bin"
