#!/usr/bin/env bash
# Redoes ui/desktop/tarnvel.ico, the Windows programs' icon, from the Linux icons beside it: 16, 32 and
# 48 pixels as bitmaps (what Windows XP reads), 256 as PNG (Vista and later). Needs ImageMagick.
set -euo pipefail
cd "$(dirname "$0")/../ui/desktop"
convert tarnvel-256.png \
  \( -clone 0 -resize 16x16 \) \( -clone 0 -resize 32x32 \) \( tarnvel-48.png \) \( -clone 0 \) \
  -delete 0 -alpha on tarnvel.ico
identify tarnvel.ico
