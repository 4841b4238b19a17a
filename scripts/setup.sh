#!/usr/bin/env bash
# Installs what building, running and testing need on Debian 12 (as root). Idempotent: it does
# nothing when every package is already there. npm fetches the signature tests' reference
# verifier. fonts-wine is Wine's own Marlett (and Tahoma),
# which Wine's caption buttons draw their symbols with; osslsigncode signs releases; python3-pil
# and fonts-noto-cjk draw the launch picture at build time. libcurl asks for the panel's time
# stamps at build time; libxml2 is the canonical XML tests' reference.
set -euo pipefail
packages=(
  cmake ninja-build git python3 ca-certificates
  g++-mingw-w64-x86-64-posix mingw-w64-tools binutils-mingw-w64-x86-64 libz-mingw-w64-dev
  googletest clang libclang-rt-14-dev libgtest-dev zlib1g-dev libssl-dev
  libcurl4-openssl-dev libxml2-dev
  wine wine64 xvfb xauth x11-utils xdotool imagemagick fonts-noto-cjk fonts-wine python3-pil
  osslsigncode openssl npm
)
missing=()
for p in "${packages[@]}"; do
  # Node's own nodejs package (NodeSource's) brings npm with it and conflicts with Debian's npm:
  # an npm that runs will do.
  if [ "$p" = npm ] && command -v npm >/dev/null; then continue; fi
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
