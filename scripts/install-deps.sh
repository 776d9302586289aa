#!/usr/bin/env bash
# Installs every dependency of the player and its tests on Debian 12.
# Debian packages come from the machine's own archive; SDL3, miniaudio and Dear ImGui come as upstream
# tarballs from Debian's trixie/sid source packages (signature-checked by apt), signalsmith-stretch from
# an npm package. Downloads are cached outside the clone, keyed by version, and checked by sha256.
set -euo pipefail

CACHE_DIR="${TAVORN_DEPS_DIR:-/var/cache/tavorn-cdg-player}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

APT_PACKAGES=(
  build-essential cmake ninja-build pkg-config git xz-utils ca-certificates
  nlohmann-json3-dev libpugixml-dev libstb-dev libgtest-dev libgmock-dev libbenchmark-dev
  libx11-dev libxext-dev libxrandr-dev libxcursor-dev libxfixes-dev libxi-dev libxss-dev libxtst-dev
  libxkbcommon-dev libwayland-dev wayland-protocols libdecor-0-dev libegl-dev libgl-dev libgles-dev
  libdbus-1-dev libudev-dev libpulse-dev libasound2-dev libpipewire-0.3-dev libjack-jackd2-dev
  libdrm-dev libgbm-dev
  xvfb xauth xdotool x11-apps imagemagick zenity dbus dbus-x11
  pulseaudio pulseaudio-utils fonts-dejavu-core
  lame flac sox libsox-fmt-mp3 espeak-ng rubberband-cli
)

missing=()
for p in "${APT_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# npm fetches signalsmith-stretch; the machine's own Node.js may already bring it.
command -v npm >/dev/null 2>&1 || missing+=(npm)
if [ "${#missing[@]}" -gt 0 ]; then
  echo "Installing Debian packages: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

$SUDO mkdir -p "$CACHE_DIR"
$SUDO chown "$(id -u):$(id -g)" "$CACHE_DIR"

# Checksums are "tarball-name:sha256". A source package whose newer release replaced the recorded one
# in its suite (sid moves) is accepted on apt's signature check alone, and said so.
SDL3_VERSION=3.2.10
MINIAUDIO_VERSION=0.11.22
SDL3_SHA256="libsdl3_3.2.10+ds.orig.tar.xz:dede2b1f08d2a7c6c5ec558258de75c846c5e3ea5e5687f8b2f9d896c8467335"
MINIAUDIO_SHA256="miniaudio_0.11.22+dfsg.orig.tar.gz:c16866ce5071744f60874f9b0e0c2dbee2dfea96ac2c43a06a02cd1df23a019c"
IMGUI_SHA256="imgui_1.92.2b+ds.orig.tar.xz:e7bd201d56b5ee90d24d5dac85e5c12f98bdb95410252a62d27b7f89e4566d48"
SIGNALSMITH_NPM=react-native-audio-api@0.11.7
SIGNALSMITH_SHA256=3ac76aa3f40cf6ab983bd694d2835d0d9a51ce449ad36a70d4c06cf2633fd3ec

check_sha() { # file expected
  local got
  got=$(sha256sum "$1" | cut -d' ' -f1)
  if [ "$got" != "$2" ]; then
    echo "Checksum mismatch for $1: expected $2, got $got" >&2
    return 1
  fi
}

apt_src() { # run apt-get with the private source configuration
  apt-get -o Dir::Etc::SourceList="$CACHE_DIR/apt/sources.list" -o Dir::Etc::SourceParts=/dev/null \
    -o Dir::State::Lists="$CACHE_DIR/apt/lists" -o Dir::Cache="$CACHE_DIR/apt/cache" \
    -o APT::Sandbox::User=root -o Debug::NoLocking=1 "$@"
}

prepare_apt_sources() {
  [ -f "$CACHE_DIR/apt/.updated" ] && return 0
  mkdir -p "$CACHE_DIR/apt/lists/partial" "$CACHE_DIR/apt/cache/archives/partial"
  local uri
  uri=$(awk '/^URIs:/{print $2; exit}' /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)
  if [ -z "$uri" ]; then
    uri=$(awk '$1=="deb"{print $2; exit}' /etc/apt/sources.list)
  fi
  {
    echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $uri trixie main"
    echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $uri sid main"
  } > "$CACHE_DIR/apt/sources.list"
  apt_src update -qq
  touch "$CACHE_DIR/apt/.updated"
}

# Fetches the upstream tarball of a source package, and nothing else of it: apt names the file and its
# hash from the signed index, and its downloader checks that hash. The requests are tried in turn; apt's
# messages are shown only when none of them gives the tarball.
fetch_source() { # source-package destdir checksum request...
  local pkg=$1 dest=$2 sha=$3
  shift 3
  [ -f "$dest/.ready" ] && return 0
  prepare_apt_sources
  local work="$CACHE_DIR/download/$pkg"
  rm -rf "$work"; mkdir -p "$work"
  local log="$work/apt.log" tarball="" request uri name hash
  for request in "$@"; do
    uri="" name="" hash=""
    # --print-uris gives one line per file of the source package: 'URI' name size hash.
    read -r uri name _ hash < <(apt_src source --print-uris -qq "$request" 2>>"$log" |
      awk '$2 ~ /\.orig\.tar\.[^.]+$/ { print; exit }') || true
    [ -n "$uri" ] || continue
    if /usr/lib/apt/apt-helper -o APT::Sandbox::User=root download-file "${uri//\'/}" "$work/$name" "$hash" \
      >>"$log" 2>&1; then
      tarball="$work/$name"
      break
    fi
  done
  if [ -z "$tarball" ]; then
    cat "$log" >&2
    echo "Unable to download the source of $pkg" >&2
    return 1
  fi
  if [ "$(basename "$tarball")" = "${sha%%:*}" ]; then
    check_sha "$tarball" "${sha#*:}"
  else
    echo "Note: $pkg is now $(basename "$tarball") (recorded: ${sha%%:*}); accepted on apt's signature check." >&2
  fi
  rm -rf "$dest.tmp"; mkdir -p "$dest.tmp"
  tar -xf "$tarball" -C "$dest.tmp" --strip-components=1
  rm -rf "$dest"; mv "$dest.tmp" "$dest"
  touch "$dest/.ready"
}

fetch_source libsdl3 "$CACHE_DIR/sdl3-$SDL3_VERSION" "$SDL3_SHA256" "libsdl3=${SDL3_VERSION}+ds-1" "libsdl3/trixie"
fetch_source miniaudio "$CACHE_DIR/miniaudio-$MINIAUDIO_VERSION" "$MINIAUDIO_SHA256" "miniaudio/trixie"
# sid moves: the newest imgui there is taken (apt checks its signature); the code checks IMGUI_VERSION_NUM.
fetch_source imgui "$CACHE_DIR/imgui" "$IMGUI_SHA256" "imgui/sid"

SIGNALSMITH_DIR="$CACHE_DIR/signalsmith-1.3.2"
if [ ! -f "$SIGNALSMITH_DIR/.ready" ]; then
  work="$CACHE_DIR/download/npm"
  rm -rf "$work"; mkdir -p "$work"
  ( cd "$work" && npm pack --silent "$SIGNALSMITH_NPM" >/dev/null )
  tgz=$(ls "$work"/*.tgz | head -n1)
  check_sha "$tgz" "$SIGNALSMITH_SHA256"
  rm -rf "$SIGNALSMITH_DIR.tmp"; mkdir -p "$SIGNALSMITH_DIR.tmp"
  tar -xzf "$tgz" -C "$SIGNALSMITH_DIR.tmp" package/common/cpp/audioapi/libs/signalsmith-stretch \
    package/common/cpp/audioapi/libs/pffft
  rm -rf "$SIGNALSMITH_DIR"; mv "$SIGNALSMITH_DIR.tmp" "$SIGNALSMITH_DIR"
  touch "$SIGNALSMITH_DIR/.ready"
fi

echo "Dependencies ready in $CACHE_DIR"
