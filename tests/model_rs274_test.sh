#!/usr/bin/env bash
# Models carved end to end: a bar with a boss across the seam and a slot, both with steep
# walls, written as a binary STL; every tool and pattern (and a roughing job) carved from it,
# each program proven by the simulator against the model (exit 0: no gouge beyond the
# tolerance, no rapid through the stock) and read by LinuxCNC's interpreter without an error.
# Usage: model_rs274_test.sh VANTOREL_CLI
set -euo pipefail
cli=$1
command -v rs274 >/dev/null || { echo "rs274 (linuxcnc-uspace) is not installed"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

/usr/bin/python3 - <<'PY'
import math, struct
# Radius on a grid over X (0 .. 12 mm) and the turn: a bar of radius 5, a boss of radius 5.8
# from -20 to 20 degrees (across the seam) over X 2 .. 10, a slot down to 3.5 from 100 to 130
# degrees over X 4 .. 8.
nx, na = 49, 144
def radius(i, j):
    x, a = 12.0 * i / (nx - 1), 360.0 * j / na
    if 2 <= x <= 10 and (a <= 20 or a >= 340): return 5.8
    if 4 <= x <= 8 and 100 <= a <= 130: return 3.5
    return 5.0
def point(i, j):
    r, t = radius(i, j % na), 2 * math.pi * (j % na) / na
    return (12.0 * i / (nx - 1), r * math.cos(t), r * math.sin(t))
tris = []
for i in range(nx - 1):
    for j in range(na):
        p0, p1, p2, p3 = point(i, j), point(i + 1, j), point(i + 1, j + 1), point(i, j + 1)
        tris += [(p0, p2, p1), (p0, p3, p2)]
for i, sign in ((0, -1), (nx - 1, 1)):
    centre = (12.0 * i / (nx - 1), 0.0, 0.0)
    for j in range(na):
        a, b = point(i, j), point(i, j + 1)
        tris.append((centre, b, a) if sign < 0 else (centre, a, b))
with open('bar.stl', 'wb') as f:
    f.write(b'bar'.ljust(80, b' ') + struct.pack('<I', len(tris)))
    for t in tris:
        f.write(struct.pack('<3f', 0, 0, 0))
        for p in t: f.write(struct.pack('<3f', *p))
        f.write(b'\0\0')
PY

printf 'T1 P1 D3.000 Z+0.000\nT2 P2 D1.000 Z+0.000\n' > tool.tbl
printf '[RS274NGC]\nPARAMETER_FILE = params.var\n[TRAJ]\nCOORDINATES = XYZA\n[AXIS_A]\nTYPE = ANGULAR\n' > machine.ini
job=(--model-center 0,0,0 --stock-extra 1 --clearance 8 --stepover 0.4 --tolerance 0.01
     --sim-resolution 0.05)

read_program() {  # read_program PROGRAM WHAT
  : > params.var
  if ! HOME="$work" rs274 -g -t tool.tbl -v params.var -i machine.ini "$1" canon.txt 2>errors.txt; then
    echo "rs274 refused the $2 program:"; cat errors.txt; exit 1
  fi
  if grep -qi error errors.txt canon.txt; then
    echo "rs274 reported an error for the $2 program:"; cat errors.txt; exit 1
  fi
  grep -q 'PROGRAM_END' canon.txt || { echo "$2: the program never ended"; exit 1; }
}

n=0
for tool in ball:1 flat:0.8 vee:90:1.2 taper:0.4:20:1.5; do
  for pattern in rows rings spiral; do
    n=$((n + 1))
    if ! "$cli" -q -o "m$n.dxf" "${job[@]}" --tool "$tool" --pattern "$pattern" --simulate \
        bar.stl >/dev/null 2>report.txt; then
      echo "the $tool $pattern program was not proven:"; cat report.txt; exit 1
    fi
    grep -q "rapids through the stock: 0" report.txt ||
      { echo "$tool $pattern: a rapid through the stock"; cat report.txt; exit 1; }
    read_program "m$n.nc" "$tool $pattern"
    feeds=$(grep -c 'STRAIGHT_FEED' canon.txt)
    [ "$feeds" -gt 100 ] || { echo "$tool $pattern: only $feeds feed moves"; exit 1; }
    echo "$tool $pattern: proven, $feeds feed moves read without an error"
  done
done

# Roughing, the tool change and finishing in one program, simulated with each tool.
"$cli" -q -o job.dxf "${job[@]}" --tool ball:1 --rough-tool ball:3 --step-down 1 --simulate \
  bar.stl >/dev/null 2>report.txt || { echo "the whole job was not proven:"; cat report.txt; exit 1; }
read_program job.nc "whole job"
grep -q 'CHANGE_TOOL(2)' canon.txt || { echo "whole job: no change to the finishing tool"; exit 1; }
echo "whole job: proven and read"
