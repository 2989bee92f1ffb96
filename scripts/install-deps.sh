#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running, testing and packaging OrbikData need,
# where missing.
set -euo pipefail
# clang and libclang-rt-14-dev (libFuzzer and the sanitizer runtimes) build the fuzz harnesses.
packages=(build-essential cmake qt6-base-dev qt6-base-dev-tools qt6-serialport-dev libgl-dev
  # the data window's chart
  qt6-charts-dev
  fonts-liberation2 fonts-dejavu-core
  # the store: Qt's SQL drivers, and the PostgreSQL server the tests start
  libqt6sql6-sqlite libqt6sql6-psql postgresql
  # the monthly reports: XLSX writing, and the tests' independent readers of PDF and XLSX
  libxlsxwriter-dev poppler-utils python3-openpyxl
  # the fuzz harnesses
  clang libclang-rt-14-dev
  # the Debian package and its checks
  dpkg-dev help2man librsvg2-bin lintian desktop-file-utils xvfb x11-utils
  # the Windows branches compiled for Windows, syntax only
  g++-mingw-w64-x86-64-posix)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi
