#!/usr/bin/env bash
# Keeps the Windows code honest where no Qt for Windows is at hand: every source file that holds a
# _WIN32 branch, or includes a header of ours that holds one, is compiled for Windows by the
# MinGW-w64 cross compiler in syntax-only mode, against Qt's headers and the build's generated
# headers, with warnings as errors; and the executable's version resource is compiled too.
# Windows-only calls that do not compile fail the check.
#   scripts/check-windows-syntax.sh BUILD_DIR QT_HEADERS_DIR
set -euo pipefail
build=$(realpath "$1")
qt=$2
cd "$(dirname "$0")/.."
compiler=x86_64-w64-mingw32-g++-posix
command -v "$compiler" >/dev/null ||
  { echo "check-windows-syntax: $compiler is missing (scripts/install-deps.sh)" >&2; exit 1; }

folders=(app meters modbus sim tests tools)
[ -d collect ] && folders+=(collect)
mapfile -t headers < <(grep -rlw --include='*.h' _WIN32 "${folders[@]}")
mapfile -t sources < <(
  {
    grep -rlw --include='*.cpp' _WIN32 "${folders[@]}"
    for header in "${headers[@]}"; do
      grep -rlF --include='*.cpp' "#include \"$header\"" "${folders[@]}" || true
    done
  } | sort -u)
[ ${#sources[@]} -gt 0 ] || { echo "check-windows-syntax: no source with a _WIN32 branch" >&2; exit 1; }

qt_includes=(-isystem "$qt")
for module in QtCore QtGui QtWidgets QtNetwork QtSerialPort QtSql QtTest; do
  qt_includes+=(-isystem "$qt/$module")
done
failed=0
for source in "${sources[@]}"; do
  includes=(-I. -I"$build/generated")
  # A Qt Test program includes the meta-object code that the build made for it.
  moc=$(find "$build" -path '*_autogen/include/*' -name "$(basename "$source" .cpp).moc" |
    head -n 1)
  [ -z "$moc" ] || includes+=(-I"$(dirname "$moc")")
  if "$compiler" -std=c++20 -fsyntax-only -Wall -Wextra -Werror "${includes[@]}" \
    "${qt_includes[@]}" "$source"; then
    echo "ok      $source"
  else
    echo "FAILED  $source"
    failed=1
  fi
done
resource=$build/generated/OrbikData.rc
if x86_64-w64-mingw32-windres -i "$resource" -o /dev/null -O coff; then
  echo "ok      $resource"
else
  echo "FAILED  $resource"
  failed=1
fi
exit "$failed"
