#!/usr/bin/env bash
# Installs the Debian 12 packages the build and the tests need (run as root).
# Does nothing when everything is already there, so the run and test commands
# can call it every time.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-image-formats-plugins libgl-dev
  libopencv-dev libopencv-contrib-dev
  libgsf-1-dev libexiv2-dev libpugixml-dev libpng-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-liberation2 fonts-dejavu-core xvfb xauth locales
  libx11-dev libxtst-dev
  qt6-translations-l10n
  python3-ezdxf
  python3-olefile
  poppler-utils
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  if [ "$(id -u)" -ne 0 ]; then
    echo "Не хватает пакетов: ${missing[*]}. Запустите от имени root." >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The number I/O tests run under a Russian locale with a decimal comma.
if ! locale -a 2>/dev/null | grep -qi '^ru_RU\.utf-\?8$'; then
  if [ "$(id -u)" -eq 0 ]; then
    localedef -i ru_RU -f UTF-8 ru_RU.UTF-8
  fi
fi
