#!/usr/bin/env bash
# Builds the Debian package from this build, unpacks it into a fresh root and runs the installed
# programs from there: the app, kadrel-cli on a video it renders, the gateway; then lintian,
# which may find neither errors nor warnings.
# usage: package_test.sh BUILD_DIR WORK_DIR
set -euo pipefail
build=$1 work=$2
rm -rf "$work" && mkdir -p "$work"
fail() { echo "FAILED: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$work/cpack" >"$work/cpack.log") || { cat "$work/cpack.log"; fail cpack; }
deb=$(ls "$work"/cpack/kadrel_*.deb)
echo "package: $deb"

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
[[ $depends == *libc6* && $depends == *libqt6gui6* ]] || fail "dependencies not computed: $depends"
[[ $depends != *-dev* ]] || fail "a development package among the dependencies: $depends"
recommends=$(dpkg-deb -f "$deb" Recommends)
[[ $recommends == *qml6-module-qtwebengine* ]] || fail "the browser's QML modules are not recommended: $recommends"

root=$work/root
dpkg -x "$deb" "$root"
bin=$root/usr/bin
for file in usr/bin/kadrel usr/bin/kadrel-cli usr/bin/kadrel-gateway \
    usr/share/kadrel/logoHome.svg usr/share/applications/org.example.kadrel.desktop \
    usr/share/metainfo/org.example.kadrel.metainfo.xml \
    usr/share/icons/hicolor/scalable/apps/org.example.kadrel.svg \
    usr/share/man/man1/kadrel-cli.1.gz usr/lib/systemd/user/kadrel-capture@.service \
    usr/lib/systemd/system/kadrel-gateway.service usr/lib/sysusers.d/kadrel-gateway.conf; do
  [ -e "$root/$file" ] || fail "$file is not in the package"
done
for plugin in camera video; do
  [ -e "$root/usr/lib/kadrel/kadrel-$plugin-ffmpeg.so" ] || fail "no $plugin plugin"
done
[ -e "$root/usr/lib/kadrel/kadrel-webview-webengine.so" ] || fail "no web view plugin"

# Nothing of the build tree may be needed: the variables that point there are cleared.
unset KADREL_ASSETS_DIR KADREL_PLUGIN_DIR
export QT_QPA_PLATFORM=offscreen HOME=$work/home
mkdir -p "$HOME"

version=$("$bin/kadrel" --version)
[ "$version" = "Kadrel $KADREL_VERSION" ] || fail "kadrel --version said '$version'"

# A start without a camera ends by itself after its message; the artwork must have been found.
timeout 120 "$bin/kadrel" --camera none --private-dir "$work/private" \
  --storage-root "$work/storage" 2>"$work/app.err" || true
if grep -q "no artwork folder" "$work/app.err"; then fail "$(cat "$work/app.err")"; fi

mkdir -p "$work/frames"
ffmpeg -loglevel error -f lavfi -i testsrc2=size=64x48:rate=1 -frames:v 3 "$work/frames/frame%d.png"
"$bin/kadrel-cli" render --fps 10 --out "$work/video.flv" "$work/frames" >/dev/null
info=$("$bin/kadrel-cli" info "$work/video.flv")
echo "$info"
[[ $info == *"Size: 64 x 48"* && $info == *"Frames: 3"* ]] || fail "kadrel-cli info: $info"
# Decoding every frame goes through the installed video plugin.
decoded=$("$bin/kadrel-cli" info --frames "$work/video.flv")
[[ $decoded == *"Frames: 3"* ]] || fail "kadrel-cli info --frames: $decoded"

"$bin/kadrel-gateway" --help | grep -q -- "--listen" || fail "kadrel-gateway --help"

# The units start the installed programs.
grep -q "^ExecStart=/usr/bin/kadrel-cli capture" "$root/usr/lib/systemd/user/kadrel-capture@.service" ||
  fail "kadrel-capture@.service does not start /usr/bin/kadrel-cli"
grep -q "^ExecStart=/usr/bin/kadrel-gateway" "$root/usr/lib/systemd/system/kadrel-gateway.service" ||
  fail "kadrel-gateway.service does not start /usr/bin/kadrel-gateway"

lintian --fail-on error,warning --no-tag-display-limit "$deb" | tee "$work/lintian.log" || fail "lintian errors or warnings"
echo "package test passed"
