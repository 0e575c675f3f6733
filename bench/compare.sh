#!/bin/sh
# Builds two commits side by side and alternates their speed runs on one
# pinned core; prints each run and the medians.
#
#   bench/compare.sh OLD NEW [ROUNDS] [CORE] [-- CMAKE_ARGS...]
#
# OLD and NEW are commits of this repository; the builds land in
# ${COMPARE_DIR:-/tmp/vorn-compare}/<commit> and are reused when present.
set -e
old=$1 new=$2 rounds=${3:-3} core=${4:-14}
shift 2; [ $# -gt 0 ] && shift; [ $# -gt 0 ] && shift
[ "$1" = "--" ] && shift
root=$(git rev-parse --show-toplevel)
dir=${COMPARE_DIR:-/tmp/vorn-compare}
mkdir -p "$dir"
kiwi="r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"

build() {
  sha=$(git -C "$root" rev-parse --short "$1")
  out="$dir/$sha-$(echo "$*" | cksum | cut -c1-8)"
  if [ ! -x "$out/build/vorn" ]; then
    rm -rf "$out" && mkdir -p "$out"
    git -C "$root" archive "$1" | tar -x -C "$out"
    shift
    cmake -S "$out" -B "$out/build" -DVORN_TESTS=OFF "$@" >/dev/null
    cmake --build "$out/build" -j4 >/dev/null
  fi
  echo "$out/build"
}

a=$(build "$old" "$@")
b=$(build "$new" "$@")
results=$(mktemp)
run() { # label build
  nps=$(taskset -c "$core" "$2/vorn" bench 2>&1 | awk '/^[0-9]+ nodes [0-9]+ nps$/ {print $3}')
  bulk=$(taskset -c "$core" "$2/vorn-tool" perft --bulk 6 2>&1 | awk '/^nps/ {print $2}')
  full=$(taskset -c "$core" "$2/vorn-tool" perft 4 "$kiwi" 2>&1 | awk '/^nps/ {print $2}')
  echo "$1 bench_nps $nps bulk_perft_nps $bulk perft_nps $full" | tee -a "$results"
}
i=0
while [ $i -lt "$rounds" ]; do
  run old "$a"
  run new "$b"
  i=$((i + 1))
done
for label in old new; do
  for field in 3 5 7; do
    grep "^$label " "$results" | awk -v f=$field '{print $f}' | sort -n |
      awk -v l=$label -v f=$field '{v[NR]=$1} END {printf "%s median field %d: %d\n", l, f, v[int((NR+1)/2)]}'
  done
done
rm -f "$results"
