#!/usr/bin/env bash
# Builds OrbikData and the meter simulator, starts simulated ОРБИК-307, ТИЛЬ and ОРБИК-213 meters on
# loopback TCP ports, and starts the program in a folder of its own (build/demo) whose INI file
# holds one profile per family pointing at them. The simulators end with the program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build
cmake --build build -j"$(nproc)" --target OrbikData orbik-metersim

demo=build/demo
mkdir -p "$demo"
cp build/bin/OrbikData "$demo/OrbikData"

pids=()
cleanup() { [ ${#pids[@]} -eq 0 ] || kill "${pids[@]}" 2>/dev/null || true; }
trap cleanup EXIT

# Starts a simulator of family $1 and sets `port` to its TCP port. It runs in this shell, not in a
# command substitution, so that its pid reaches `pids` and the trap ends it.
start_meters() {
  local out
  out=$(mktemp)
  build/sim/orbik-metersim --tcp 0 --family "$1" >"$out" 2>/dev/null &
  pids+=($!)
  for _ in $(seq 50); do
    [ -s "$out" ] && break
    sleep 0.1
  done
  port=$(head -n 1 "$out")
  rm -f "$out"
  [ -n "$port" ] || { echo "The $1 simulator did not start." >&2; exit 1; }
}

profile() {  # name family port addresses hourly daily monthly integral emergency events protected
  printf '[%s]\r\ncbCOM=\r\ncbSpeed=19200\r\ncbTCP=1\r\ncbModem=0\r\ncbEcho=0\r\ncbDevice=%s\r\n' "$1" "$2"
  printf 'edADDR=127.0.0.1\r\nedAddress=%s\r\nedModem=\r\nsePort=%s\r\n' "$4" "$3"
  printf 'cbArcHour=%s\r\ncbArcDay=%s\r\ncbArcMonth=%s\r\ncbArcInt=%s\r\n' "$5" "$6" "$7" "$8"
  printf 'cbArcEDay=%s\r\ncbLog=%s\r\ncbLogZ=%s\r\n' "$9" "${10}" "${11}"
}

start_meters orbik30x
orbik30x=$port
start_meters til
til=$port
start_meters orbik213
orbik213=$port
{
  profile "Демо ОРБИК-307" 0 "$orbik30x" "1 2" 1 1 1 1 1 1 1
  profile "Демо ТИЛЬ" 1 "$til" "1" 1 1 1 0 0 0 0
  profile "Демо ОРБИК-213" 2 "$orbik213" "1" 1 1 1 1 0 1 0
} | iconv -f UTF-8 -t CP1251 >"$demo/OrbikData.ini"

echo "Simulated meters: ОРБИК-307 on port $orbik30x, ТИЛЬ on $til, ОРБИК-213 on $orbik213."
echo "Files land in $demo/Data, the log in $demo/Protocols."
"$demo/OrbikData" "$@"
