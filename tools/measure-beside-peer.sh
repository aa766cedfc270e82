#!/usr/bin/env bash
# The console and a peer program (qlcplus) running the same busy show side by
# side, measured over the same time in one run: CPU, memory, sACN frame gaps
# and lost frame slots of each, and their ratios; once on a quiet machine and
# once with every core but one running a busy loop.
#
#   tools/measure-beside-peer.sh [--seconds N] [--headless] [--without-real-time] [--keys] [--every-core]
#                                [--no-build]
#
# The busy show: on the console, the keys of tools/busy-show-keys.txt (every
# head of the demo moving, intensities pulsing, a colour crossfade); on the
# peer, a workspace this script writes from the demo rig's addresses (the ten
# heads of programdir/rig/setup.txt at their universes and addresses, taken
# from fixture types of the peer's own library with as many channels): a
# circle on the ten heads, intensities pulsing, a colour crossfade on the
# washes, started from a button of its virtual console. Each program runs in
# an Xvfb of its own (the console without one with --headless) and sends
# sACN to a loopback receiver of its own; before measuring, the script checks
# on the peer's own output that its show runs.
#
# Figures: CPU as user and system time of all the process's threads in a
# share of one core; resident memory at the end; the frame rate; the 99th
# percentile of the gaps between packets and the frame slots lost a minute
# (each gap counted in the program's own median frame period, less one),
# each also for the gaps in motion only (a universe whose last four packets
# carried the same levels may rest, as E1.31 allows, and the console does);
# the time from the start to the first packet; and how smoothly the levels
# moved (tools/frame_motion.py on every packet captured): the frames in
# motion that stood still (the same levels as the frame before), the freezes
# (4 or more of them in a row inside motion) and the longest, those that
# moved twice as far as the frames around them, and the fades of 1.6 to
# 2.6 s with the most still frames.
#
#   --seconds N           each measurement's length (default 60)
#   --headless            the console without a window (the peer keeps its own)
#   --without-real-time   the console without the right to real-time scheduling
#                         (as an ordinary user; run as root, it drops the right)
#   --keys                a key that does nothing about once a frame to each
#                         program while measuring (the console headless: K*250 on
#                         its standard input; in a window: Shift, as to the peer)
#   --every-core          the loaded phase with a busy loop on every core
#   --no-build            the console binary as it is in build/run
#
# Needs Xvfb, xdotool, python3 (tools/install-deps.sh measure) and qlcplus (tools/install-deps.sh peer).
set -u -o pipefail

seconds=60
headless=0
real_time=1
build=1
keys=0
every_core=0
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=$2; shift ;;
    --headless) headless=1 ;;
    --without-real-time) real_time=0 ;;
    --no-build) build=0 ;;
    --keys) keys=1 ;;
    --every-core) every_core=1 ;;
    *) echo "usage: $0 [--seconds N] [--headless] [--without-real-time] [--keys] [--every-core] [--no-build]" >&2
       exit 2 ;;
  esac
  shift
done

root=$(cd "$(dirname "$0")/.." && pwd)
say() { echo "measure: $*" >&2; }

. "$root/tools/measure-common.sh"
measure_setup beside
"$root/tools/install-deps.sh" peer && command -v qlcplus >/dev/null || { say "no qlcplus (tools/install-deps.sh peer)"; exit 1; }

# A loopback receiver (tools/sacn_receiver.py) logging every data packet into $1; its port into $2.
start_receiver() {
  python3 -u "$root/tools/sacn_receiver.py" "$1" >"$2" &
  pids+=($!)
  local i
  for i in $(seq 50); do [ -s "$2" ] && break; sleep 0.1; done
}

# An Xvfb of its own; its display into the variable named $1. Not run in a
# command substitution, whose subshell would keep the Xvfb out of pids (and
# running after the script).
start_xvfb() {
  local n
  n=$((100 + RANDOM % 800))
  while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((100 + RANDOM % 800)); done
  Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp >"$work/xvfb-$n.out" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do DISPLAY=":$n" xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done
  printf -v "$1" '%s' ":$n"
}

# The peer's workspace for sACN to 127.0.0.1:$1, into $2; its fixture types from its library.
write_peer_workspace() {
  python3 - "$1" "$2" <<'EOF'
import glob, sys, xml.etree.ElementTree as ET
port, out = int(sys.argv[1]), sys.argv[2]
NS = "{http://www.qlcplus.org/FixtureDefinition}"

def find_mode(count, need):
    """A fixture type of the library with a mode of `count` channels having the presets `need`."""
    for path in sorted(glob.glob("/usr/share/qlcplus/fixtures/*/*.qxf")):
        try:
            root = ET.parse(path).getroot()
        except ET.ParseError:
            continue
        presets = {c.get("Name"): c.get("Preset") for c in root.findall(NS + "Channel")}
        for mode in root.findall(NS + "Mode"):
            channels = [c.text for c in mode.findall(NS + "Channel")]
            where = {}
            for i, c in enumerate(channels):
                where.setdefault(presets.get(c), i)
            if len(channels) == count and all(p in where for p in need):
                return {"maker": root.find(NS + "Manufacturer").text, "model": root.find(NS + "Model").text,
                        "mode": mode.get("Name"), "count": count, "at": where}
    sys.exit("measure: the peer's library has no fixture type of %d channels with %s" % (count, ", ".join(need)))

spot = find_mode(16, ["PositionPan", "PositionTilt", "IntensityDimmer"])
wash = find_mode(12, ["PositionPan", "PositionTilt", "IntensityDimmer", "IntensityCyan", "IntensityMagenta",
                      "IntensityYellow"])
# The demo rig's ten heads: type, universe (from 0), first address (from 1).
heads = [(spot, 0, 1), (spot, 0, 17), (spot, 0, 33), (spot, 0, 49), (wash, 0, 65), (wash, 0, 77),
         (spot, 1, 1), (spot, 1, 17), (wash, 1, 33), (wash, 1, 45)]
x = ['<?xml version="1.0" encoding="UTF-8"?>', '<!DOCTYPE Workspace>',
     '<Workspace xmlns="http://www.qlcplus.org/Workspace" CurrentWindow="VirtualConsole">',
     ' <Creator><Name>Q Light Controller Plus</Name><Version>4.12.6</Version><Author>measure</Author></Creator>',
     ' <Engine>', '  <InputOutputMap>']
for u in (0, 1):
    x += ['   <Universe Name="Universe %d" ID="%d">' % (u + 1, u),
          '    <Output Plugin="E1.31" UID="127.0.0.1" Line="0">',
          '     <PluginParameters multicast="0" ucastIP="127.0.0.1" ucastPort="%d" universe="%d"/>' % (port, u + 1),
          '    </Output>', '   </Universe>']
x.append('  </InputOutputMap>')
for i, (kind, u, address) in enumerate(heads):
    x += ['  <Fixture>', '   <Manufacturer>%s</Manufacturer>' % kind["maker"], '   <Model>%s</Model>' % kind["model"],
          '   <Mode>%s</Mode>' % kind["mode"], '   <ID>%d</ID>' % i, '   <Name>Head %d</Name>' % (i + 1),
          '   <Universe>%d</Universe>' % u, '   <Address>%d</Address>' % (address - 1),
          '   <Channels>%d</Channels>' % kind["count"], '  </Fixture>']

def scene(fid, name, values):
    x.append('  <Function ID="%d" Type="Scene" Name="%s">' % (fid, name))
    x.append('   <Speed FadeIn="0" FadeOut="0" Duration="0"/>')
    for i, pairs in values:
        x.append('   <FixtureVal ID="%d">%s</FixtureVal>' % (i, ",".join("%d,%d" % p for p in pairs)))
    x.append('  </Function>')

def chaser(fid, name, steps, fade_ms, hold_ms):
    x.append('  <Function ID="%d" Type="Chaser" Name="%s">' % (fid, name))
    x.append('   <Speed FadeIn="%d" FadeOut="0" Duration="%d"/>' % (fade_ms, hold_ms))
    x.extend(['   <Direction>Forward</Direction>', '   <RunOrder>Loop</RunOrder>',
              '   <SpeedModes FadeIn="Common" FadeOut="Common" Duration="Common"/>'])
    for k, step in enumerate(steps):
        x.append('   <Step Number="%d" FadeIn="%d" Hold="%d" FadeOut="0">%d</Step>' % (k, fade_ms, hold_ms, step))
    x.append('  </Function>')

def colours(first):
    values = []
    for i, (kind, _, _) in enumerate(heads):
        if kind is wash:
            c, m, y = (kind["at"][p] for p in ("IntensityCyan", "IntensityMagenta", "IntensityYellow"))
            values.append((i, [(c, 255), (m, 0), (y, 128)] if first else [(c, 0), (m, 255), (y, 0)]))
    return values

scene(0, "Intensities up", [(i, [(k["at"]["IntensityDimmer"], 255)]) for i, (k, _, _) in enumerate(heads)])
scene(1, "Intensities down", [(i, [(k["at"]["IntensityDimmer"], 30)]) for i, (k, _, _) in enumerate(heads)])
scene(2, "Colour A", colours(True))
scene(3, "Colour B", colours(False))
chaser(4, "Intensity pulse", [0, 1], 1000, 0)
chaser(5, "Colour crossfade", [2, 3], 3000, 1000)
x.append('  <Function ID="6" Type="EFX" Name="Circle">')
for i in range(len(heads)):
    x += ['   <Fixture>', '    <ID>%d</ID>' % i, '    <Head>0</Head>', '    <Direction>Forward</Direction>',
          '    <StartOffset>%d</StartOffset>' % (i * 36), '   </Fixture>']
x += ['   <PropagationMode>Parallel</PropagationMode>', '   <Speed FadeIn="0" FadeOut="0" Duration="4000"/>',
      '   <Direction>Forward</Direction>', '   <RunOrder>Loop</RunOrder>', '   <Algorithm>Circle</Algorithm>',
      '   <Width>100</Width>', '   <Height>100</Height>', '   <Rotation>0</Rotation>',
      '   <Axis Name="X"><Offset>127</Offset><Frequency>1</Frequency><Phase>90</Phase></Axis>',
      '   <Axis Name="Y"><Offset>127</Offset><Frequency>1</Frequency><Phase>0</Phase></Axis>', '  </Function>']
x += ['  <Function ID="7" Type="Collection" Name="Busy show">', '   <Step Number="0">4</Step>',
      '   <Step Number="1">5</Step>', '   <Step Number="2">6</Step>', '  </Function>', ' </Engine>']
# A button of the virtual console that starts the busy show, on the key B.
x += [' <VirtualConsole>', '  <Frame Caption="">', '   <Button Icon="" Caption="Busy show">',
      '    <Function ID="7"/>', '    <Action>Toggle</Action>', '    <Key>B</Key>',
      '    <Intensity Adjust="False">100</Intensity>',
      '    <WindowState Width="200" X="10" Y="10" Height="100" Visible="True"/>', '   </Button>', '  </Frame>',
      ' </VirtualConsole>', '</Workspace>']
open(out, "w").write("\n".join(x) + "\n")
EOF
}

# How many different level pictures program $1's receiver log saw in the last $2 seconds.
distinct_pictures() {
  python3 - "$1" "$2" <<'EOF'
import sys, time
since = time.time() - float(sys.argv[2])
print(len({(l.split()[1], l.split()[3]) for l in open(sys.argv[1]) if len(l.split()) == 5 and float(l.split()[0]) >= since}))
EOF
}

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

# One side-by-side measurement; $1 "quiet" or "loaded".
measure() {
  local phase=$1
  local dir="$work/$phase"
  mkdir -p "$dir" "$dir/home"
  start_receiver "$dir/console.packets" "$dir/console.port"
  start_receiver "$dir/peer.packets" "$dir/peer.port"
  write_peer_workspace "$(cat "$dir/peer.port")" "$dir/busy.qxw" || exit 1

  # The console.
  local console_display="" console window started_console
  local -a launch=()
  if [ "$real_time" = 0 ]; then
    # No rtprio limit; as root, no CAP_SYS_NICE either.
    if [ "$(id -u)" = 0 ]; then launch=(setpriv --inh-caps -sys_nice --bounding-set -sys_nice); fi
    launch+=(prlimit --rtprio=0 --)
  fi
  if [ "$headless" = 1 ]; then
    mkfifo "$dir/keys"
    started_console=$(date +%s.%N)
    BRAVINOX_HEADLESS=1 BRAVINOX_SACN="127.0.0.1:$(cat "$dir/console.port")" BRAVINOX_MACHINE="$program/machine.txt" \
      "${launch[@]}" "$program/bravinox" <"$dir/keys" >"$dir/console.out" 2>"$dir/console.err" &
    console=$!
    exec 3>"$dir/keys"
  else
    start_xvfb console_display
    console_terminal "$dir/console.out"
    started_console=$(date +%s.%N)
    DISPLAY=$console_display BRAVINOX_SACN="127.0.0.1:$(cat "$dir/console.port")" BRAVINOX_MACHINE="$program/machine.txt" \
      "${launch[@]}" "$program/bravinox" </dev/null >"$terminal" 2>"$dir/console.err" &
    console=$!
    window=$(DISPLAY=$console_display xdotool search --sync --onlyvisible --name '^bravinox$' | head -1)
  fi
  pids+=($console)
  if [ "$headless" = 1 ]; then
    console_ready "$dir/console.out" || { say "$phase: the console showed no message"; return 1; }
  else
    console_ready "$dir/console.out" window || { say "$phase: the console's main screen did not come"; return 1; }
  fi

  # The peer, in operate mode, its show started from its button.
  local peer_display peer started_peer
  start_xvfb peer_display
  started_peer=$(date +%s.%N)
  HOME="$dir/home" DISPLAY=$peer_display qlcplus -o "$dir/busy.qxw" -p >"$dir/peer.out" 2>&1 &
  peer=$!
  pids+=($peer)

  # The console's busy show, key by key.
  local kind what
  while read -r kind what; do
    case "$kind" in ""|"#"*) continue ;; esac
    if [ "$headless" = 1 ]; then
      case "$kind $what" in
        "key ctrl+a") printf '\001' >&3 ;;
        "key ctrl+e") printf '\005' >&3 ;;
        "key Escape") printf '\033' >&3 ;;
        "key Return") printf '\n' >&3 ;;
        "key F1") printf '\033OP' >&3 ;;
        text*) printf '%s' "$what" >&3 ;;
      esac
    elif [ "$kind" = key ]; then
      DISPLAY=$console_display xdotool key --window "$window" "$what"
    else
      DISPLAY=$console_display xdotool type --window "$window" --delay 20 "$what"
    fi
    sleep 0.6
  done <"$root/tools/busy-show-keys.txt"

  local peer_window
  peer_window=$(DISPLAY=$peer_display xdotool search --pid "$peer" 2>/dev/null | tail -1)
  if [ "$(distinct_pictures "$dir/peer.packets" 1)" -le 2 ]; then
    DISPLAY=$peer_display xdotool key --window "$peer_window" b 2>/dev/null
    sleep 2
  fi
  if [ "$(distinct_pictures "$dir/peer.packets" 1)" -le 2 ]; then
    DISPLAY=$peer_display xdotool windowactivate "$peer_window" 2>/dev/null
    DISPLAY=$peer_display xdotool key b 2>/dev/null
    sleep 2
  fi
  local peer_pictures console_pictures
  peer_pictures=$(distinct_pictures "$dir/peer.packets" 2)
  console_pictures=$(distinct_pictures "$dir/console.packets" 2)
  say "$phase: the peer sent $peer_pictures different pictures in 2 s, the console $console_pictures"
  if [ "$peer_pictures" -le 4 ]; then say "$phase: the peer's busy show does not run (see $dir/peer.out)"; fi
  grep -h "real-time" "$dir/console.err" | sed "s/^/measure: $phase: console: /" >&2

  local -a loops=()
  if [ "$phase" = loaded ]; then
    for _ in $(seq $(( $(nproc) - 1 + every_core ))); do
      sh -c 'while :; do :; done' &
      loops+=($!)
      pids+=($!)
    done
    sleep 1
  fi
  kill -0 "$console" 2>/dev/null && kill -0 "$peer" 2>/dev/null || { say "$phase: a program ended early"; return 1; }
  say "$phase: measuring both for $seconds s"
  local from to c0 c1 p0 p1
  local -a typists=()
  if [ "$keys" = 1 ]; then
    local presses=$(( seconds * 1000 / 23 + 100 ))
    if [ "$headless" = 1 ]; then
      type_idle_keys
      typists+=($!)
    else
      DISPLAY=$console_display xdotool key --window "$window" --delay 23 --repeat "$presses" shift &
      typists+=($!)
    fi
    DISPLAY=$peer_display xdotool key --window "$peer_window" --delay 23 --repeat "$presses" shift 2>/dev/null &
    typists+=($!)
    pids+=("${typists[@]}")
  fi
  from=$(date +%s.%N); c0=$(ticks "$console"); p0=$(ticks "$peer")
  sleep "$seconds"
  to=$(date +%s.%N); c1=$(ticks "$console"); p1=$(ticks "$peer")
  local t
  for t in "${typists[@]}"; do kill "$t" 2>/dev/null; done
  echo "$from $to $c0 $c1 $p0 $p1 $(awk '/^VmRSS/ {print $2}' "/proc/$console/status") \
$(awk '/^VmRSS/ {print $2}' "/proc/$peer/status") $started_console $started_peer" >"$dir/figures"
  if [ "$headless" = 1 ]; then exec 3>&-; fi
  stop_all
}

report() {
  python3 - "$work" "$(getconf CLK_TCK)" "$headless" "$real_time" "$root/tools" "$keys" "$every_core" <<'EOF'
import os, sys
work, hz, headless, real_time = sys.argv[1], int(sys.argv[2]), sys.argv[3] == "1", sys.argv[4] == "1"
keys, every_core = sys.argv[6] == "1", sys.argv[7] == "1"
sys.path.insert(0, sys.argv[5])
import frame_motion, sacn_receiver

def gaps_of(path, t0, t1):
    arrivals, first = {}, None
    for line in open(path):
        parts = line.split()
        t = float(parts[0])
        first = t if first is None else first
        if t0 <= t <= t1:
            arrivals.setdefault(int(parts[1]), []).append((t, parts[3]))
    return arrivals, first

def timing(arrivals, span):
    """Per the worst universe, the p99 of the gaps, all and those in motion; frame slots lost a minute (all
    universes), all and in motion, each gap counted in the program's own median frame period. A gap is in
    motion unless the four packets before it carried the same levels (E1.31 lets a source rest then)."""
    p99, p99_moving, lost, lost_moving, rates = [], [], 0, 0, []
    for packets in arrivals.values():
        gaps, same = [], 1
        for a, b in zip(packets, packets[1:]):
            gaps.append(((b[0] - a[0]) * 1000, same < 4))
            same = same + 1 if a[1] == b[1] else 1
        if len(gaps) < 10:
            continue
        ordered = sorted(g for g, _ in gaps)
        moving = sorted(g for g, m in gaps if m) or [0]
        median = ordered[len(ordered) // 2]
        p99.append(ordered[min(len(ordered) - 1, int(0.99 * len(ordered)))])
        p99_moving.append(moving[min(len(moving) - 1, int(0.99 * len(moving)))])
        lost += sum(max(0, round(g / median) - 1) for g, _ in gaps)
        lost_moving += sum(max(0, round(g / median) - 1) for g, m in gaps if m)
        rates.append(len(packets) / span)
    worst = lambda v: max(v) if v else float("nan")
    return worst(p99), worst(p99_moving), lost * 60.0 / span, lost_moving * 60.0 / span, (min(rates) if rates else 0)

print("bravinox %s%s beside qlcplus (in a window), the same busy show, each measured over the same time%s"
      % ("headless" if headless else "in a window", "" if real_time else ", without real-time priority",
         ", a key about once a frame to each" if keys else ""))
print("%-44s %12s %12s %8s" % ("", "bravinox", "peer", "ratio"))
def motion_of(path, t0, t1):
    """Frames in motion, still frames, double steps, the fades' still frames and the freezes, all universes."""
    moving, still, doubles, fades, freezes = 0, 0, 0, [], []
    for packets in sacn_receiver.read_log(path, t0, t1).values():
        levels = [p.levels for p in packets]
        if len(levels) < 3 or not levels[0]:
            continue
        m, s, d = frame_motion.motion(levels)
        moving, still, doubles = moving + m, still + s, doubles + d
        fades += frame_motion.fades([p.at for p in packets], levels)
        freezes += frame_motion.freezes([p.at for p in packets], levels)
    return moving, still, doubles, fades, freezes

for phase, title in (("quiet", "quiet machine"),
                     ("loaded", "every core busy" if every_core else "every core but one busy")):
    path = os.path.join(work, phase, "figures")
    if not os.path.exists(path):
        print("%s: not measured" % title)
        continue
    f = open(path).read().split()
    t0, t1 = float(f[0]), float(f[1])
    span = t1 - t0
    c_cpu = 100.0 * (int(f[3]) - int(f[2])) / hz / span
    p_cpu = 100.0 * (int(f[5]) - int(f[4])) / hz / span
    c_rss, p_rss = int(f[6]) / 1024, int(f[7]) / 1024
    c_arr, c_first = gaps_of(os.path.join(work, phase, "console.packets"), t0, t1)
    p_arr, p_first = gaps_of(os.path.join(work, phase, "peer.packets"), t0, t1)
    c_p99, c_p99m, c_lost, c_lostm, c_rate = timing(c_arr, span)
    p_p99, p_p99m, p_lost, p_lostm, p_rate = timing(p_arr, span)
    ratio = lambda a, b: ("%8.2f" % (a / b)) if b else "%8s" % "-"
    print("%s, %.0f s:" % (title, span))
    rows = [("CPU, % of one core (all threads)", c_cpu, p_cpu, "%12.2f"),
            ("resident memory, MiB", c_rss, p_rss, "%12.1f"),
            ("frames a second (slowest universe)", c_rate, p_rate, "%12.1f"),
            ("frame gap p99, ms (worst universe)", c_p99, p_p99, "%12.1f"),
            ("  the same, gaps in motion", c_p99m, p_p99m, "%12.1f"),
            ("lost frame slots a minute", c_lost, p_lost, "%12.1f"),
            ("  the same, in motion", c_lostm, p_lostm, "%12.1f")]
    c_m, p_m = (motion_of(os.path.join(work, phase, name + ".packets"), t0, t1) for name in ("console", "peer"))
    share = lambda m: 100.0 * m[1] / m[0] if m[0] else 0.0
    rows += [("frames in motion", c_m[0], p_m[0], "%12d"),
             ("  of them still, %", share(c_m), share(p_m), "%12.2f"),
             ("  freezes (4+ still frames in motion)", len(c_m[4]), len(p_m[4]), "%12d"),
             ("  the longest freeze, ms", 1000 * max((t for _, t in c_m[4]), default=0),
              1000 * max((t for _, t in p_m[4]), default=0), "%12.0f"),
             ("  moving twice as far", c_m[2], p_m[2], "%12d"),
             ("fades of 1.6-2.6 s", len(c_m[3]), len(p_m[3]), "%12d"),
             ("  the most still frames in one", max(c_m[3], default=0), max(p_m[3], default=0), "%12d")]
    if phase == "quiet" and c_first and p_first:
        rows.append(("start to first packet, s", c_first - float(f[8]), p_first - float(f[9]), "%12.2f"))
    for name, a, b, form in rows:
        print("  %-42s %s %s %s" % (name, form % a, form % b, ratio(a, b)))
EOF
}

measure quiet
measure loaded
report
