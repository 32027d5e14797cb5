#!/usr/bin/env bash
# The sample's three jobs, as every pass whole and every link by the clearance plane (the
# programs of earlier versions, --whole-passes) and cut only where there is material (the
# default), each program proven by the simulator: its estimated machining time, the deepest
# gouge, the most material left, rapids through the stock, and the wall time of writing it.
# A benchmark, not a test: the ratios are of programs written and simulated in this run.
# Usage: bench/stock_aware_bench.sh [VANTOREL_CLI]   (default build/release/cli/vantorel-cli)
set -euo pipefail
cd "$(dirname "$0")/.."
cli=$(realpath "${1:-build/release/cli/vantorel-cli}")
sample=$(realpath samples/rosette.bmp)
work=$(mktemp -d "${TMPDIR:-/tmp}/vantorel-stock-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
wrap=(--length 125 --work-surface 10 --depth 1.5)

# run NAME ARGS...: writes NAME.nc (timed), simulates it into NAME.json.
run() {
  local name=$1
  shift
  local start end
  start=$(date +%s.%N)
  "$cli" -q -o "$name.dxf" "${wrap[@]}" "$@" "$sample" >/dev/null 2>&1
  end=$(date +%s.%N)
  echo "$end - $start" | bc > "$name.wall"
  # The same program again, simulated with each tool at its change.
  "$cli" -q -o "$name-sim.dxf" --simulate --report "$name.json" "${wrap[@]}" "$@" "$sample" \
    >/dev/null 2>"$name.err" || { echo "$name: the simulator refused it"; cat "$name.err"; exit 1; }
  cmp -s "$name.nc" "$name-sim.nc" || { echo "$name: written twice, not the same"; exit 1; }
}

run whole3 --tool ball:3 --whole-passes
run aware3 --tool ball:3
run wholeRough --rough-tool ball:3 --step-down 0.5 --tool ball:1 --whole-passes
run awareRough --rough-tool ball:3 --step-down 0.5 --tool ball:1
run whole1 --tool ball:1 --whole-passes
run awareRest --tool ball:3 --rest-tool ball:1

/usr/bin/python3 - <<'PY'
import json, re
def figures(name):
    program = open(name + ".nc", encoding="latin-1").read(20000)
    m = re.search(r"\( Estimated machining time: (?:(\d+) h )?([\d.]+) min", program)
    minutes = (int(m.group(1)) * 60 if m.group(1) else 0) + float(m.group(2))
    report = json.load(open(name + ".json"))
    return {"min": minutes, "gouge": report["gouge_max_mm"], "left": report["left_max_mm"],
            "rapids": report["rapids_through_stock"], "tol": report["tolerance_mm"],
            "wall": float(open(name + ".wall").read())}
def row(label, f):
    print(f"| {label} | {f['min']:.1f} | {f['gouge']:.4f} | {f['left']:.4f} | {f['rapids']} "
          f"| {f['wall']:.1f} |")
jobs = {n: figures(n) for n in
        ["whole3", "aware3", "wholeRough", "awareRough", "whole1", "awareRest"]}
print("| program | machining time (min) | deepest gouge (mm) | most left (mm) "
      "| rapids through stock | written in (s) |")
print("|---|---:|---:|---:|---:|---:|")
for label, name in [("ball:3, whole passes", "whole3"), ("ball:3, stock-aware", "aware3"),
                    ("rough ball:3 + ball:1, whole passes", "wholeRough"),
                    ("rough ball:3 + ball:1, stock-aware", "awareRough"),
                    ("ball:1, whole passes", "whole1"),
                    ("ball:3 + rest ball:1, stock-aware", "awareRest")]:
    row(label, jobs[name])
ok = True
def check(what, share, target, left, against, tol, gouge, rapids):
    global ok
    good = share <= target and left <= against + tol and gouge <= tol and rapids == 0
    ok = ok and good
    print(f"{what}: {share * 100:.1f} % of the time (target {target * 100:.0f} %), "
          f"left {left:.4f} against {against:.4f} + {tol}, gouge {gouge:.4f}, "
          f"rapids through stock {rapids}: {'met' if good else 'NOT MET'}")
j = jobs
check("finishing ball:3", j["aware3"]["min"] / j["whole3"]["min"], 0.45, j["aware3"]["left"],
      j["whole3"]["left"], j["aware3"]["tol"], j["aware3"]["gouge"], j["aware3"]["rapids"])
check("roughing + ball:1", j["awareRough"]["min"] / j["wholeRough"]["min"], 0.35,
      j["awareRough"]["left"], j["wholeRough"]["left"], j["awareRough"]["tol"],
      j["awareRough"]["gouge"], j["awareRough"]["rapids"])
check("ball:3 + rest ball:1", j["awareRest"]["min"] / (j["whole3"]["min"] + j["whole1"]["min"]),
      0.40, j["awareRest"]["left"], j["whole1"]["left"], j["awareRest"]["tol"],
      j["awareRest"]["gouge"], j["awareRest"]["rapids"])
PY
