#!/usr/bin/env bash
# Measures a fresh test build without the compiler cache: the CPU time (user +
# system, GNU time) of the whole build, and of every compile and link.
#
#   tools/measure-build.sh [JOBS] [BUILD_DIR]
#
# JOBS defaults to 3. BUILD_DIR (default: a new temporary folder, removed at
# the end) must not exist yet. The log of every command (user s, system s,
# peak memory KB, wall s, output) is kept as build-times.log in BUILD_DIR, or
# as build/build-times.log in the repository when BUILD_DIR is not given.
set -eu -o pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${1:-3}
keep=1
if [ $# -ge 2 ]; then
  dir=$2
  [ ! -e "$dir" ] || { echo "measure-build: $dir exists already" >&2; exit 2; }
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
else
  dir=$(mktemp -d -t bravinox-build.XXXXXX)
  keep=0
fi
log=$dir/build-times.log
: >"$log"

"$root/tools/install-deps.sh" test
[ -x /usr/bin/time ] || { echo "measure-build: needs GNU time (/usr/bin/time)" >&2; exit 1; }

# Each compile and link runs under GNU time through this launcher.
launcher=$dir/time-command
cat >"$launcher" <<LAUNCH
#!/usr/bin/env bash
out=unknown; prev=
for a in "\$@"; do [ "\$prev" = -o ] && out=\$a; prev=\$a; done
exec /usr/bin/time -a -o "$log" -f "%U %S %M %e \$out" "\$@"
LAUNCH
chmod +x "$launcher"

# The same configuration as make build-test.
env -u CMAKE_CXX_COMPILER_LAUNCHER -u CMAKE_C_COMPILER_LAUNCHER \
  cmake -S "$root" -B "$dir/build" -DCMAKE_BUILD_TYPE=Debug -DBRAVINOX_SANITIZE=ON \
  -DBRAVINOX_BENCH=OFF -DCMAKE_CXX_COMPILER_LAUNCHER="$launcher" \
  -DCMAKE_CXX_LINKER_LAUNCHER="$launcher" >/dev/null
/usr/bin/time -o "$dir/total.time" -f "%U %S %e" \
  env -u CMAKE_CXX_COMPILER_LAUNCHER -u CMAKE_C_COMPILER_LAUNCHER \
  cmake --build "$dir/build" -j "$jobs" >"$dir/build.out" 2>&1 \
  || { tail -30 "$dir/build.out"; exit 1; }

read -r tu ts te <"$dir/total.time"
awk -v tu="$tu" -v ts="$ts" -v te="$te" '
  NF >= 5 && $1 ~ /^[0-9.]+$/ {
    cpu = $1 + $2
    if ($5 ~ /\.o$|\.gch$/) { cu += $1; cs += $2; n++ } else { lu += $1; ls += $2; l++ }
  }
  END {
    printf "build: %.0f CPU-s (%.0f user + %.0f system), %.0f s wall\n", tu + ts, tu, ts, te
    printf "compiles: %d, %.0f CPU-s (%.0f user + %.0f system)\n", n, cu + cs, cu, cs
    printf "links and archives: %d, %.0f CPU-s (%.0f user + %.0f system)\n", l, lu + ls, lu, ls
  }' "$log"
echo "costliest commands (CPU-s, peak MB, output):"
awk 'NF >= 5 && $1 ~ /^[0-9.]+$/ { printf "%8.1f %6.0f  %s\n", $1 + $2, $3 / 1024, $5 }' "$log" \
  | sort -rn | head -25 | sed "s|$dir/build/||"
if [ "$keep" = 0 ]; then
  mkdir -p "$root/build"
  cp "$log" "$root/build/build-times.log"
  echo "log: build/build-times.log"
  rm -rf "$dir"
fi
