# The set-up that the measurement scripts share; sourced after their options
# are read, with root, build (1: make build-run first) and say() set, and
# run_dir where the console was built elsewhere (default build/run).
# measure_setup NAME installs what measuring needs, then measure_prepare NAME.
# measure_prepare NAME builds, makes a work folder (removed at exit, after the
# processes in pids are stopped) and lays out the demo program directory in
# "$program"; binary names the console built.
# run_measurer SCRIPT ARGS... runs a measuring script of python3 to its end.

stop_all() {
  local p left
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  # One that hangs on its end (a JACK client whose server ended first) is
  # killed after 5 s. (A child that ended stays a zombie until the wait.)
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    left=0
    for p in "${pids[@]}"; do
      case "$(ps -o stat= -p "$p" 2>/dev/null)" in ""|Z*) ;; *) left=1 ;; esac
    done
    [ "$left" = 0 ] && break
    sleep 0.5
  done
  for p in "${pids[@]}"; do kill -KILL "$p" 2>/dev/null; done
  wait 2>/dev/null
  pids=()
}

measure_setup() {
  "$root/tools/install-deps.sh" measure || exit 1
  measure_prepare "$1"
}

measure_prepare() {
  run_dir=${run_dir:-$root/build/run}
  if [ "$build" = 1 ]; then
    make -C "$root" build-run >/dev/null || { say "the run build failed"; exit 1; }
  fi
  binary="$run_dir/bravinox"
  [ -x "$binary" ] || { say "no console binary at $binary (make build-run)"; exit 1; }

  work=$(mktemp -d -t "bravinox-$1.XXXXXX")
  pids=()
  trap 'stop_all; rm -rf "$work"' EXIT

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
