#!/usr/bin/env bash
# Runs a dialog program offscreen with the window probe: its window must open with CAPTION and,
# closed as by the close box, the program must end with status 0.
# Usage: open-and-close.sh PROGRAM CAPTION PLUGIN_DIR
set -euo pipefail
program=$1 caption=$2 plugin_dir=$3
shown=$(QT_QPA_PLATFORM=offscreen QT_PLUGIN_PATH="$plugin_dir" QT_QPA_GENERIC_PLUGINS=toolwindowprobe \
  timeout 30 "$program")
if [ "$shown" != "window: $caption" ]; then
  echo "$program showed '${shown}', not the window '$caption'" >&2
  exit 1
fi
echo "$program: opened '$caption' and closed"
