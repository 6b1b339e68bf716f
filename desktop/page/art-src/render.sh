#!/usr/bin/env bash
# Renders the page's artwork from the SVG sources here into the files the page names.
# Needs rsvg-convert (librsvg2-bin) and ImageMagick's convert; both come from .tools/install-deps.sh.
set -euo pipefail
src=$(cd "$(dirname "$0")" && pwd)
page=$(dirname "$src")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$page/art" "$page/logos"

png() { # source width output
  rsvg-convert -w "$2" "$src/$1.svg" -o "$3"
}
webp() { # source width output
  png "$1" "$2" "$tmp/$1.png"
  convert "$tmp/$1.png" -strip -define webp:method=6 -quality 82 "$3"
}

png zul-mark 256 "$page/zul-mark.png"
png zul-mark 64 "$page/favicon.png"
webp wave-dark 720 "$page/art/wave-dark.webp"
webp hero-girl 480 "$page/art/hero-girl.webp"
webp ready-card 280 "$page/art/ready-card.webp"
webp system-card 1280 "$page/art/system-card.webp"
webp device-phone 240 "$page/art/device-phone.webp"
webp device-pc 240 "$page/art/device-pc.webp"
png chrome 64 "$page/logos/chrome.png"
png vscode 64 "$page/logos/vscode.png"
for logo in claude freelancer codex; do cp "$src/$logo.svg" "$page/logos/$logo.svg"; done
echo "artwork rendered into ${page#"$PWD"/}"
