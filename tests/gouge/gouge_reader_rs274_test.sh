#!/usr/bin/env bash
# The gouge check reads programs as LinuxCNC does: every move it walks (rapid or feed, X, Z
# and A at its end) is the one rs274 lists, on a whole job with roughing, tool changes,
# inverse time, A past 360 and re-zeroed (G10 L20 P0), on a rings program, and on a
# hand-written one in G91.
# Usage: gouge_reader_rs274_test.sh VANTOREL_CLI GOUGE_CHECK
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cli=$1
check=$2
command -v rs274 >/dev/null || { echo "rs274 (linuxcnc-uspace) is not installed"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

/usr/bin/python3 - "$here" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
from gray_bmp import write_gray_bmp
w, h = 16, 12
level = lambda c, r: (c * 37 + r * 91) % 256 if 3 <= c <= 12 else 0
write_gray_bmp('picture.bmp', w, h, level)
PY
printf 'T1 P1 D3.000 Z+0.000\nT2 P2 D2.000 Z+0.000\n' > tool.tbl
printf '[RS274NGC]\nPARAMETER_FILE = params.var\n[TRAJ]\nCOORDINATES = XYZA\n[AXIS_A]\nTYPE = ANGULAR\n' > machine.ini
job=(-q --length 6 --work-surface 6 --depth 1 --clearance 8)
"$cli" "${job[@]}" -o whole.nc --tool ball:2 --pattern spiral --stepover 0.5 \
  --rough-tool flat:3 --step-down 0.5 picture.bmp
"$cli" "${job[@]}" -o rings.nc --tool vee:60:3 --pattern rings --stepover 0.5 \
  --wrap-angle 90 --border free picture.bmp
cat > by-hand.nc <<'NC'
%
(by hand: incremental moves, line numbers, comments)
N10 G21 G90 G94
N20 G0 X-2 Z9 A0
N30 G91 G1 X1.5 Z-2.5 A30 F100 ; down and round
N40 X1 A-45
N50 G90 G0 Z9
N60 G91 G0 A720.25
N70 G10 L20 P0 A0 X1
N80 G90 G0 A90 X0
N90 M30
%
NC

compare() {  # compare PROGRAM
  : > params.var
  HOME="$work" rs274 -g -t tool.tbl -v params.var -i machine.ini "$1" canon.txt 2>errors.txt ||
    { echo "rs274 refused $1:"; cat errors.txt; exit 1; }
  "$check" --moves --tool ball:2 --tool-number 1 flat:3 --tool-number 2 ball:2 "$1" > moves.txt
  /usr/bin/python3 - "$1" <<'PY'
import re, sys
# rs274 lists positions from the active origin, and each move of that origin (G10 L20 P0):
# the machine's position is the sum.
canon, origin, g92 = [], [0.0] * 6, [0.0] * 6
for line in open('canon.txt'):
    m = re.search(r'(STRAIGHT_TRAVERSE|STRAIGHT_FEED|SET_G5X_OFFSET|SET_G92_OFFSET)\(([^)]*)\)', line)
    if not m:
        continue
    v = [float(x) for x in m.group(2).split(',')]
    if m.group(1) == 'SET_G5X_OFFSET':
        origin = v[1:7]
    elif m.group(1) == 'SET_G92_OFFSET':
        g92 = v[0:6]
    else:
        at = [p + o + g for p, o, g in zip(v, origin, g92)]
        canon.append((m.group(1) == 'STRAIGHT_TRAVERSE', at[0], at[2], at[3]))
ours = [(w[1] == 'rapid', float(w[2]), float(w[3]), float(w[4]))
        for w in (line.split() for line in open('moves.txt'))]
name = sys.argv[1]
if not ours or len(ours) > len(canon):
    sys.exit(f'{name}: {len(ours)} moves read, rs274 lists {len(canon)}')
# rs274 starts from 0, 0, 0; the check leaves out the moves made before X, Z and A were set.
for k, (a, b) in enumerate(zip(canon[len(canon) - len(ours):], ours)):
    if a[0] != b[0] or any(abs(p - q) > 6e-5 for p, q in zip(a[1:], b[1:])):
        sys.exit(f'{name}: move {k}: rs274 {a}, the check {b}')
print(f'{name}: {len(ours)} moves as rs274 lists them ({len(canon) - len(ours)} before X, Z and A were set)')
PY
}
compare whole.nc
compare rings.nc
compare by-hand.nc
grep -q ' T1$' moves.txt && { echo "by-hand.nc changed tools"; exit 1; }
"$check" --moves --tool ball:2 --tool-number 1 flat:3 --tool-number 2 ball:2 whole.nc |
  awk '{print $NF}' | uniq | tr '\n' ' ' | grep -qx 'T1 T2 ' ||
  { echo "whole.nc: the roughing tool then the finishing tool were not seen in turn"; exit 1; }
