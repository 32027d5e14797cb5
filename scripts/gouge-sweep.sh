#!/usr/bin/env bash
# The larger gouge sweep: seeded random jobs through vantorel-cli, each program held to the
# independent gouge check (tests/gouge/), and the simulator's verdict held to the check's on
# those programs and on broken copies of them.
#
#   bash scripts/gouge-sweep.sh SEED COUNT [gouge-sweep options, e.g. --first 40 --max-side 20]
#
# Works in build/release/gouge-sweep-SEED; a failing case keeps its folder there and the
# summary prints the commands that reproduce it.
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: $0 SEED COUNT [gouge-sweep options]" >&2; exit 64; }
seed=$1
count=$2
shift 2
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-packages.sh"
cd "$root"
[ -d build/release ] || cmake --preset release
cmake --build build/release --target vantorel-cli gouge-check gouge-sweep
exec build/release/tests/gouge-sweep --cli build/release/cli/vantorel-cli \
  --check "$root/build/release/tests/gouge-check" --seed "$seed" --cases "$count" \
  --work "build/release/gouge-sweep-$seed" "$@"
