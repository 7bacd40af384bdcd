#!/usr/bin/env bash
# A throwaway S3 store for tests and developers: one Ceph monitor, one OSD on memory and a RADOS
# gateway on 127.0.0.1, all inside DIR, run as the calling user without systemd. Everything the
# daemons write (data, logs, sockets, pid files) stays in DIR.
#
# usage: ceph-server.sh start DIR [OWNER_PID]  brings it up, creates an S3 user and a bucket,
#                                              writes and prints DIR/env; with OWNER_PID, the
#                                              daemons also stop once that process has ended
#        ceph-server.sh stop DIR                ends the daemons that start left there
#        ceph-server.sh stop-gateway DIR        ends the gateway alone: the store goes away
#        ceph-server.sh start-gateway DIR       brings the gateway back on its port
#
# DIR/env holds KADREL_TEST_S3_ENDPOINT, KADREL_TEST_S3_BUCKET, AWS_ACCESS_KEY_ID and
# AWS_SECRET_ACCESS_KEY as shell assignments. A start that fails prints the daemons' logs, stops
# what it started and exits 1. Every wait is bounded.
set -euo pipefail

readonly start_seconds=60 stop_seconds=10
readonly daemons="rgw osd mon"
readonly bucket=kadrel-test
readonly empty_sha256=e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855

# Stops what was started first: a reader that stops reading the logs must not leave it running.
fail() {
  stop_daemons
  echo "ceph-server.sh: $*" >&2
  for log in "$dir"/log/*.log; do
    [ -s "$log" ] || continue
    echo "----- $log (last 40 lines)" >&2
    tail -n 40 "$log" >&2
  done
  exit 1
}

free_port() {
  /usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# Runs the command until it succeeds, for at most the given seconds; false when it never did.
wait_for() {
  local seconds=$1
  shift
  local deadline=$((SECONDS + seconds))
  until "$@" >/dev/null 2>&1; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

pid_of() { cat "$dir/run/$1.pid" 2>/dev/null || true; }

gone() { ! kill -0 "$1" 2>/dev/null; }

# The named daemons (all by default). Nothing in the store is kept, so they are killed, which is
# also how a store that loses its power or network goes away.
stop_daemons() {
  local name pid
  for name in ${1:-$daemons}; do
    pid=$(pid_of "$name")
    [ -z "$pid" ] || kill -KILL "$pid" 2>/dev/null || true
  done
  for name in ${1:-$daemons}; do
    pid=$(pid_of "$name")
    [ -z "$pid" ] || wait_for "$stop_seconds" gone "$pid" ||
      echo "ceph-server.sh: $name ($pid) outlived its kill" >&2
    rm -f "$dir/run/$name.pid"
  done
}

write_config() {
  local fsid=$1 mon_port=$2 rgw_port=$3
  cat >"$dir/ceph.conf" <<EOF
[global]
fsid = $fsid
mon_host = v1:127.0.0.1:$mon_port
public_addr = 127.0.0.1
ms_bind_msgr2 = false
auth_cluster_required = cephx
auth_service_required = cephx
auth_client_required = cephx
keyring = $dir/keyring
run_dir = $dir/run
admin_socket = $dir/run/\$name.\$pid.asok
log_file = $dir/log/\$name.log
log_to_stderr = false
mon_cluster_log_file = $dir/log/cluster.log
crash_dir = $dir/crash
osd_pool_default_size = 1
osd_pool_default_min_size = 1
osd_pool_default_pg_num = 8
osd_pool_default_pgp_num = 8
osd_pool_default_pg_autoscale_mode = off
mon_allow_pool_size_one = true
mon_warn_on_pool_no_redundancy = false
paxos_propose_interval = 0.05
[mon]
mon_data = $dir/mon
pid_file = $dir/run/mon.pid
[osd]
osd_data = $dir/osd
osd_objectstore = memstore
pid_file = $dir/run/osd.pid
[client.rgw]
rgw_frontends = beast endpoint=127.0.0.1:$rgw_port
rgw_data = $dir/rgw
pid_file = $dir/run/rgw.pid
EOF
}

# Every key in one keyring that the monitor takes in at its birth, the OSD's among them: the
# OSD's mkfs already asks the monitor.
make_keys() {
  local keyring=$dir/keyring
  ceph-authtool --create-keyring "$keyring" --gen-key -n mon. --cap mon 'allow *' >/dev/null
  ceph-authtool "$keyring" --gen-key -n client.admin --cap mon 'allow *' --cap osd 'allow *' \
    --cap mgr 'allow *' >/dev/null
  ceph-authtool "$keyring" --gen-key -n osd.0 --cap mon 'allow profile osd' \
    --cap osd 'allow *' --cap mgr 'allow profile osd' >/dev/null
  ceph-authtool "$keyring" --gen-key -n client.rgw --cap mon 'allow rw' --cap osd 'allow rwx' \
    --cap mgr 'allow rw' >/dev/null
}

random_hex() { od -An -N"$1" -tx1 /dev/urandom | tr -d ' \n'; }

answers_http() { curl --silent --max-time 2 --output /dev/null "$1"; }

endpoint_of() { sed -n 's/^KADREL_TEST_S3_ENDPOINT=//p' "$dir/env"; }

# Brings the gateway up unless it is running already.
start_gateway() {
  local pid
  pid=$(pid_of rgw)
  [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null && return
  radosgw -c "$dir/ceph.conf" -n client.rgw 2>>"$dir/log/rgw-start.log" ||
    fail "the gateway did not start"
  wait_for "$start_seconds" answers_http "$1" ||
    fail "the gateway did not answer on $1 within $start_seconds s"
}

# A watcher in a session of its own, so that it outlives the caller's pipes and signals.
watch_owner() {
  setsid bash -c 'while kill -0 "$1" 2>/dev/null; do sleep 1; done; "$2" stop "$3"' \
    watcher "$1" "$(realpath "$0")" "$dir" </dev/null >/dev/null 2>&1 &
}

start() {
  local owner=$1
  # Daemons of an earlier start in DIR would lose their pid files with it.
  stop_daemons
  rm -rf "$dir" && mkdir -p "$dir"/{run,log,crash,mon,osd,rgw}
  dir=$(cd "$dir" && pwd)
  local fsid osd_uuid mon_port rgw_port conf=(-c "$dir/ceph.conf")
  fsid=$(cat /proc/sys/kernel/random/uuid)
  osd_uuid=$(cat /proc/sys/kernel/random/uuid)
  mon_port=$(free_port)
  rgw_port=$(free_port)
  write_config "$fsid" "$mon_port" "$rgw_port"
  make_keys

  monmaptool --create --fsid "$fsid" --addv a "[v1:127.0.0.1:$mon_port]" "$dir/monmap" >/dev/null
  ceph-mon "${conf[@]}" --mkfs -i a --monmap "$dir/monmap" --keyring "$dir/keyring" \
    2>>"$dir/log/mon-start.log" || fail "the monitor's store could not be made"
  ceph-mon "${conf[@]}" -i a 2>>"$dir/log/mon-start.log" || fail "the monitor did not start"

  local osd_id
  osd_id=$(timeout "$start_seconds" ceph "${conf[@]}" --connect-timeout 20 osd new "$osd_uuid" \
    2>>"$dir/log/mon-start.log") || fail "the monitor did not answer within $start_seconds s"
  [ "$osd_id" = 0 ] || fail "the monitor gave the OSD the id $osd_id instead of 0"
  timeout "$start_seconds" ceph-osd "${conf[@]}" -i 0 --mkfs --osd-uuid "$osd_uuid" \
    2>>"$dir/log/osd-start.log" || fail "the OSD's store could not be made"
  ceph-osd "${conf[@]}" -i 0 2>>"$dir/log/osd-start.log" || fail "the OSD did not start"

  local endpoint=http://127.0.0.1:$rgw_port access secret
  start_gateway "$endpoint"
  access=$(random_hex 10 | tr a-f A-F)
  secret=$(random_hex 20)
  timeout "$start_seconds" radosgw-admin "${conf[@]}" -n client.rgw user create --uid=kadrel-test \
    --display-name=kadrel-test --access-key="$access" --secret-key="$secret" >/dev/null \
    2>>"$dir/log/rgw-start.log" || fail "the S3 user could not be made"
  curl --silent --show-error --fail --max-time 20 --request PUT --aws-sigv4 aws:amz:us-east-1:s3 \
    --user "$access:$secret" --header "x-amz-content-sha256: $empty_sha256" \
    "$endpoint/$bucket" >/dev/null 2>>"$dir/log/rgw-start.log" ||
    fail "the bucket $bucket could not be made"
  cat >"$dir/env" <<EOF
KADREL_TEST_S3_ENDPOINT=$endpoint
KADREL_TEST_S3_BUCKET=$bucket
AWS_ACCESS_KEY_ID=$access
AWS_SECRET_ACCESS_KEY=$secret
EOF
  [ -z "$owner" ] || watch_owner "$owner"
  cat "$dir/env"
}

case "${1:-}" in
  start | stop | stop-gateway | start-gateway) dir=${2:-} ;;
esac
if [ -z "${dir:-}" ]; then
  echo "usage: $0 start DIR [OWNER_PID] | stop DIR | stop-gateway DIR | start-gateway DIR" >&2
  exit 2
fi
case "$1" in
  start) start "${3:-}" ;;
  stop) stop_daemons ;;
  stop-gateway) stop_daemons rgw ;;
  start-gateway) start_gateway "$(endpoint_of)" ;;
esac
