#!/usr/bin/env bash
# systemd-analyze verify on both units, their ExecStart pointed at the programs in BIN_DIR; a
# setting systemd ignores is a warning, and any warning fails.
# usage: units_verify.sh UNITS_SOURCE_DIR BIN_DIR WORK_DIR
set -euo pipefail
source=$1 bin=$2 work=$3
rm -rf "$work" && mkdir -p "$work/runtime"
chmod 700 "$work/runtime"
for unit in kadrel-gateway.service kadrel-capture@.service; do
  sed "s#@KADREL_INSTALL_FULL_BINDIR@#$bin#" "$source/$unit.in" >"$work/$unit"
done
cp "$work/kadrel-capture@.service" "$work/kadrel-capture@sill.service"
cd "$work"
status=0
check() {
  local said
  said=$("$@" 2>&1) || status=1
  if [ -n "$said" ]; then echo "$said"; status=1; fi
}
check systemd-analyze verify --man=no ./kadrel-gateway.service
XDG_RUNTIME_DIR=$work/runtime check systemd-analyze --user verify --man=no ./kadrel-capture@sill.service
[ $status -eq 0 ] && echo "both units verified"
exit $status
