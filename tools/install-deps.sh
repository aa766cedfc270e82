#!/usr/bin/env bash
# Installs the Debian packages that make targets need, each only when dpkg
# does not report it installed.
#
#   tools/install-deps.sh run     the console and the test program (window, sound)
#   tools/install-deps.sh test    the tests (libsdl2-dev: the window's tests, the window's picture
#                                 and a display that goes away, on an X server of their own, xvfb;
#                                 python3: the check of the unity build's groups)
#   tools/install-deps.sh bench   the benchmarks
#   tools/install-deps.sh measure the measurement scripts (tools/measure-busy-show.sh,
#                                 measure-display-hold.sh,
#                                 measure-beside-peer.sh, stress-dmx-timing.sh)
#   tools/install-deps.sh peer    the peer console that tools/measure-beside-peer.sh runs
#                                 beside this one (apt brings its Qt libraries with it)
#
# As root it runs apt-get itself, otherwise through "sudo -n" (it never asks
# for a password). While another program holds the package database it waits
# (BRAVINOX_APT_LOCK_WAIT seconds, default 600). When it cannot install, it
# prints the command to run and stops.
#
# Packages are installed without the ones they only recommend (jackd2 alone
# would bring a desktop control program); what the builds and tests use is
# named here. The targets' lists must not pull packages that conflict with
# each other's: MIDI needs the JACK development package, and naming that of
# the JACK server the tests start (libjack-jackd2-dev, beside jackd2) keeps
# apt from choosing the older JACK's, which jackd2 would later remove
# together with librtmidi-dev. After an install the script checks that no
# package of any target that was installed before has gone.
set -u -o pipefail

lock_wait=${BRAVINOX_APT_LOCK_WAIT:-600}

# The packages of one target.
packages_of() {
  case "$1" in
    run) echo "g++ cmake make pkg-config libsdl2-dev librtmidi-dev libjack-jackd2-dev" ;;
    test) echo "g++ cmake make pkg-config libsdl2-dev lld libgtest-dev libstorm-dev librtmidi-dev libjack-jackd2-dev jackd2 xvfb python3" ;;
    bench) echo "g++ cmake make libbenchmark-dev" ;;
    measure) echo "xvfb xdotool python3 jackd2" ;;
    peer) echo "qlcplus" ;;
    *) return 1 ;;
  esac
}
all_targets="run test bench measure peer"

usage() { echo "usage: $0 run|test|bench|measure|peer ..." >&2; exit 2; }
pkgs=""
for target in "$@"; do
  pkgs="$pkgs $(packages_of "$target")" || usage
done
[ -n "${pkgs// /}" ] || usage

say() { echo "install-deps: $*"; }

# Installed means dpkg's status "ii": unpacked, configured and wanted.
installed() {
  case "$(dpkg-query -W -f='${db:Status-Abbrev}' "$1" 2>/dev/null)" in
    ii*) return 0 ;;
    *) return 1 ;;
  esac
}

# Those of the packages named in the arguments that dpkg does not report installed.
missing_packages() {
  local missing="" p
  for p in "$@"; do
    case " $missing " in *" $p "*) continue ;; esac
    installed "$p" || missing="$missing $p"
  done
  echo "${missing# }"
}

# Those of the packages named in the arguments that dpkg reports installed.
installed_packages() {
  local found="" p
  for p in "$@"; do
    case " $found " in *" $p "*) continue ;; esac
    installed "$p" && found="$found $p"
  done
  echo "${found# }"
}

if ! command -v dpkg-query >/dev/null 2>&1; then
  say "this is not a Debian system; make sure these are installed:$pkgs"
  exit 0
fi
# shellcheck disable=SC2086
missing=$(missing_packages $pkgs)
[ -z "$missing" ] && exit 0

# Every target's packages that are there now: none of them may go.
every_pkg=""
for target in $all_targets; do every_pkg="$every_pkg $(packages_of "$target")"; done
# shellcheck disable=SC2086
kept_before=$(installed_packages $every_pkg)

command_line="apt-get update && apt-get install -y --no-install-recommends $missing"
cannot() {
  say "missing Debian packages: $missing"
  say "cannot install them here: $1"
  echo "Run this as root, then run make again:"
  echo "    $command_line"
  exit 1
}

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif ! command -v sudo >/dev/null 2>&1; then
  cannot "not root, and sudo is not installed"
elif ! sudo -n true 2>/dev/null; then
  cannot "not root, and sudo wants a password"
else
  as_root=(sudo -n)
fi

# apt-get with the arguments, again while the package database is locked.
apt() {
  local log waited=0 status
  log=$(mktemp)
  while :; do
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
      apt-get -o DPkg::Lock::Timeout="$lock_wait" "$@" 2>&1 | tee "$log"
    status=$?
    if [ "$status" -ne 0 ] && grep -q -E 'Could not get lock|Unable to lock|Unable to acquire the dpkg frontend lock' "$log" &&
       [ "$waited" -lt "$lock_wait" ]; then
      [ "$waited" -eq 0 ] && say "another program is using the package database; waiting for it"
      sleep 5
      waited=$((waited + 5))
      continue
    fi
    rm -f "$log"
    return "$status"
  done
}

say "installing: $missing"
apt update -q || cannot "apt-get update failed"
# shellcheck disable=SC2086
apt install -y -q --no-install-recommends $missing || cannot "apt-get install failed"
# shellcheck disable=SC2086
removed=$(missing_packages $kept_before)
if [ -n "$removed" ]; then
  say "installing $missing made apt-get remove packages that make targets need: $removed"
  say "the targets' package lists conflict and must be mended; to put these back, as root:"
  echo "    apt-get install -y --no-install-recommends $removed"
  exit 1
fi
# shellcheck disable=SC2086
missing=$(missing_packages $pkgs)
[ -z "$missing" ] || cannot "dpkg does not report them installed after apt-get install"
