# The set-up that the measurement scripts share; sourced with root set (the
# checkout), before or after their options are read.
# measure_build_option ARGS... takes --no-build or --run-dir DIR from the front
# of a script's arguments: build (1: make build-run first, the default) and
# run_dir (default build/run) set, taken the words it used; false for any
# other word.
# measure_setup NAME installs what measuring needs, then measure_prepare NAME.
# measure_prepare NAME builds (the build's output shown), makes a work folder
# (removed at exit, after the processes a measuring script noted in
# "$children" and those in pids are stopped, each list the last started first;
# a signal ends the script so) and lays out
# the demo program directory in "$program"; binary names the console built.
# run_measurer SCRIPT ARGS... runs a measuring script of python3 to its end.
# console_ready FILE [window] waits for the console's main screen.
# console_terminal FILE starts a terminal logged to FILE (noted in pids) and
# sets terminal to its name: a console in a window writes its output there.
# say TEXT tells the user, on standard error (a script may say it its own way).

build=${build:-1}
declare -F say >/dev/null || say() { echo "measure: $*" >&2; }

measure_build_option() {
  case "$1" in
    --no-build) build=0; taken=1 ;;
    --run-dir)
      [ $# -ge 2 ] || return 1
      run_dir=$(cd "$2" && pwd) || exit 2
      build=0; taken=2 ;;
    *) return 1 ;;
  esac
}

# True while process $1 runs (a child that ended stays a zombie until the wait).
still_running() {
  case "$(ps -o stat= -p "$1" 2>/dev/null)" in ""|Z*) return 1 ;; *) return 0 ;; esac
}

# The processes in pids stopped the last started first, each ended before the
# next is asked: a console ends before the X server of its window and the
# receiver that takes its stream-terminated packets. One that hangs on its
# end (a JACK client whose server ended first) is killed after 5 s.
stop_all() {
  local i p
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    p=${pids[$i]}
    kill "$p" 2>/dev/null || continue
    for _ in $(seq 50); do still_running "$p" || break; sleep 0.1; done
    kill -KILL "$p" 2>/dev/null
  done
  wait 2>/dev/null
  pids=()
}

measure_setup() {
  "$root/tools/install-deps.sh" measure || exit 1
  measure_prepare "$1"
}

# The processes a measuring script noted in $children ("ID NAME" a line),
# each stopped by its id while it is still the process of that name (an id
# may be reused), also when the script itself was killed before it stopped
# them: the last noted first, each ended (at most 5 s) before the next, so a
# console ends before the X server it was started on.
stop_children() {
  local pid name i
  local -a noted=()
  [ -f "$children" ] || return 0
  while read -r pid name; do noted+=("$pid $name"); done < "$children"
  for ((i = ${#noted[@]} - 1; i >= 0; i--)); do
    read -r pid name <<<"${noted[$i]}"
    [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = "$name" ] || continue
    kill "$pid" 2>/dev/null
    for _ in $(seq 50); do [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = "$name" ] || break; sleep 0.1; done
  done
  rm -f "$children"
}

measure_prepare() {
  run_dir=${run_dir:-$root/build/run}
  if [ "$build" = 1 ]; then
    say "building the console (make build-run; a fresh clone's first build takes several minutes)"
    make -C "$root" build-run >&2 || { say "the run build failed"; exit 1; }
  fi
  binary="$run_dir/bravinox"
  [ -x "$binary" ] || { say "no console binary at $binary (make build-run)"; exit 1; }

  work=$(mktemp -d -t "bravinox-$1.XXXXXX")
  children="$work/children"
  pids=()
  # What a measuring script started and left first (a console before the X
  # server the script started it on), then the script's own processes.
  trap 'stop_children; stop_all; rm -rf "$work"' EXIT
  trap 'exit 130' INT TERM HUP

  # The demo program directory: the binary's folder without the build's own
  # files (tools/build-files.txt).
  program="$work/program"
  mkdir -p "$program"
  local entry
  for entry in "$run_dir"/*; do
    is_build_file "$(basename "$entry")" || cp -r "$entry" "$program/"
  done
}

# In the background, so that a signal to the calling script is taken at once
# (a foreground child would hold it until it ended); its exit status.
run_measurer() {
  python3 "$@" &
  local measurer=$!
  pids+=("$measurer")
  wait "$measurer"
  local status=$?
  local kept=() p
  for p in "${pids[@]}"; do [ "$p" = "$measurer" ] || kept+=("$p"); done
  pids=("${kept[@]}")
  return $status
}

# Waits until a console started with its output in file $1 has reached its
# main screen (up to 60 s; false when it never did): headless, its first
# message line; with $2 "window", which prints no messages, the terminal's
# copy of its text screen ("ESC [ H" first), which it writes as the main
# screen comes up.
# The terminal's copy of the text screen comes only where the console's
# output is a terminal (to a file it writes plain text): a console in a
# window writes to a pseudo-terminal that tools/pty_log.py logs to FILE.
console_terminal() {
  local names i
  names=$(mktemp -p "$work" pty.XXXXXX)
  python3 "$root/tools/pty_log.py" "$1" >"$names" &
  pids+=($!)
  for i in $(seq 100); do [ -s "$names" ] && break; sleep 0.05; done
  terminal=$(cat "$names")
}

console_ready() {
  local sign="MESSAGE:" i
  [ "${2:-}" = window ] && sign=$'\e[H'
  for i in $(seq 600); do
    grep -qF "$sign" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

# A key that does nothing (K*250 is no console key) about once a DMX frame,
# written to the console's standard input on descriptor 3, in the
# background (its pid in $!).
type_idle_keys() {
  python3 -c '
import os, time
at = time.monotonic()
while True:
    os.write(3, b"K*250")
    at += 0.023
    time.sleep(max(0.0, at - time.monotonic()))' &
}

# True when a name in a build folder is one of the build's own files.
is_build_file() {
  local pattern
  while IFS= read -r pattern; do
    case "$pattern" in ""|"#"*) continue ;; esac
    # shellcheck disable=SC2254  # the pattern is a glob on purpose
    case "$1" in $pattern) return 0 ;; esac
  done <"$root/tools/build-files.txt"
  return 1
}
