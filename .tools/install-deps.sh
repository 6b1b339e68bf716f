#!/usr/bin/env bash
# Installs what building and testing the panel needs, and nothing twice:
# Debian packages that are missing, then the npm workspaces when the lock file changed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

packages=(
  # shell build
  cmake g++ make pkg-config libgtk-3-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev libxext-dev nlohmann-json3-dev libgtest-dev libgmock-dev
  # the Wayland backend docks the panel as a layer-shell surface
  libgtk-layer-shell-dev
  # EGL's headers: the shell keeps every GL driver out of its own process
  libegl-dev
  # shell checks: lint, fuzzing, the Windows cross-build of the core
  clang clang-format clang-tidy libclang-rt-14-dev g++-mingw-w64-x86-64-posix
  # the Windows build's tests run under Wine (64-bit only: no i386 packages needed)
  wine wine64
  # a real display for the shell's tests, a window manager and X tools
  xvfb xauth openbox xcompmgr xdotool x11-utils iproute2
  # the X test client counts what the panel draws (the idle benchmark)
  libxdamage-dev
  # the shell's X tests are driven by Python's standard library
  python3
  # browser tests drive Debian's own Chromium
  chromium
  # voice: a spoken phrase for the fake and the virtual microphone, an audio server the shell records
  # from, and the GStreamer pieces WebKitGTK captures audio with
  espeak-ng pulseaudio pulseaudio-utils gstreamer1.0-pulseaudio gstreamer1.0-plugins-good
  # `make install` checks the menu and autostart entries it writes
  desktop-file-utils
  # the page's artwork: SVG sources rendered to PNG and WebP (desktop/page/art-src/render.sh)
  librsvg2-bin imagemagick
)

# ...and every package that brings a program the tests, benchmarks or tools start.
while read -r program package; do
  [[ -z $program || $program == \#* ]] || packages+=("$package")
done <"$root/.tools/programs.txt"

missing=()
for package in $(printf '%s\n' "${packages[@]}" | sort -u); do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
if ((${#missing[@]})); then
  echo "install-deps: installing ${missing[*]}"
  sudo=""
  [[ $(id -u) -eq 0 ]] || sudo="sudo"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The WebView2 SDK for the Windows build: the NuGet package at the version the project file pins,
# restored with the .NET SDK into desktop/shell/packages/ (git-ignored), once per version.
webview2_project="$root/desktop/shell/cmake/webview2-sdk.csproj"
webview2_version=$(sed -n 's/.*Include="Microsoft.Web.WebView2" Version="\([^"]*\)".*/\1/p' "$webview2_project")
nuget_folder="$root/desktop/shell/packages"
if [[ ! -f "$nuget_folder/microsoft.web.webview2/$webview2_version/build/native/include/WebView2.h" ]]; then
  if command -v dotnet >/dev/null; then
    mkdir -p "$nuget_folder/restore"
    cp "$webview2_project" "$nuget_folder/restore/"
    if ! DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 dotnet restore "$nuget_folder/restore/webview2-sdk.csproj" \
      --packages "$nuget_folder" >"$nuget_folder/restore/restore.log" 2>&1; then
      echo "install-deps: the WebView2 SDK $webview2_version could not be restored (see $nuget_folder/restore/restore.log):" \
        "the Windows build goes on without zul-desktop.exe" >&2
    fi
  else
    echo "install-deps: no .NET SDK (dotnet): the WebView2 SDK is not restored, so the Windows build" \
      "goes on without zul-desktop.exe" >&2
  fi
fi

if ! command -v node >/dev/null; then
  echo "install-deps: Node.js 20 is required (node not found)" >&2
  exit 1
fi

# npm ci again only when the lock file is newer than the last install.
stamp="$root/node_modules/.zul-installed"
if [[ ! -f "$stamp" || "$root/package-lock.json" -nt "$stamp" ]]; then
  (cd "$root" && npm ci --no-audit --no-fund)
  touch "$stamp"
fi

"$root/.tools/check-programs.sh"
