# Simulated devices for a script that puts them on ports: each started in the background and
# waited for until it is ready, all ended together. Sourced by every script that starts one.
#   device_start <ready file> <transcript> <torvadex-sim> [more simulator arguments...]
#       returns once the device is ready, its process id in DEVICE_PID; one that could not start
#       is reported with the reason its transcript gives, and the call returns 2
#   devices_wait   waits until every device started has ended by itself (after its linger)
#   devices_stop   ends every device started (removing its ready file) and waits for them
#   devices_end <program's exit code> <the expected one> <linger ms>
#                  once the devices' program is gone: one that ended as expected has sent
#                  everything, and its devices get their linger and a grace to end by themselves
#                  before they are stopped; one that failed may have left a device waiting for
#                  bytes that never come, and they are stopped at once
readonly DEVICE_READY_WAIT_S=30
readonly DEVICE_END_GRACE_S=10
DEVICE_PID="" device_pids=() device_ready_files=()

device_start() {
  local ready=$1 transcript=$2 sim=$3
  shift 3
  "$sim" --ready "$ready" --transcript "$transcript" "$@" &
  DEVICE_PID=$!
  device_pids+=("$DEVICE_PID") device_ready_files+=("$ready")
  local tick
  for ((tick = 0; tick < DEVICE_READY_WAIT_S * 20; tick++)); do
    [ -f "$ready" ] && return 0
    kill -0 "$DEVICE_PID" 2>/dev/null || break  # it gave up, and its transcript says why
    sleep 0.05
  done
  [ -f "$ready" ] && return 0
  local reason link=""
  reason=$(sed -n 's/^reason //p' "$transcript" 2>/dev/null)
  while [ $# -gt 1 ]; do [ "$1" = --link ] && link=" on $(basename "$2")"; shift; done
  echo "the simulated device$link did not get ready${reason:+: $reason}" >&2
  return 2
}

devices_running() {
  local pid
  for pid in "${device_pids[@]}"; do kill -0 "$pid" 2>/dev/null && return 0; done
  return 1
}

devices_wait() {
  local pid
  for pid in "${device_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  device_pids=() device_ready_files=()
}

devices_stop() {
  [ ${#device_ready_files[@]} -eq 0 ] || rm -f "${device_ready_files[@]}"
  devices_wait
}

devices_end() {
  if [ "$1" -eq "$2" ]; then
    local deadline=$((SECONDS + $3 / 1000 + DEVICE_END_GRACE_S))
    while devices_running && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.05; done
  fi
  devices_stop
}
