#!/usr/bin/env bash
# Kills orbik-collect with SIGKILL at random moments of a collection of three kinds, ROUNDS times
# (default 100), each round followed by the next collection with --new; now and then the day's
# folder is renamed to an earlier day, as if the next collection ran the next day. At the end a
# collection runs to its end and every record must be in the files exactly once. Needs the build
# in BUILD (default build). Prints the rounds, the kills that came before a collection ended, and the result.
#
#   scripts/kill-soak.sh [ROUNDS] [BUILD]
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-100}
build=${2:-build}
collect=$build/bin/orbik-collect
metersim=$build/sim/orbik-metersim
work=$(mktemp -d)
trap 'kill "$sim" 2>/dev/null || true; rm -rf "$work"' EXIT

# Hourly records of 5 to 9 March 2024, daily ones and journal entries of which two share a time;
# from 5 March at 17:00 on (the start of --from): 103 hourly, 5 daily and 8 entries.
{
  printf 'meter 5\nmodel 307\nclock 2024-03-20 12:00:00\nfactory "00000001"\nconfig 10 30 F0\n'
  for day in 05 06 07 08 09; do
    for hour in $(seq 0 23); do printf 'hourly 2024-03-%s %d %d 50\n' "$day" "$hour" "$hour"; done
    printf 'daily 2024-03-%s 0 %s 1\n' "$day" "$day"
    printf 'events 2024-03-%s 10 "Вскрытие %s"\nevents 2024-03-%s 10 "Сброс %s"\n' \
      "$day" "$day" "$day" "$day"
  done
} >"$work/scenario.txt"
"$metersim" --tcp 0 --family orbik30x --scenario "$work/scenario.txt" --baud 19200 \
  >"$work/port" 2>/dev/null &
sim=$!
for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(head -1 "$work/port" | tr -dc 0-9)
mkdir -p "$work/folder"
printf '[Узел]\ncbTCP=1\nedADDR=127.0.0.1\nsePort=%s\ncbSpeed=19200\nedAddress=5\ncbDevice=0\ncbArcHour=1\ncbArcDay=1\ncbLog=1\n' \
  "$port" >"$work/folder/OrbikData.ini"

day=0
killed=0
for round in $(seq "$rounds"); do
  "$collect" --folder "$work/folder" --new --from 05.03.2024 >/dev/null 2>&1 &
  pid=$!
  sleep "$(awk -v r="$RANDOM" 'BEGIN { printf "%.3f", r / 32767 * 8 }')"
  if kill -KILL "$pid" 2>/dev/null; then killed=$((killed + 1)); fi
  wait "$pid" 2>/dev/null || true
  if [ $((RANDOM % 4)) -eq 0 ] && [ -d "$work/folder/Data/$(date +%F)" ]; then
    day=$((day + 1))
    mv "$work/folder/Data/$(date +%F)" "$work/folder/Data/$(date -d "-$day days" +%F)"
  fi
done
"$collect" --folder "$work/folder" --new --from 05.03.2024 --quiet

# Every row of every kind's files, all days and copies: each record once, none missing.
check() {
  local suffix=$1 expected=$2
  local rows
  rows=$(find "$work/folder/Data" -regextype posix-extended -regex ".*/[0-9]{4}$suffix(~[0-9]+)?\.csv" \
    -exec sh -c 'tail -n +5 "$1"' sh {} \; | tr -d '\r' | sort)
  local total unique
  total=$(printf '%s\n' "$rows" | grep -ac . || true)
  unique=$(printf '%s\n' "$rows" | grep -a . | sort -u | wc -l)
  echo "$suffix: $total rows, $unique records, $expected expected"
  [ "$total" -eq "$expected" ] && [ "$unique" -eq "$expected" ]
}
echo "$rounds rounds, $killed killed before their end, $day day changes"
check H0 103 && check A0 5 && check LOG 8 && echo "every record exactly once"
