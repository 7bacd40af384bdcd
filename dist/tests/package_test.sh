#!/usr/bin/env bash
# Builds the Debian packages from a clean copy of the source with dpkg-buildpackage, checks their
# declarations, hardening and maintainer scripts, unpacks them into a fresh root and runs the
# installed programs from there; then lintian, pedantic, and what each package would install
# into a minimal system.
# usage: package_test.sh SOURCE_DIR WORK_DIR
set -euo pipefail
source=$1 work=$2
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work" && mkdir -p "$work"
fail() { echo "FAILED: $*" >&2; exit 1; }

# Build-Depends hold the build's packages of scripts/packages.txt, and only packages from it.
listed=$(grep -v -E '^\s*(#|$)' "$source/scripts/packages.txt" | sort -u)
build_depends=$(sed -n '/^Build-Depends:/,/^[A-Z]/p' "$source/debian/control" | sed '$d' |
  sed 's/^Build-Depends://' | tr ',' '\n' | sed 's/[[:space:]]//g; s/(.*//' | grep -v '^$' |
  grep -v -E '^(debhelper-compat|dh-sequence-)' | sort -u)
unlisted=$(comm -13 <(echo "$listed") <(echo "$build_depends"))
[ -z "$unlisted" ] || fail "Build-Depends not in scripts/packages.txt: $unlisted"
# The packages that only the tests, benches and fuzz targets use (development packages, and the
# store the object store tests start), and dpkg-dev, a tool of the packaging itself.
not_built_with="googletest libgtest-dev libgmock-dev libcpp-httplib-dev libclang-rt-14-dev dpkg-dev
  ceph-mon ceph-osd radosgw ceph-common curl"
missing=$(comm -23 <(echo "$listed" | grep -- '-dev$') <(echo "$build_depends") |
  grep -v -x -F -f <(tr ' ' '\n' <<<"$not_built_with") || true)
[ -z "$missing" ] || fail "development packages missing from Build-Depends: $missing"

# A clean clone: the files git knows, with the changes not yet committed.
version=$(dpkg-parsechangelog -l "$source/debian/changelog" -S Version)
tree=$work/src/kadrel-${version%-*}
mkdir -p "$tree"
git -C "$source" ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' file; do [ -e "$source/$file" ] && printf '%s\0' "$file"; done |
  tar -C "$source" --null --files-from=- -cf - | tar -xf - -C "$tree"
(cd "$tree" && DEB_BUILD_OPTIONS=parallel=4 dpkg-buildpackage -us -uc -b >"$work/build.log" 2>&1) ||
  { tail -50 "$work/build.log"; fail dpkg-buildpackage; }
debs=$work/src
deb() { echo "$debs/$1_${version}_$2.deb"; }
for package in kadrel kadrel-cli kadrel-gateway kadrel-webview; do
  for name in "$package" "$package-dbgsym"; do
    [ -e "$(deb "$name" amd64)" ] || fail "no package $name"
  done
done
[ -e "$(deb kadrel-data all)" ] || fail "no package kadrel-data"

field() { dpkg-deb -f "$(deb "$1" "${3:-amd64}")" "$2"; }
expect_field() {  # PACKAGE FIELD WORD...
  local package=$1 name=$2 value
  shift 2
  value=$(field "$package" "$name")
  for word in "$@"; do
    [[ ", $value," == *", $word"[\ ,]* ]] || fail "$package $name lacks $word: $value"
  done
}
expect_field kadrel Depends kadrel-cli kadrel-data libqt6gui6
expect_field kadrel Recommends kadrel-webview xdg-utils
expect_field kadrel Suggests "gnome-keyring | keepassxc"
# The FFmpeg plugins are opened at run time; their package needs the libraries they link.
expect_field kadrel-cli Depends libavdevice59 libavformat59 libavcodec59 libswscale6
expect_field kadrel-webview Depends qml6-module-qtwebengine libqt6webenginequick6
expect_field kadrel-gateway Depends "systemd | systemd-standalone-sysusers | systemd-sysusers"
# The gateway's browser copies are coded by the video plugin, which kadrel-cli ships.
expect_field kadrel-gateway Depends kadrel-cli
for package in kadrel-cli kadrel-gateway; do
  [[ $(field $package Depends) != *qt6* ]] || fail "$package depends on Qt: $(field $package Depends)"
done

# The gateway's user comes from sysusers, its unit is stopped on removal and restarted on upgrade.
control=$work/control
dpkg-deb -e "$(deb kadrel-gateway amd64)" "$control"
grep -q "systemd-sysusers.*kadrel-gateway.conf" "$control/postinst" || fail "no sysusers in postinst"
grep -q "systemctl --system daemon-reload" "$control/postinst" || fail "no daemon-reload in postinst"
grep -q "_dh_action=restart" "$control/postinst" || fail "no restart on upgrade"
grep -q "deb-systemd-invoke stop 'kadrel-gateway.service'" "$control/prerm" ||
  fail "the gateway is not stopped on removal"

root=$work/root
for file in "$debs"/*.deb; do [[ $file == *-dbgsym_* ]] || dpkg -x "$file" "$root"; done

# Hardened: every program and plugin is position-independent and bound now, with read-only
# relocations and a stack protector, and stripped; the programs call the fortified functions.
for elf in "$root"/usr/bin/kadrel* "$root"/usr/lib/*/kadrel/*.so; do
  headers=$(readelf -W -h -l -d "$elf")
  [[ $headers == *"DYN ("* ]] || fail "$elf is not position-independent"
  [[ $headers == *GNU_RELRO* ]] || fail "$elf has no RELRO"
  [[ $headers == *BIND_NOW* || $headers == *"FLAGS_1"*"NOW"* ]] || fail "$elf is not bound now"
  symbols=$(readelf -W --dyn-syms "$elf")
  [[ $symbols == *__stack_chk_fail* ]] || fail "$elf has no stack protector"
  [[ $elf != */bin/* || $symbols == *_chk@* ]] || fail "$elf calls no fortified functions"
  [ -z "$(readelf -W -S "$elf" | grep -E '\.debug_|\.comment')" ] || fail "$elf is not stripped"
done

bin=$root/usr/bin
for file in usr/share/kadrel/logoHome.svg usr/share/applications/org.example.kadrel.desktop \
    usr/share/metainfo/org.example.kadrel.metainfo.xml \
    usr/share/icons/hicolor/scalable/apps/org.example.kadrel.svg \
    usr/share/man/man1/kadrel-cli.1.gz usr/lib/systemd/user/kadrel-capture@.service \
    lib/systemd/system/kadrel-gateway.service usr/lib/sysusers.d/kadrel-gateway.conf \
    usr/share/doc/kadrel-gateway/examples/https.conf \
    usr/share/bash-completion/completions/kadrel usr/share/bash-completion/completions/kadrel-cli \
    usr/share/bash-completion/completions/kadrel-gateway usr/share/locale/de/LC_MESSAGES/kadrel.mo; do
  [ -e "$root/$file" ] || fail "$file is not in a package"
done
for size in 16 22 24 32 48 64 128 256 512; do
  icon=$root/usr/share/icons/hicolor/${size}x$size/apps/org.example.kadrel.png
  [ "$(file -b "$icon" | grep -o "$size x $size")" = "$size x $size" ] ||
    fail "no $size px icon: $(file -b "$icon" 2>&1)"
done

# Nothing of the build tree may be needed: the variables that point there are cleared.
unset KADREL_ASSETS_DIR KADREL_PLUGIN_DIR
export QT_QPA_PLATFORM=offscreen HOME=$work/home
mkdir -p "$HOME"

for program in kadrel kadrel-gateway; do
  said=$("$bin/$program" --version)
  [[ $said == *"$KADREL_VERSION"*"License GPL-3.0-or-later"* ]] || fail "$program --version said '$said'"
done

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

# With the https drop-in, the gateway takes its certificate and key from the credentials that
# systemd hands it: files that only its user can read, in the folder %d names.
grep -q '^Environment="KADREL_GATEWAY_TLS=--cert %d/tls.crt --key %d/tls.key"$' \
  "$root/usr/share/doc/kadrel-gateway/examples/https.conf" || fail "https.conf passes no %d paths"
credentials=$work/credentials
mkdir -p "$credentials"
openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -days 1 \
  -keyout "$credentials/tls.key" -out "$credentials/tls.crt" 2>/dev/null
chmod 0400 "$credentials"/tls.*
mkdir -p "$work/gateway-data"
timeout 60 "$bin/kadrel-gateway" --data "$work/gateway-data" --listen 127.0.0.1:0 \
  --cert "$credentials/tls.crt" --key "$credentials/tls.key" >"$work/gateway.out" 2>&1 &
gateway=$!
for _ in $(seq 100); do grep -q "^Serving on" "$work/gateway.out" && break; sleep 0.1; done
kill -TERM $gateway 2>/dev/null || true
wait $gateway || true
grep -q "^Serving on https://127.0.0.1:" "$work/gateway.out" ||
  fail "the gateway did not serve https: $(cat "$work/gateway.out")"

# The units start the installed programs.
grep -q "^ExecStart=/usr/bin/kadrel-cli capture" "$root/usr/lib/systemd/user/kadrel-capture@.service" ||
  fail "kadrel-capture@.service does not start /usr/bin/kadrel-cli"
grep -q "^ExecStart=/usr/bin/kadrel-gateway" "$root/lib/systemd/system/kadrel-gateway.service" ||
  fail "kadrel-gateway.service does not start /usr/bin/kadrel-gateway"

# The packages are not for Debian's archive, so the first entry closes no ITP bug.
lintian --pedantic --info --fail-on error,warning,info,pedantic --tag-display-limit 0 \
  --suppress-tags initial-upload-closes-no-bugs "$debs"/*.changes | tee "$work/lintian.log" ||
  fail "lintian: $(cat "$work/lintian.log")"

# What each package adds to a minimal system: Debian's required packages and what they need.
python3 "$here/minimal_status.py" /var/lib/dpkg/status "$work/minimal-status"
installs() {
  apt-get install -s --no-install-recommends -o Dir::State::status="$work/minimal-status" "$@" \
    >"$work/simulated.log" 2>&1 || fail "apt-get cannot install $*: $(tail -5 "$work/simulated.log")"
  grep '^Inst ' "$work/simulated.log"
}
for package in kadrel-gateway kadrel-cli kadrel-data kadrel-webview kadrel; do
  case $package in
    kadrel) set -- "$(deb kadrel amd64)" "$(deb kadrel-cli amd64)" "$(deb kadrel-data all)" ;;
    kadrel-data) set -- "$(deb kadrel-data all)" ;;
    kadrel-gateway) set -- "$(deb kadrel-gateway amd64)" "$(deb kadrel-cli amd64)" ;;
    *) set -- "$(deb $package amd64)" ;;
  esac
  installed=$(installs "$@")
  echo "$package installs $(grep -c . <<<"$installed") packages into a minimal system"
  if [ $package = kadrel-gateway ] && grep -qi qt <<<"$installed"; then
    fail "kadrel-gateway brings Qt: $installed"
  fi
done
echo "package test passed"
