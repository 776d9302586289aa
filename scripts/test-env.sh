#!/usr/bin/env bash
# Runs a command inside a fresh, private test environment:
#   - an Xvfb display (DISPLAY), 1920x1080 at 24 bits
#   - a private XDG_RUNTIME_DIR and HOME, so nothing of the user's desktop leaks in
#   - a D-Bus session (so no helper outlives the run)
#   - a PulseAudio server with a null sink "tavorn_test_sink" whose monitor serves as a microphone
#     (PULSE_SERVER points at it)
# Everything it starts is stopped when the command ends; the command's exit code is kept.
# Should the sound server end, it is started again; TAVORN_TEST_ENV_PULSE_EVENTS names the file that
# says so for people, TAVORN_TEST_ENV_PULSE_LOSSES the one that says so for scripts: a line
# "lost <time> <how it ended>" as it ended and "back <time>" once one started again answers (seconds
# since the epoch).
set -uo pipefail

if [ "$#" -eq 0 ]; then
  echo "usage: scripts/test-env.sh COMMAND [ARGS...]" >&2
  exit 2
fi

if [ -z "${TAVORN_TEST_ENV_INNER:-}" ]; then
  ENV_DIR=$(mktemp -d /tmp/tavorn-test-env.XXXXXX)
  chmod 700 "$ENV_DIR"
  mkdir -p "$ENV_DIR/runtime" "$ENV_DIR/home"
  chmod 700 "$ENV_DIR/runtime"
  export TAVORN_TEST_ENV_DIR="$ENV_DIR"
  export TAVORN_TEST_ENV_INNER=1
  export XDG_RUNTIME_DIR="$ENV_DIR/runtime"
  export HOME="$ENV_DIR/home"
  export XDG_CONFIG_HOME="$ENV_DIR/home/.config"
  export XDG_DATA_HOME="$ENV_DIR/home/.local/share"
  status=0
  if command -v dbus-run-session >/dev/null 2>&1; then
    dbus-run-session -- "$0" "$@" || status=$?
  else
    "$0" "$@" || status=$?
  fi
  rm -rf "$ENV_DIR"
  exit "$status"
fi

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  # The sound server last started, should its keeper have been stopped in the middle of a restart.
  local last
  last=$(cat "$TAVORN_TEST_ENV_DIR/pulse.pid" 2>/dev/null)
  if [ -n "$last" ] && [ "$(cat "/proc/$last/comm" 2>/dev/null)" = pulseaudio ]; then kill "$last" 2>/dev/null; fi
}
trap cleanup EXIT

# Xvfb picks a free display itself and reports its number, so runs started together never share one.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset \
  3>"$TAVORN_TEST_ENV_DIR/display" >"$TAVORN_TEST_ENV_DIR/xvfb.log" 2>&1 &
pids+=("$!")
display=""
for _ in $(seq 1 200); do
  display=$(tr -dc '0-9' <"$TAVORN_TEST_ENV_DIR/display" 2>/dev/null)
  [ -n "$display" ] && [ -e "/tmp/.X11-unix/X$display" ] && break
  sleep 0.05
done
if [ -z "$display" ] || [ ! -e "/tmp/.X11-unix/X$display" ]; then
  echo "test-env: Xvfb did not start" >&2; cat "$TAVORN_TEST_ENV_DIR/xvfb.log" >&2; exit 1
fi
export DISPLAY=":$display"

# PulseAudio as an ordinary per-user server inside the private runtime folder (it warns as root, and works).
# Without real-time scheduling, its CPU limiter or shared memory: a loaded machine must not get it killed
# for a real-time thread's time limit or stopped by its own limiter, and audio blocks are copied over the
# socket instead of passed through memfd pools (which a monitor's recording trips over).
pulse_args=(-n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --disallow-exit
  --realtime=no --high-priority=no --no-cpu-limit=yes --disable-shm=yes
  --log-target=stderr
  -L module-native-protocol-unix
  -L "module-null-sink sink_name=tavorn_test_sink rate=48000 format=float32le channels=2 sink_properties=device.description=tavorn_test_sink"
  -L module-always-sink)
export PULSE_SERVER="unix:$XDG_RUNTIME_DIR/pulse/native"
# Every server started writes to the end of the same log, after a line that marks its start.
pulse_log="$TAVORN_TEST_ENV_DIR/pulse.log"
pulse_events="$TAVORN_TEST_ENV_DIR/pulse.events"
pulse_losses="$TAVORN_TEST_ENV_DIR/pulse.losses"
export TAVORN_TEST_ENV_PULSE_EVENTS="$pulse_events" TAVORN_TEST_ENV_PULSE_LOSSES="$pulse_losses"

# What the server logged, without the warnings every start gives here.
pulse_said() {
  grep -v -E 'not intended to be run as root|authkey.c|^\s*$'
}

pulse_ready() {
  for _ in $(seq 1 100); do
    pactl info >/dev/null 2>&1 && break
    sleep 0.05
  done
  pactl info >/dev/null 2>&1 || return 1
  pactl set-default-sink tavorn_test_sink >/dev/null 2>&1
  pactl set-default-source tavorn_test_sink.monitor >/dev/null 2>&1
  return 0
}

# The server is kept running: should it end during a long run, when and how it ended is written to
# pulse.events, with the last lines it logged, and to pulse.losses; it is started again, so that one
# lost server does not fail every test after it, and pulse.losses says when the new one answers.
(
  trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; exit 0' TERM
  starts=0
  while :; do
    starts=$((starts + 1))
    mark="== PulseAudio server $starts started at $(date -u +%H:%M:%S.%3N)"
    echo "$mark" >>"$pulse_log"
    pulseaudio "${pulse_args[@]}" >>"$pulse_log" 2>&1 &
    server=$!
    echo "$server" >"$TAVORN_TEST_ENV_DIR/pulse.pid"
    if [ "$starts" -gt 1 ]; then
      ( pulse_ready && echo "back $(date +%s.%N)" >>"$pulse_losses" ) &
    fi
    wait "$server"
    ended=$?
    lost=$(date +%s.%N)
    if [ "$ended" -gt 128 ]; then how="by signal $((ended - 128))"; else how="with exit code $ended"; fi
    echo "lost $lost $how" >>"$pulse_losses"
    echo "$(date -u -d "@$lost" +%H:%M:%S.%3N) the PulseAudio server ended $how; it is started again" >>"$pulse_events"
    awk -v mark="$mark" '$0 == mark { since = 1; next } since' "$pulse_log" | pulse_said | tail -n 8 \
      | sed 's/^/  what it logged last: /' >>"$pulse_events"
    sleep 0.2
    # Starting again after a start that failed outright would only spin.
    [ "$starts" -ge 20 ] && exit 1
  done
) &
keeper=$!
pids+=("$keeper")
if ! pulse_ready; then
  echo "test-env: PulseAudio did not start" >&2
  cat "$pulse_log" >&2 2>/dev/null
  exit 1
fi

"$@"
status=$?
# A sound test that fails because the server went away or refused it says little by itself: say what
# became of the server, with what it logged, before the log goes with the environment's folder.
if [ -s "$pulse_events" ]; then
  sed 's/^/test-env: /' "$pulse_events" >&2
elif [ "$status" -ne 0 ] && ! pactl info >/dev/null 2>&1; then
  echo "test-env: the PulseAudio server is running but no longer answers" >&2
fi
if [ "$status" -ne 0 ] || [ -s "$pulse_events" ]; then
  grep -E '^[EW]: ' "$pulse_log" 2>/dev/null | pulse_said | tail -n 20 | sed 's/^/test-env: PulseAudio: /' >&2
fi
exit "$status"
