#!/usr/bin/env bash
# Installs what the build needs ("run") or what the build and the tests need ("test").
# Idempotent and quick when everything is already there.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-run}

run_packages=(
  cmake g++ ninja-build pkg-config python3
  libimgui-dev libglfw3-dev python3-glad libcurl4-openssl-dev nlohmann-json3-dev libfmt-dev
  libtclap-dev libstb-dev libnotify-dev fonts-roboto-unhinted python3-fonttools
  libgl1-mesa-dri xdg-utils
)
test_packages=(
  libgtest-dev libbenchmark-dev xvfb xauth xdotool imagemagick curl clang
  dbus dbus-x11 dunst x11-utils libx11-dev libxtst-dev dbus-bin libglib2.0-bin
)
# libFuzzer's runtime, which clang only recommends: the service answer readers' fuzz target.
test_packages+=(libclang-rt-14-dev)

packages=("${run_packages[@]}")
if [ "$mode" = test ]; then
  packages+=("${test_packages[@]}")
fi
command -v npm > /dev/null || packages+=(npm)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2> /dev/null | grep -q 'install ok installed' || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Font Awesome 6 Free Solid, pinned, from the npm package.
fa_version=6.1.1
fa_dir=.deps/fontawesome-free-$fa_version
if [ ! -f "$fa_dir/webfonts/fa-solid-900.ttf" ]; then
  mkdir -p .deps
  tarball=$(cd .deps && npm pack --silent "@fortawesome/fontawesome-free@$fa_version")
  mkdir -p "$fa_dir"
  tar -xzf ".deps/$tarball" -C "$fa_dir" --strip-components=1 package/webfonts package/LICENSE.txt
  rm -f ".deps/$tarball"
fi
