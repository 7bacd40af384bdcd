#!/usr/bin/env python3
"""Throughput of 20 concurrent 20 MB uploads: one gateway node on its default store (SQLite and
its folder) against one and two nodes on one PostgreSQL server and one Ceph RGW behind a
round-robin HAProxy, and against curl putting the same bytes straight into RGW; with each node's
peak memory. The PostgreSQL server is the tests' throwaway one, which does not sync its writes
(fsync=off); the Ceph store is the tests' throwaway one, its OSD on memory.

Usage: bench/gateway/scale.py BUILD_DIR   (kadrel-gateway of that build; postgresql, haproxy, ceph)
"""
import os, shutil, subprocess, sys, tempfile, threading, time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "attack"))
from attack import GATEWAY, Client, amf_call, free_port, peak_memory  # noqa: E402

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
POSTGRES = os.path.join(SOURCE, "tests", "support", "postgres-server.sh")
CEPH = os.path.join(SOURCE, "tests", "support", "ceph-server.sh")
UPLOADS = 20
PIECES = 200  # of 100000 bytes: 20 MB


def upload(port, failures):
    try:
        client = Client(port)
        status, _ = client.post("/upload/gateway.php", amf_call("YouTube.checkLogin", "alice", "s3cret"),
                                "application/x-amf")
        assert status == 200 and "kadrel_session" in client.cookies, status
        piece = os.urandom(100000)
        for i in range(PIECES):
            status, _ = client.post("/upload/sendVideo.php?name=a.flv&newfile=%d" % (i == 0), piece,
                                    "text/xml")
            assert status == 200, status
        status, _ = client.post("/upload/sendVideo.php?name=a.flv&newfile=0", b"", "text/xml")
        assert status == 200, status
    except Exception as failure:  # counted and printed: a bench goes on
        failures.append(repr(failure))


def concurrent_uploads(port):
    """Answers MB/s over all uploads, and the failures."""
    failures = []
    threads = [threading.Thread(target=upload, args=(port, failures)) for _ in range(UPLOADS)]
    start = time.monotonic()
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return UPLOADS * PIECES * 100000 / 1e6 / (time.monotonic() - start), failures


def gateway(data, database=None, store=None, keys=None):
    port = free_port()
    extra = ["--database", database] if database else []
    extra += ["--store", store] if store else []
    process = subprocess.Popen([GATEWAY, "--listen", "127.0.0.1:%d" % port, "--data", data] + extra,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               env=dict(os.environ, **(keys or {})))
    time.sleep(1)
    return process, port


def add_user(data, database=None):
    extra = ["--database", database] if database else []
    subprocess.run([GATEWAY, "add-user", "alice", "--data", data] + extra, input=b"s3cret\n",
                   check=True, capture_output=True)


def one_node(work):
    data = os.path.join(work, "one")
    add_user(data)
    process, port = gateway(data)
    rate, failures = concurrent_uploads(port)
    memory = peak_memory(process.pid)
    process.terminate()
    process.wait()
    return rate, failures, [memory]


def start_ceph(work):
    """The store's environment: endpoint, bucket and keys."""
    folder = os.path.join(work, "ceph")
    os.makedirs(folder)
    subprocess.run([CEPH, "start", folder, str(os.getpid())], check=True, capture_output=True)
    values = {}
    with open(os.path.join(folder, "env")) as f:
        for line in f:
            name, _, value = line.strip().partition("=")
            values[name] = value.strip("'\"")
    return folder, values


def behind_balancer(work, count, ceph):
    pg = os.path.join(work, "pg%d" % count)
    os.makedirs(pg)
    database = subprocess.run([POSTGRES, "start", pg], check=True, capture_output=True,
                              text=True).stdout.strip()
    store = "s3://%s/nodes%d?endpoint=%s" % (ceph["KADREL_TEST_S3_BUCKET"], count,
                                             ceph["KADREL_TEST_S3_ENDPOINT"])
    keys = {k: ceph[k] for k in ("AWS_ACCESS_KEY_ID", "AWS_SECRET_ACCESS_KEY")}
    try:
        add_user(os.path.join(work, "users%d" % count), database)
        nodes = [gateway(os.path.join(work, "node%d-%d" % (count, i)), database, store, keys)
                 for i in range(count)]
        front = free_port()
        config = os.path.join(work, "haproxy.cfg")
        with open(config, "w") as f:
            f.write("global\n  maxconn 2000\ndefaults\n  mode http\n  timeout connect 1s\n"
                    "  timeout client 60s\n  timeout server 60s\nfrontend gateway\n"
                    "  bind 127.0.0.1:%d\n  default_backend nodes\nbackend nodes\n"
                    "  balance roundrobin\n" % front)
            for i, (_, port) in enumerate(nodes):
                f.write("  server node%d 127.0.0.1:%d\n" % (i, port))
        balancer = subprocess.Popen(["haproxy", "-db", "-f", config], stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
        time.sleep(0.5)
        rate, failures = concurrent_uploads(front)
        memory = [peak_memory(process.pid) for process, _ in nodes]
        balancer.terminate()
        balancer.wait()
        for process, _ in nodes:
            process.terminate()
            process.wait()
        return rate, failures, memory
    finally:
        subprocess.run([POSTGRES, "stop", pg], capture_output=True)


def curl_to_store(work, ceph):
    """MB/s of 20 concurrent PUTs of 20 MB straight into the store, signed by curl."""
    video = os.path.join(work, "video.bin")
    with open(video, "wb") as f:
        f.write(os.urandom(PIECES * 100000))
    # The keys go in a config file, never on a command line.
    config = os.path.join(work, "curl.cfg")
    with open(config, "w") as f:
        f.write('user = "%s:%s"\n' % (ceph["AWS_ACCESS_KEY_ID"], ceph["AWS_SECRET_ACCESS_KEY"]))
    os.chmod(config, 0o600)
    base = "%s/%s/curl/" % (ceph["KADREL_TEST_S3_ENDPOINT"], ceph["KADREL_TEST_S3_BUCKET"])
    start = time.monotonic()
    running = [subprocess.Popen(["curl", "-sf", "-o", "/dev/null", "-K", config, "--aws-sigv4",
                                 "aws:amz:us-east-1:s3", "-H",
                                 "x-amz-content-sha256: UNSIGNED-PAYLOAD", "-T", video,
                                 base + "v%d.flv" % i])
               for i in range(UPLOADS)]
    failed = sum(p.wait(timeout=300) != 0 for p in running)
    return UPLOADS * PIECES * 100000 / 1e6 / (time.monotonic() - start), failed


def main():
    work = tempfile.mkdtemp()
    # Under root the database server runs as nobody, who must reach its folder.
    os.chmod(work, 0o755)
    ceph_folder, ceph = start_ceph(work)
    try:
        one = one_node(work)
        single = behind_balancer(work, 1, ceph)
        two = behind_balancer(work, 2, ceph)
        curl, curl_failed = curl_to_store(work, ceph)
    finally:
        subprocess.run([CEPH, "stop", ceph_folder], capture_output=True)
        shutil.rmtree(work, ignore_errors=True)
    for label, (rate, failures, memory) in (("one node, SQLite and folder", one),
                                            ("one node, PostgreSQL, RGW, HAProxy", single),
                                            ("two nodes, PostgreSQL, RGW, HAProxy", two)):
        print("%-36s %7.1f MB/s  peak memory per node %s MB  failed uploads %d" %
              (label, rate, "/".join(str(m) for m in memory), len(failures)))
        for failure in failures[:3]:
            print("  " + failure)
    print("%-36s %7.1f MB/s  failed %d" % ("curl PUT straight to RGW", curl, curl_failed))
    print("two nodes on RGW / one node on the default store: %.2f" % (two[0] / one[0]))
    print("two nodes on RGW / curl PUT to RGW: %.2f" % (two[0] / curl))
    print("two nodes / one node, both on PostgreSQL and RGW: %.2f" % (two[0] / single[0]))


if __name__ == "__main__":
    main()
