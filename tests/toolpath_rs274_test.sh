#!/usr/bin/env bash
# LinuxCNC's interpreter reads every finishing program (each tool and pattern, on a small
# picture with a pit, a narrow groove, a spike, the seam and the edges cut), with an A axis
# that does not wrap; rings and spiral run in inverse time, the spiral turns A past 360.
# The whole job with roughing too: one program, split in two, a change by hand. Bad finishing
# and roughing settings are refused with exit 1 and a message naming the setting, and nothing
# is written.
# Usage: toolpath_rs274_test.sh VANTOREL_CLI
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cli=$1
command -v rs274 >/dev/null || { echo "rs274 (linuxcnc-uspace) is not installed"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

/usr/bin/python3 - "$here" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
from gray_bmp import write_gray_bmp
w, h = 40, 30
def level(c, r):
    if 5 <= c <= 12 and 4 <= r <= 10: return 255           # a pit with steep walls
    if c == 20 and 2 <= r <= 26: return 200                 # a groove one pixel wide
    if 25 <= c <= 32 and 15 <= r <= 25: return 0 if (c, r) == (28, 20) else 180  # a spike
    if r in (0, h - 1): return 120                          # across the seam
    if c in (0, w - 1): return 150                          # the edges
    return 0
write_gray_bmp('hostile.bmp', w, h, level)
PY

printf 'T1 P1 D3.000 Z+0.000\nT2 P2 D1.000 Z+0.000\nT3 P3 D0.500 Z+0.000\nT7 P7 D2.000 Z+0.000\n' > tool.tbl
printf '[RS274NGC]\nPARAMETER_FILE = params.var\n[TRAJ]\nCOORDINATES = XYZA\n[AXIS_A]\nTYPE = ANGULAR\n' > machine.ini
job=(--length 8 --work-surface 5 --depth 1 --stepover 0.4)

n=0
for tool in ball:1 flat:0.8 vee:90:1.2 taper:0.4:20:1.5; do
  for pattern in rows rings spiral; do
    n=$((n + 1))
    name="p$n"
    "$cli" -q -o "$name.dxf" "${job[@]}" --tool "$tool" --pattern "$pattern" hostile.bmp >/dev/null
    : > params.var
    if ! HOME="$work" rs274 -g -t tool.tbl -v params.var -i machine.ini "$name.nc" canon.txt 2>errors.txt; then
      echo "rs274 refused the $tool $pattern program:"; cat errors.txt; exit 1
    fi
    if grep -qi error errors.txt canon.txt; then
      echo "rs274 reported an error for the $tool $pattern program:"; cat errors.txt; exit 1
    fi
    grep -q 'PROGRAM_END' canon.txt || { echo "$tool $pattern: the program never ended"; exit 1; }
    feeds=$(grep -c 'STRAIGHT_FEED' canon.txt)
    [ "$feeds" -gt 100 ] || { echo "$tool $pattern: only $feeds feed moves"; exit 1; }
    inverse=no
    grep -qF 'feed mode set to inverse time' canon.txt && inverse=yes
    if [ "$pattern" = rows ]; then expected=no; else expected=yes; fi
    [ "$inverse" = "$expected" ] || { echo "$tool $pattern: inverse time $inverse, expected $expected"; exit 1; }
    most=$(sed -n 's/.*STRAIGHT_FEED([^,]*, [^,]*, [^,]*, \([^,]*\),.*/\1/p' canon.txt | sort -g | tail -1)
    if [ "$pattern" = spiral ]; then
      /usr/bin/python3 -c "import sys; sys.exit(0 if float('$most') > 360 else 1)" ||
        { echo "$tool spiral: A never passed 360 ($most)"; exit 1; }
    fi
    echo "$tool $pattern: $feeds feed moves read without an error"
  done
done

# The whole job: roughing, the tool change, finishing; in one program, split in two, with a
# change by hand; each program read whole, its levels and tool changes where they belong.
read_job() {  # read_job PROGRAM WHAT CHANGES
  local program=$1 what=$2 changes=$3
  : > params.var
  if ! HOME="$work" rs274 -g -t tool.tbl -v params.var -i machine.ini "$program" canon.txt 2>errors.txt; then
    echo "rs274 refused the $what program:"; cat errors.txt; exit 1
  fi
  if grep -qi error errors.txt canon.txt; then
    echo "rs274 reported an error for the $what program:"; cat errors.txt; exit 1
  fi
  grep -q 'PROGRAM_END' canon.txt || { echo "$what: the program never ended"; exit 1; }
  local seen
  seen=$(grep -c 'CHANGE_TOOL(' canon.txt || true)
  [ "$seen" = "$changes" ] || { echo "$what: $seen tool changes, expected $changes"; exit 1; }
  echo "$what: read without an error"
}
deep=(--length 8 --work-surface 5 --depth 1 --tool ball:1 --stepover 0.4 --rough-tool ball:2
      --step-down 0.3 --stock-to-leave 0.1)
"$cli" -q -o whole.dxf "${deep[@]}" hostile.bmp >/dev/null
read_job whole.nc "whole job" 2
levels=$(grep -c '^(Level ' whole.nc)
[ "$levels" -ge 2 ] || { echo "whole job: $levels levels, expected at least 2"; exit 1; }
"$cli" -q -o split.dxf "${deep[@]}" --pattern rings --rough-tool-number 7 --tool-number 2 --split hostile.bmp >/dev/null
read_job split.rough.nc "split roughing (rings)" 1
read_job split.nc "split finishing (rings)" 1
grep -q '^T7 M6' split.rough.nc || { echo "split roughing: no change to tool 7"; exit 1; }
"$cli" -q -o manual.dxf "${deep[@]}" --pattern spiral --manual-change hostile.bmp >/dev/null
read_job manual.nc "job changed by hand (spiral)" 0
[ "$(grep -c '^M0' manual.nc)" = 2 ] || { echo "job changed by hand: expected two M0 pauses"; exit 1; }
# Rest finishing: the finishing tool, then each rest tool by its number, one-way passes with
# a stepover from the scallop; roughing first too.
"$cli" -q -o rest.dxf --length 8 --work-surface 5 --depth 1 --tool ball:1 --rest-tool ball:0.5 --rest-tool vee:60:1 \
  --direction climb --scallop 0.01 hostile.bmp >/dev/null
read_job rest.nc "rest finishing (climb, scallop)" 3
grep -q '^T3 M6' rest.nc || { echo "rest finishing: no change to tool 3"; exit 1; }
"$cli" -q -o restjob.dxf "${deep[@]}" --rest-tool flat:0.5 --direction conventional --pattern rings \
  hostile.bmp >/dev/null
read_job restjob.nc "roughing, finishing and rest finishing (rings)" 3

refuse() {  # refuse WORD-IN-MESSAGE CLI-ARGS...
  local word=$1
  shift
  set +e
  "$cli" -o refused.dxf "${job[@]}" "$@" hostile.bmp >/dev/null 2>message.txt
  local status=$?
  set -e
  [ "$status" = 1 ] || { echo "$*: exit $status, expected 1"; cat message.txt; exit 1; }
  grep -qF -- "$word" message.txt || { echo "$*: the message does not name $word:"; cat message.txt; exit 1; }
  [ ! -e refused.nc ] && [ ! -e refused.rough.nc ] || { echo "$*: a file was written"; exit 1; }
}
refuse --tool --tool ball:0
refuse --tool --tool vee:180:3
refuse --tool --tool taper:3:20:1
refuse --tool --tool drill:3
refuse --stepover --tool ball:1 --stepover 1.5
refuse --stepover --tool ball:1 --stepover 0
refuse --tolerance --tool ball:1 --tolerance -0.01
refuse --pattern --tool ball:1 --pattern zigzag
refuse --pattern --tool ball:1 --pattern spiral --wrap-angle 270
refuse --feed-mode --tool ball:1 --feed-mode fast
refuse --border --tool ball:1 --border none
refuse --rapid-rate --tool ball:1 --rapid-rate 0
refuse --tool --pattern rings
refuse "rotary axis" --tool ball:1 --depth 6
refuse --step-down "${deep[@]}" --step-down 0
refuse --step-down "${deep[@]}" --step-down -1
refuse --stock-to-leave "${deep[@]}" --stock-to-leave -0.1
refuse --stock-to-leave "${deep[@]}" --stock-to-leave 1
refuse --rough-tool --tool ball:1 --step-down 0.5
refuse --rough-tool "${deep[@]}" --rough-tool cone:3
refuse "fits nowhere" "${deep[@]}" --stock-to-leave 0.9
refuse --rough-stepover "${deep[@]}" --rough-stepover 3
refuse --step-down "${deep[@]}" --rough-flute 0.2
refuse --step-down "${deep[@]}" --rough-tool vee:90:1 --step-down 0.6
refuse --tool-number "${deep[@]}" --rough-tool-number 2
refuse --rough-tool-number "${deep[@]}" --rough-tool-number 1.5
refuse --tool --rough-tool ball:2 --split
refuse --machine --tool ball:1 --machine haas
refuse --rotary-about --tool ball:1 --rotary-about z
refuse --rotary-about --tool ball:1 --machine grbl-y --rotary-about y
refuse --units --tool ball:1 --units cm
refuse "--units inch" --tool ball:1 --units inch
refuse --y-per-turn --tool ball:1 --machine grbl-y --y-per-turn 0
refuse --y-per-turn --tool ball:1 --y-per-turn 31.4
refuse --direction --tool ball:1 --direction down
refuse --scallop --tool ball:1 --scallop 0.01 --stepover 0.1
refuse --rest-tool --tool ball:1 --rest-tool ball:-1
refuse --link-gap --tool ball:1 --link-gap 0
echo "bad settings refused"
