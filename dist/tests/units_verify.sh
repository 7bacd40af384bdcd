#!/usr/bin/env bash
# systemd-analyze verify on both units, their ExecStart pointed at the programs in BIN_DIR, the
# gateway's also with its https drop-in; a setting systemd ignores is a warning, and any warning
# fails. Then their exposure as systemd-analyze security rates it: at most 2.0 for the
# network-facing gateway, 5.0 for a capture, which keeps the camera, the network and the home
# folder.
# usage: units_verify.sh UNITS_SOURCE_DIR BIN_DIR WORK_DIR
set -euo pipefail
source=$1 bin=$2 work=$3
rm -rf "$work" && mkdir -p "$work/runtime" "$work/with-https/kadrel-gateway.service.d"
chmod 700 "$work/runtime"
for unit in kadrel-gateway.service kadrel-capture@.service; do
  sed "s#@KADREL_INSTALL_FULL_BINDIR@#$bin#" "$source/$unit.in" >"$work/$unit"
done
cp "$work/kadrel-capture@.service" "$work/kadrel-capture@sill.service"
cp "$work/kadrel-gateway.service" "$work/with-https/"
cp "$source/https.conf" "$work/with-https/kadrel-gateway.service.d/"
cd "$work"
status=0
check() {
  local said
  said=$("$@" 2>&1) || status=1
  if [ -n "$said" ]; then echo "$said"; status=1; fi
}
check systemd-analyze verify --man=no ./kadrel-gateway.service
SYSTEMD_UNIT_PATH=$work/with-https: check systemd-analyze verify --man=no \
  with-https/kadrel-gateway.service
export XDG_RUNTIME_DIR=$work/runtime
check systemd-analyze --user verify --man=no ./kadrel-capture@sill.service

# The threshold is ten times the rating.
rate() {  # THRESHOLD UNIT [--user]
  local threshold=$1 unit=$2
  shift 2
  if ! systemd-analyze "$@" security --offline=true --threshold="$threshold" "./$unit" \
      >"$work/$unit.security" 2>&1; then
    cat "$work/$unit.security"
    status=1
  fi
  tail -n1 "$work/$unit.security"
}
rate 20 kadrel-gateway.service
rate 50 kadrel-capture@sill.service --user
[ $status -eq 0 ] && echo "both units verified and rated"
exit $status
