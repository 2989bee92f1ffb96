#!/usr/bin/env bash
# Checks a built package as a user would meet it: lintian finds no error in it, its menu entry is
# valid, its version is that of every command, and its programs run from the unpacked package:
# the simulator's and the command-line reader's help, and the window, shown on a virtual display
# from a read-only program folder, with its files in the user's data folder.
#   scripts/check-package.sh orbikdata_<version>_<arch>.deb
set -euo pipefail
package=$(realpath "$1")
scratch=$(mktemp -d)
pids=()
cleanup() {
  [ ${#pids[@]} -eq 0 ] || kill "${pids[@]}" 2>/dev/null || true
  chmod -R u+w "$scratch" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() {
  echo "check-package: $*" >&2
  exit 1
}

lintian --fail-on error "$package" || fail "lintian reports errors"

root=$scratch/root
dpkg-deb -x "$package" "$root"
bin=$root/usr/bin
desktop-file-validate "$root/usr/share/applications/orbikdata.desktop" ||
  fail "the menu entry is not valid"

version=$(dpkg-deb -f "$package" Version)
programs=(OrbikData orbik-metersim)
[ -x "$bin/orbik-collect" ] && programs+=(orbik-collect)
[ -x "$bin/orbik-store" ] && programs+=(orbik-store)
[ -x "$bin/orbik-report" ] && programs+=(orbik-report)
for program in "${programs[@]}"; do
  said=$("$bin/$program" --version)
  [ "$said" = "$program $version" ] || fail "$program --version says \"$said\", the package $version"
  help=$("$bin/$program" --help) || fail "$program --help fails"
  [ -n "$help" ] || fail "$program --help says nothing"
done
zcat "$root/usr/share/doc/orbikdata/changelog.gz" | head -n 1 | grep -qF "orbikdata ($version)" ||
  fail "the changelog's top entry is not $version"

# The window on a virtual display. The unpacked programs' folder is made read-only, as an
# installed program's is: for root by a read-only mount in a mount namespace of its own.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$scratch/display" 2>"$scratch/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do
  [ -s "$scratch/display" ] && break
  sleep 0.1
done
[ -s "$scratch/display" ] || fail "Xvfb did not start: $(cat "$scratch/xvfb.log")"
DISPLAY=:$(cat "$scratch/display")
export DISPLAY
chmod -R a-w "$root"
find "$root" | sort >"$scratch/before"
run_window=(env XDG_DATA_HOME="$scratch/data" HOME="$scratch/home" QT_QPA_PLATFORM=xcb
  "$bin/OrbikData")
if [ "$(id -u)" -eq 0 ]; then
  # shellcheck disable=SC2016 # the inner shell expands them
  unshare --mount sh -c 'mount --bind "$0" "$0" && mount -o remount,bind,ro "$0" && exec "$@"' \
    "$root" "${run_window[@]}" >"$scratch/window.log" 2>&1 &
else
  "${run_window[@]}" >"$scratch/window.log" 2>&1 &
fi
window_pid=$!
pids+=("$window_pid")

# Shown: a viewable top-level window with the program's caption.
shown=""
for _ in $(seq 150); do
  kill -0 "$window_pid" 2>/dev/null || fail "the window ended: $(cat "$scratch/window.log")"
  id=$(xwininfo -root -children 2>/dev/null | grep -F '"Программа чтения данных "ОРБИК ДАТА"' |
    grep -F "Версия: $version" | awk '{print $1}' | head -n 1 || true)
  if [ -n "$id" ] && xwininfo -id "$id" | grep -q 'Map State: IsViewable'; then
    shown=yes
    break
  fi
  sleep 0.2
done
[ -n "$shown" ] || fail "the window was not shown: $(cat "$scratch/window.log")"
[ -d "$scratch/data/OrbikData" ] || fail "no program folder in the user's data folder"
find "$root" | sort | cmp -s - "$scratch/before" || fail "the window wrote beside itself"
echo "check-package: $(basename "$package") is fine"
