#!/bin/sh
# Builds two commits side by side and alternates their speed runs on one
# pinned core; prints each run and the medians.
#
#   bench/compare.sh OLD NEW [ROUNDS] [CORE]
#
# OLD and NEW are commits of this repository. OLD_CMAKE and NEW_CMAKE hold
# each side's configure arguments (for example NEW_CMAKE=-DVORN_PGO=OFF);
# -DVORN_PGO=manual trains a commit whose build cannot train itself
# (generate, run the bench, use). The builds land in
# ${COMPARE_DIR:-/tmp/vorn-compare} and are reused when present. With
# GBENCH=1 each run also gives vorn-bench's depth-12 and evaluation cases.
set -e
old=$1 new=$2 rounds=${3:-3} core=${4:-14}
root=$(git rev-parse --show-toplevel)
dir=${COMPARE_DIR:-/tmp/vorn-compare}
mkdir -p "$dir"
kiwi="r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"

build() { # commit cmake-arguments
  sha=$(git -C "$root" rev-parse --short "$1")
  out="$dir/$sha-$(echo "$2" | cksum | cut -c1-8)"
  if [ ! -x "$out/build/vorn" ]; then
    rm -rf "$out" && mkdir -p "$out"
    git -C "$root" archive "$1" | tar -x -C "$out"
    case "$2" in
    *-DVORN_PGO=manual*)
      args=$(echo "$2" | sed 's/-DVORN_PGO=manual//')
      # shellcheck disable=SC2086
      cmake -S "$out" -B "$out/build" -DVORN_TESTS=OFF -DVORN_PGO=generate $args >/dev/null
      cmake --build "$out/build" -j4 --target vorn >/dev/null
      "$out/build/vorn" bench >/dev/null 2>&1
      # shellcheck disable=SC2086
      cmake -S "$out" -B "$out/build" -DVORN_PGO=use $args >/dev/null ;;
    *)
      # shellcheck disable=SC2086
      cmake -S "$out" -B "$out/build" -DVORN_TESTS=OFF $2 >/dev/null ;;
    esac
    cmake --build "$out/build" -j4 >/dev/null
  fi
  echo "$out/build"
}

a=$(build "$old" "${OLD_CMAKE:-}")
b=$(build "$new" "${NEW_CMAKE:-}")
results=$(mktemp)
run() { # label build
  nps=$(taskset -c "$core" "$2/vorn" bench 2>&1 | awk '/^[0-9]+ nodes [0-9]+ nps$/ {print $3}')
  bulk=$(taskset -c "$core" "$2/vorn-tool" perft --bulk 6 2>&1 | awk '/^nps/ {print $2}')
  full=$(taskset -c "$core" "$2/vorn-tool" perft 4 "$kiwi" 2>&1 | awk '/^nps/ {print $2}')
  echo "$1 bench_nps $nps bulk_perft_nps $bulk perft_nps $full" | tee -a "$results"
  if [ "${GBENCH:-0}" = 1 ] && [ -x "$2/vorn-bench" ]; then
    taskset -c "$core" "$2/vorn-bench" --benchmark_filter='BM_StartPositionDepth12|BM_Eval' 2>/dev/null |
      grep '^BM_' | sed "s/^/$1 /"
  fi
}
i=0
while [ $i -lt "$rounds" ]; do
  run old "$a"
  run new "$b"
  i=$((i + 1))
done
for field in 3 5 7; do
  for label in old new; do
    grep "^$label " "$results" | awk -v f=$field '{print $f, $(f-1)}' | sort -n |
      awk -v l=$label '{v[NR]=$1; n=$2} END {printf "%s median %s: %d\n", l, n, v[int((NR+1)/2)]}'
  done
done
rm -f "$results"
