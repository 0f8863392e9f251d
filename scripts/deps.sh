#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Corvane need, and generates
# the locales the tests use. Quiet and quick when everything is already there.
set -euo pipefail

packages=(
  g++ clang cmake ninja-build ccache pkg-config
  qt6-base-dev libgl-dev libusb-1.0-0-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth imagemagick
  xdotool xclip poppler-utils fonts-dejavu-core locales
  dpkg-dev desktop-file-utils shared-mime-info xdg-utils libglib2.0-bin
  nlohmann-json3-dev gdal-bin nodejs
)
# Independent readers that the export tests check LAS and GeoJSON files with (Node, global);
# geojsonhint 3.3 needs a package from outside the registry, 3.2 does not.
npm_packages=(las-js@3.4.2 @mapbox/geojsonhint@3.2.0)
# Number and date texts are tested in these locales as well as in C.
locales=(de_DE.UTF-8 en_US.UTF-8)

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
need_root() {
  if [ -n "$sudo" ] && ! command -v sudo >/dev/null; then
    echo "Need root (or sudo) to $1" >&2
    exit 1
  fi
}

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  need_root "install: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Listed in /etc/locale.gen, so that any later locale-gen keeps them; locale -a spells them in
# lower case without the dash (de_DE.utf8).
available="$(locale -a 2>/dev/null | tr '[:upper:]' '[:lower:]')"
generate=0
for l in "${locales[@]}"; do
  spelled="$(tr '[:upper:]' '[:lower:]' <<<"${l/UTF-8/utf8}")"
  grep -qx "$spelled" <<<"$available" || generate=1
  if ! grep -qx "$l UTF-8" /etc/locale.gen 2>/dev/null; then
    need_root "add $l to /etc/locale.gen"
    if grep -qx "# $l UTF-8" /etc/locale.gen 2>/dev/null; then
      $sudo sed -i "s/^# $l UTF-8\$/$l UTF-8/" /etc/locale.gen
    else
      echo "$l UTF-8" | $sudo tee -a /etc/locale.gen >/dev/null
    fi
    generate=1
  fi
done
if [ "$generate" -eq 1 ]; then
  echo "Generating locales: ${locales[*]}"
  need_root "generate locales"
  $sudo locale-gen >/dev/null
fi

# Node's own npm comes with some builds of nodejs; Debian's is a package of its own.
if ! command -v npm >/dev/null; then
  need_root "install: npm"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get install -y -qq --no-install-recommends npm >/dev/null
fi
npm_missing=()
for p in "${npm_packages[@]}"; do
  npm ls -g --depth=0 "$p" >/dev/null 2>&1 || npm_missing+=("$p")
done
if [ ${#npm_missing[@]} -gt 0 ]; then
  echo "Installing (npm, global): ${npm_missing[*]}"
  need_root "install: ${npm_missing[*]}"
  $sudo npm install -g --no-audit --no-fund --loglevel=error "${npm_missing[@]}" >/dev/null
fi
