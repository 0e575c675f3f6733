#!/usr/bin/env bash
# Speed comparison of builds, in one sitting on one pinned core.
#
#   bench/compare.sh OLD NEW...
#
# Each argument is a commit of this repository or a build directory that holds
# a built vorn and vorn-tool. A commit is exported and built twice in a
# scratch directory outside the repository, untrained (-DVORN_PGO=OFF) and
# trained (the build's own profile-guided flow, or for commits from before
# it, the by-hand generate and use steps trained on the same short bench).
# Then every measurement runs RUNS times, the builds taking turns:
#   bench nps   "vorn bench" nodes per second (its node total is checked)
#   depth 12    seconds to "go depth 12" from the start position
#   bulk perft  leaves per second of "vorn-tool perft --bulk 6"
#   perft       leaves per second of "vorn-tool perft 6", make and unmake at every leaf
#   evals/s     BM_EvalReplay of vorn-bench (evaluations with their moves made),
#               when Google Benchmark built it
# and one table gives the medians and their ratio to the first build, another
# the best runs (a shared machine only ever slows a run down).
#
# Environment: CORE (the core to pin, default 2), RUNS (default 3), JOBS
# (build jobs, default 4), KEEP=1 keeps the scratch directory.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
core=${CORE:-2}
runs=${RUNS:-3}
jobs=${JOBS:-4}
signature=$(sed -n 's/.*Bench signature: \([0-9]*\) nodes.*/\1/p' "$repo/README.md")
# The training run of the by-hand flow: the automatic flow's.
training_depth=7

[ $# -ge 1 ] || { echo "usage: bench/compare.sh OLD NEW... (commits or build directories)" >&2; exit 2; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vorn-compare.XXXXXX")
if [ "${KEEP:-0}" = 1 ]; then
  echo "scratch directory: $scratch"
else
  trap 'rm -rf "$scratch"' EXIT
fi

names=()
dirs=()

add_build() {
  names+=("$1")
  dirs+=("$2")
}

build_commit() {
  local commit=$1 label=$2
  local src="$scratch/src-$label"
  mkdir -p "$src"
  git -C "$repo" archive "$commit" | tar -x -C "$src"
  # Before the automatic flow, untrained was the default and OFF no value.
  local automatic=0 untrained=()
  if grep -qs VORN_PGO_TRAINING "$src/CMakeLists.txt" "$src"/cmake/*.cmake; then
    automatic=1
    untrained=(-DVORN_PGO=OFF)
  fi
  echo "building $label: untrained" >&2
  cmake -S "$src" -B "$scratch/$label-plain" -DVORN_TESTS=OFF "${untrained[@]}" >/dev/null
  cmake --build "$scratch/$label-plain" -j "$jobs" >/dev/null
  add_build "$label" "$scratch/$label-plain"

  local trained="$scratch/$label-trained"
  if [ "$automatic" = 1 ]; then
    echo "building $label: trained" >&2
    cmake -S "$src" -B "$trained" -DVORN_TESTS=OFF -DVORN_PGO=ON >/dev/null
    cmake --build "$trained" -j "$jobs" >/dev/null
  elif grep -qs "VORN_PGO STREQUAL \"generate\"" "$src/CMakeLists.txt"; then
    echo "building $label: trained by hand" >&2
    cmake -S "$src" -B "$trained" -DVORN_TESTS=OFF -DVORN_PGO=generate >/dev/null
    cmake --build "$trained" -j "$jobs" >/dev/null
    (cd "$trained" && ./vorn-tool bench "$training_depth" >/dev/null)
    cmake -S "$src" -B "$trained" -DVORN_PGO=use >/dev/null
    cmake --build "$trained" -j "$jobs" >/dev/null 2>&1
  else
    echo "$label: no profile-guided build to compare" >&2
    return
  fi
  add_build "$label+pgo" "$trained"
}

for arg in "$@"; do
  if [ -d "$arg" ]; then
    [ -x "$arg/vorn" ] && [ -x "$arg/vorn-tool" ] || { echo "$arg: no vorn and vorn-tool in it" >&2; exit 2; }
    add_build "$(basename "$arg")" "$(cd "$arg" && pwd)"
  else
    commit=$(git -C "$repo" rev-parse --verify --quiet "$arg^{commit}") || { echo "$arg: no such commit or directory" >&2; exit 2; }
    build_commit "$commit" "$(git -C "$repo" rev-parse --short "$commit")"
  fi
done

pin() { taskset -c "$core" "$@"; }

# Each measurement prints one number, or n/a.
measure_bench() {
  local out nodes
  out=$(cd "$scratch" && pin "$1/vorn" bench)
  nodes=$(sed -n 's/^Nodes searched  : //p' <<<"$out")
  if [ -n "$signature" ] && [ "$nodes" != "$signature" ]; then
    echo "$1/vorn bench: $nodes nodes, the README says $signature" >&2
    exit 1
  fi
  sed -n 's/^Nodes\/second    : //p' <<<"$out"
}

measure_depth12() {
  local line start
  coproc engine { cd "$scratch" && exec taskset -c "$core" "$1/vorn"; }
  printf 'uci\nsetoption name OwnBook value false\nisready\nposition startpos\n' >&"${engine[1]}"
  while read -r line <&"${engine[0]}"; do [ "${line%$'\r'}" = readyok ] && break; done
  start=$EPOCHREALTIME
  printf 'go depth 12\n' >&"${engine[1]}"
  while read -r line <&"${engine[0]}"; do [[ $line == bestmove* ]] && break; done
  awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f\n", b - a }'
  printf 'quit\n' >&"${engine[1]}"
  wait "$engine_PID" 2>/dev/null || true
}

measure_perft() {
  pin "$1/vorn-tool" perft "${@:2}" | sed -n 's/^nps //p'
}

measure_eval() {
  if [ ! -x "$1/vorn-bench" ]; then
    echo n/a
    return
  fi
  pin "$1/vorn-bench" --benchmark_filter='^BM_EvalReplay$' --benchmark_format=csv 2>/dev/null |
    awk -F, '$1 == "\"BM_EvalReplay\"" { printf "%.0f\n", $7 }'
}

columns=("bench nps" "depth 12 s" "bulk perft/s" "perft/s" "evals/s")
declare -A results
for ((run = 1; run <= runs; run++)); do
  echo "run $run of $runs on core $core" >&2
  for i in "${!dirs[@]}"; do results[$i,0]+="$(measure_bench "${dirs[$i]}") "; done
  for i in "${!dirs[@]}"; do results[$i,1]+="$(measure_depth12 "${dirs[$i]}") "; done
  for i in "${!dirs[@]}"; do results[$i,2]+="$(measure_perft "${dirs[$i]}" --bulk 6) "; done
  for i in "${!dirs[@]}"; do results[$i,3]+="$(measure_perft "${dirs[$i]}" 6) "; done
  for i in "${!dirs[@]}"; do results[$i,4]+="$(measure_eval "${dirs[$i]}") "; done
done

# median|best, lower_is_better: one number of a list of runs.
pick() {
  tr ' ' '\n' <<<"$1" | awk '$1 ~ /^[0-9.]+$/' | sort -g | awk -v how="$2" -v low="$3" '
    { v[NR] = $1 }
    END {
      if (NR == 0) { print "n/a"; exit }
      if (how == "median") print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
      else print low ? v[1] : v[NR]
    }'
}

table() {
  local how=$1 i c value base
  printf '\n%s of %d runs, core %d; ratio: speed against %s\n' "$how" "$runs" "$core" "${names[0]}"
  printf '| %-16s |' build
  for c in "${columns[@]}"; do printf ' %-22s |' "$c"; done
  printf '\n|%s|' "$(printf -- '-%.0s' {1..18})"
  for c in "${columns[@]}"; do printf '%s|' "$(printf -- '-%.0s' {1..24})"; done
  printf '\n'
  for i in "${!dirs[@]}"; do
    printf '| %-16s |' "${names[$i]}"
    for c in "${!columns[@]}"; do
      local low=0
      [ "$c" = 1 ] && low=1
      value=$(pick "${results[$i,$c]}" "$how" "$low")
      base=$(pick "${results[0,$c]}" "$how" "$low")
      if [ "$value" = n/a ] || [ "$base" = n/a ]; then
        printf ' %-22s |' "$value"
      else
        printf ' %-22s |' "$(awk -v v="$value" -v b="$base" -v low="$low" \
          'BEGIN { r = low ? b / v : v / b; printf(v >= 100 ? "%.0f (%.3fx)" : "%.3f (%.3fx)", v, r) }')"
      fi
    done
    printf '\n'
  done
}

table median
table best
