#!/usr/bin/env bash
# Installs every Debian package Quillmark needs to build, run and test. Safe to run again:
# it only calls apt-get when something is missing.
set -euo pipefail

packages=(
  # toolchain
  cmake ninja-build g++ ccache clang libclang-rt-14-dev pkg-config git
  # client
  qt6-base-dev libcurl4-openssl-dev fontconfig
  # report fonts: the metric twins of Times New Roman and Arial, and Noto Naskh / Sans Arabic for
  # Urdu and other Arabic-script names (DejaVu lacks letters such as U+06D2 and U+06C1)
  fonts-liberation2 fonts-noto-core
  # server
  libboost-dev libssl-dev openssl libsoci-dev libsqlite3-dev libpq-dev libsodium-dev
  libcli11-dev libspdlog-dev
  # both
  libpugixml-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev postgresql ledger
  # the fault harness's TLS scan
  sslscan
  # PDF checks in the report tests (pdftotext, pdffonts, pdfinfo, pdftoppm)
  poppler-utils
  # window titles read back from an X server in the window tests
  xvfb xauth libxcb1-dev
  # the package test: dependencies of the Debian packages, and checks of the desktop entry, the
  # icon and the systemd unit
  dpkg-dev desktop-file-utils libxml2-utils systemd
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
