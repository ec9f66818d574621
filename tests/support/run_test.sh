#!/usr/bin/env bash
# run_test.sh ENV HOME_DIR EXECUTABLE [ARGS...]
# Runs one test executable with a home of its own and the services that ENV names (comma separated:
# pulse, keyring, dbus, eds, xvfb, or none).
# With TESSALINE_TEST_SHARDS=N, the program's test cases are dealt out to N copies of it that run side by side
# (GoogleTest's shards), each with a home and services of its own: cases that wait on real time wait together.
# The test passes when every copy does; their outputs follow one another.
set -u
envs=",$1,"; home=$2; shift 2

rm -rf "$home"
shards=${TESSALINE_TEST_SHARDS:-1}
if [ "$shards" -gt 1 ]; then
  mkdir -p "$home"
  pids=()
  for ((i = 0; i < shards; i++)); do
    TESSALINE_TEST_SHARDS=1 GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$i \
      "$0" "${envs:1:-1}" "$home/shard-$i" "$@" >"$home/shard-$i.log" 2>&1 &
    pids+=($!)
  done
  rc=0
  for ((i = 0; i < shards; i++)); do
    wait "${pids[i]}" || rc=1
    echo "=== shard $((i + 1)) of $shards"
    cat "$home/shard-$i.log"
  done
  exit $rc
fi
mkdir -p "$home/home" "$home/run" "$home/tmp"
chmod 700 "$home/run"
export HOME=$home/home XDG_RUNTIME_DIR=$home/run TMPDIR=$home/tmp
export XDG_CONFIG_HOME=$home/home/.config XDG_DATA_HOME=$home/home/.local/share XDG_CACHE_HOME=$home/home/.cache
export QT_QPA_PLATFORM=offscreen LANG=C.UTF-8 LC_ALL=C.UTF-8
unset LANGUAGE LC_MESSAGES DBUS_SESSION_BUS_ADDRESS PULSE_SERVER DISPLAY WAYLAND_DISPLAY

cmd=("$@")
if [[ $envs == *,xvfb,* ]]; then
  export QT_QPA_PLATFORM=xcb
  # Kept as a desktop's X server is: without -noreset, each time its last client leaves the server starts over
  # and compiles its keyboard map again, which the next program's first connection waits for (a start measured
  # there looks much like any other, as both wait tens of milliseconds that a user never does).
  cmd=(xvfb-run -a -s "-screen 0 1280x800x24 -noreset" "${cmd[@]}")
fi

run_with_pulse() {
  local D=$home/pa
  mkdir -p "$D"
  export PULSE_SERVER=unix:$D/native
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --realtime=no --high-priority=no \
    --log-target=file:$D/pulse.log \
    -L "module-native-protocol-unix auth-anonymous=1 socket=$D/native" \
    -L "module-null-sink sink_name=spk" \
    -L "module-null-sink sink_name=micsrc" \
    -L "module-remap-source master=micsrc.monitor source_name=mic" >/dev/null 2>&1 &
  local pa=$!
  for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
  pactl set-default-sink spk; pactl set-default-source mic
  "$@"; local rc=$?
  # A test that ended while it held the server still (SIGSTOP) leaves it stopped: it must go on to end.
  kill $pa 2>/dev/null; kill -CONT $pa 2>/dev/null; wait $pa 2>/dev/null
  return $rc
}

if [[ $envs == *,pulse,* ]]; then
  cmd=(run_with_pulse "${cmd[@]}")
fi

if [[ $envs == *,keyring,* ]]; then
  export -f run_with_pulse 2>/dev/null
  export home
  exec dbus-run-session -- bash -c '
    echo -n ci-password | gnome-keyring-daemon --foreground --unlock --components=secrets >"$XDG_RUNTIME_DIR/gkd.log" 2>&1 &
    GKD=$!
    for i in $(seq 100); do dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true" && break; sleep 0.1; done
    "$@"; RC=$?; kill $GKD 2>/dev/null; wait $GKD 2>/dev/null; exit $RC' bash "${cmd[@]}"
elif [[ $envs == *,eds,* ]]; then
  # Evolution Data Server's source registry and calendar factory, started by hand (not by bus activation) so
  # that the test finds them answering, with their sources and calendars in the test's home.
  export -f run_with_pulse 2>/dev/null
  export home GSETTINGS_BACKEND=memory
  exec dbus-run-session -- bash -c '
    owned() { dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:$1 2>/dev/null | grep -q "boolean true"; }
    /usr/libexec/evolution-source-registry >"$XDG_RUNTIME_DIR/eds-registry.log" 2>&1 &
    REG=$!
    for i in $(seq 100); do owned org.gnome.evolution.dataserver.Sources5 && break; sleep 0.1; done
    /usr/libexec/evolution-calendar-factory >"$XDG_RUNTIME_DIR/eds-calendar.log" 2>&1 &
    CAL=$!
    for i in $(seq 100); do owned org.gnome.evolution.dataserver.Calendar8 && break; sleep 0.1; done
    "$@"; RC=$?; kill $CAL $REG 2>/dev/null; wait $CAL $REG 2>/dev/null; exit $RC' bash "${cmd[@]}"
elif [[ $envs == *,dbus,* ]]; then
  export -f run_with_pulse 2>/dev/null
  export home
  exec dbus-run-session -- bash -c '"$@"' bash "${cmd[@]}"
else
  "${cmd[@]}"
fi
