#!/usr/bin/env bash
# The window's X11 class is the desktop entry's StartupWMClass, so the desktop matches the
# running window to its menu entry. usage: window_class.sh KADREL DESKTOP_FILE WORK_DIR
set -euo pipefail
program=$1 entry=$2 work=$3
wanted=$(sed -n 's/^StartupWMClass=//p' "$entry")
rm -rf "$work" && mkdir -p "$work"
cat >"$work/probe.sh" <<PROBE
"$program" -platform xcb --camera test --private-dir "$work/private" \
  --storage-root "$work/storage" 2>/dev/null &
window=\$(timeout 120 xdotool search --sync --onlyvisible --name '^Kadrel\$' | head -n1)
xprop -id "\$window" WM_CLASS
kill \$! 2>/dev/null || true
PROBE
got=$(xvfb-run -a bash "$work/probe.sh")
echo "$got"
# WM_CLASS(STRING) = "instance", "class"
class=$(echo "$got" | sed -n 's/.*= ".*", "\(.*\)"/\1/p')
[ "$class" = "$wanted" ] || { echo "window class '$class', StartupWMClass '$wanted'"; exit 1; }
