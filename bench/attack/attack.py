#!/usr/bin/env python3
"""Attacks on kadrel-gateway and the capture's status page, with the figures they must hold.

Usage: bench/attack/attack.py BUILD_DIR
Idle and slow connections come from addresses across 127.0.0.0/8, as from many hosts.
"""
import http.client, os, socket, struct, subprocess, sys, tempfile, threading, time, re

BUILD = sys.argv[1] if len(sys.argv) > 1 else "build/test"
GATEWAY = os.path.join(BUILD, "tools", "kadrel-gateway")
CLI = os.path.join(BUILD, "tools", "kadrel-cli")
UPLOADER = os.path.join(BUILD, "bench", "upload_bench")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def amf_call(target, *texts):
    body = b"\x0a" + struct.pack(">I", len(texts))
    for t in texts:
        b = t.encode("utf-8", "surrogateescape")
        body += b"\x02" + struct.pack(">H", len(b)) + b
    message = struct.pack(">H", len(target)) + target.encode() + struct.pack(">H", 2) + b"/1"
    return b"\x00\x00\x00\x00\x00\x01" + message + struct.pack(">I", len(body)) + body


class Client:
    def __init__(self, port):
        self.http = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
        self.cookies = {}

    def post(self, path, body, kind):
        headers = {"Content-Type": kind}
        if self.cookies:
            headers["Cookie"] = "; ".join(k + "=" + v for k, v in self.cookies.items())
        self.http.request("POST", path, body, headers)
        answer = self.http.getresponse()
        data = answer.read()
        for name, value in answer.getheaders():
            if name.lower() == "set-cookie":
                pair = value.split(";")[0]
                self.cookies[pair.split("=")[0]] = pair.split("=", 1)[1]
        return answer.status, data


def login_and_upload(port, megabytes=10):
    client = Client(port)
    start = time.monotonic()
    status, data = client.post("/upload/gateway.php", amf_call("YouTube.checkLogin", "alice", "s3cret"),
                               "application/x-amf")
    login = time.monotonic() - start
    assert status == 200 and b"\x01\x01" in data, (status, data)
    piece = os.urandom(100000)
    start = time.monotonic()
    for i in range(megabytes * 10):
        status, _ = client.post("/upload/sendVideo.php?name=a.flv&newfile=%d" % (1 if i == 0 else 0),
                                piece, "text/xml")
        assert status == 200, status
    status, staged = client.post("/upload/sendVideo.php?name=a.flv&newfile=0", b"", "text/xml")
    assert status == 200
    return login, time.monotonic() - start


def hold(port, idle, slow, stop):
    """Opens idle connections and slow senders (one header byte every 3 s), from many addresses."""
    sockets = []
    for i in range(idle + slow):
        s = socket.socket()
        s.bind(("127.%d.%d.%d" % (1 + i // 60000, (i // 250) % 240 + 1, i % 250 + 1), 0))
        try:
            s.connect(("127.0.0.1", port))
        except OSError:
            s.close()
            continue
        sockets.append(s)
    slowOnes = sockets[idle:]

    def drip():
        while not stop.is_set():
            for s in slowOnes:
                try:
                    s.send(b"X")
                except OSError:
                    pass
            stop.wait(3)
    threading.Thread(target=drip, daemon=True).start()
    return sockets


def peak_memory(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM"):
                return int(line.split()[1]) // 1024
    return -1


def start_gateway(data, user="alice", password="s3cret"):
    """A gateway on a free port with one account; answers the process and its port."""
    subprocess.run([GATEWAY, "add-user", user, "--data", data], input=(password + "\n").encode(),
                   check=True, capture_output=True)
    port = free_port()
    server = subprocess.Popen([GATEWAY, "--listen", "127.0.0.1:%d" % port, "--data", data],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(0.5)
    return server, port


def release(stop, held, server, label):
    """Ends the attack's connections, prints the server's peak memory and stops it."""
    stop.set()
    for s in held:
        s.close()
    print("%s %d MB" % (label, peak_memory(server.pid)))
    server.terminate()
    server.wait()


def gateway_attack():
    server, port = start_gateway(tempfile.mkdtemp())
    login0, upload0 = min(login_and_upload(port) for _ in range(3))
    stop = threading.Event()
    held = hold(port, 1024, 64, stop)
    login1, upload1 = min(login_and_upload(port) for _ in range(3))
    print("gateway: %d connections held (1024 idle, 64 slow)" % len(held))
    print("gateway: login %.1f ms unloaded, %.1f ms loaded (%+.1f ms)" %
          (login0 * 1e3, login1 * 1e3, (login1 - login0) * 1e3))
    print("gateway: 10 MB upload %.1f ms unloaded, %.1f ms loaded (%+.1f ms, ratio %.2f)" %
          (upload0 * 1e3, upload1 * 1e3, (upload1 - upload0) * 1e3, upload1 / upload0))
    # Headers without limit.
    s = socket.create_connection(("127.0.0.1", port))
    s.sendall(b"GET /watch HTTP/1.1\r\nHost: a\r\n")
    try:
        for _ in range(512):
            s.sendall(b"X-Pad: " + b"a" * 1024 * 1024 + b"\r\n")
    except OSError:
        pass
    print("gateway: 512 MiB of header lines answered: %r" % s.recv(64)[:12])
    # Password guessing.
    guesser = Client(port)
    start = time.monotonic()
    guesses = 0
    while time.monotonic() - start < 10:
        guesser.post("/upload/gateway.php", amf_call("YouTube.checkLogin", "alice", "guess%d" % guesses),
                     "application/x-amf")
        guesses += 1
    print("gateway: %d guesses in 10 s (%.2f/s)" % (guesses, guesses / 10))
    release(stop, held, server, "gateway: peak memory")


def status_attack():
    root = tempfile.mkdtemp()
    port = free_port()
    capture = subprocess.Popen([CLI, "capture", "--camera", "test", "--every", "1s", "--frames", "600",
                                "--serve", "127.0.0.1:%d" % port, "--storage-root", root],
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    token = None
    for _ in range(50):
        line = capture.stdout.readline()
        found = re.search(r"token=([0-9a-f]{32})", line)
        if found:
            token = found.group(1)
            break
    assert token, "no status page address printed"

    def fetch():
        connection = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
        start = time.monotonic()
        connection.request("GET", "/status.json?token=" + token)
        answer = connection.getresponse()
        answer.read()
        return answer.status, time.monotonic() - start
    unloaded = min(fetch()[1] for _ in range(5))
    stop = threading.Event()
    held = hold(port, 256, 16, stop)
    loaded = min(fetch()[1] for _ in range(5))
    print("status page: %d connections held (256 idle, 16 slow)" % len(held))
    print("status page: status.json %.1f ms unloaded, %.1f ms loaded (%+.1f ms)" %
          (unloaded * 1e3, loaded * 1e3, (loaded - unloaded) * 1e3))
    release(stop, held, capture, "status page: peak memory of the capture")


def other_rows():
    """Staging, cookies, ranges, names and files: what each row of the audit found, asked again."""
    data = tempfile.mkdtemp()
    server, port = start_gateway(data)
    records = os.path.join(data, "gateway.sqlite")
    print("files: records mode %o" % (os.stat(records).st_mode & 0o777))
    anonymous = Client(port)
    refused = sum(anonymous.post("/upload/sendVideo.php?name=a%d.flv&newfile=1" % i, b"x",
                                 "text/xml")[0] == 403 for i in range(1000))
    print("staging: %d of 1000 uploads begun without a login refused" % refused)
    owner = Client(port)
    owner.post("/upload/gateway.php", amf_call("YouTube.checkLogin", "alice", "s3cret"),
               "application/x-amf")
    owner.post("/upload/sendVideo.php?name=v.flv&newfile=1", b"0123456789", "text/xml")
    stranger = Client(port)
    stranger.post("/upload/gateway.php", amf_call("YouTube.checkLogin", "alice", "s3cret"),
                  "application/x-amf")
    stranger.cookies["kadrel_upload"] = owner.cookies["kadrel_upload"]
    status, _ = stranger.post("/upload/sendVideo.php?name=v.flv&newfile=0", b"INJECTED", "text/xml")
    print("cookies: a piece with another session's upload cookie: %d" % status)
    _, staged = owner.post("/upload/sendVideo.php?name=v.flv&newfile=0", b"", "text/xml")
    staged = staged.decode()
    _, published = owner.post("/upload/gateway.php", amf_call(
        "YouTube.sendYouTube", "alice", "s3cret", "tmp/" + staged, staged, "video/flv",
        "caf\udcff", "D", "22", "k"), "application/x-amf")
    video = re.search(rb"[A-Za-z0-9_-]{11}", published[published.rfind(b"\x02") + 3:]).group(0).decode()
    for value in ["bytes=99999999-", "bytes=0-1,3-4", "bytes=2-4"]:
        connection = http.client.HTTPConnection("127.0.0.1", port)
        connection.request("GET", "/videos/%s.flv" % video, headers={"Range": value})
        answer = connection.getresponse()
        body = answer.read()
        print("range %s: %d, Content-Length %s, %d bytes" %
              (value, answer.status, answer.getheader("Content-Length"), len(body)))
    for length in (230, 255, 256):
        status, body = owner.post("/upload/sendVideo.php?name=%s.flv&newfile=1" % ("n" * (length - 4)),
                                  b"x", "text/xml")
        if status == 200:
            status, body = owner.post("/upload/sendVideo.php?name=%s.flv&newfile=0" % ("n" * (length - 4)),
                                      b"", "text/xml")
        print("names: %d bytes: %d %s" % (length, status, body.decode()[:60].strip()))
    server.terminate()
    server.wait()


def trivial_sink():
    """An HTTP server that reads every request body and throws it away: the floor of an upload."""
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(64)

    def serve(connection):
        with connection:
            buffer = bytearray(1 << 20)
            head = b""
            while b"\r\n\r\n" not in head:
                head += connection.recv(65536)
            header, _, rest = head.partition(b"\r\n\r\n")
            length = int(re.search(rb"(?i)content-length: *(\d+)", header).group(1)) - len(rest)
            if b"100-continue" in header.lower():
                connection.sendall(b"HTTP/1.1 100 Continue\r\n\r\n")
            view = memoryview(buffer)
            while length > 0:
                length -= connection.recv_into(view, min(len(buffer), length))
            connection.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")

    def accept():
        while True:
            connection, _ = listener.accept()
            threading.Thread(target=serve, args=(connection,), daemon=True).start()
    threading.Thread(target=accept, daemon=True).start()
    return listener.getsockname()[1]


def throughput():
    # The files take over a gigabyte: they go when the figures are printed.
    with tempfile.TemporaryDirectory() as work:
        server, port = start_gateway(os.path.join(work, "data"), "bench", "bench")
        try:
            measure_throughput(work, port, server.pid)
        finally:
            server.terminate()
            server.wait()


def measure_throughput(work, port, gateway_pid):
    """Each figure is the best of three, uploads and curl taking turns: the machine is shared."""
    sink = trivial_sink()
    files = []
    for name, size in [("big.flv", 205 << 20)] + [("f%d.flv" % i, 20 << 20) for i in range(20)]:
        path = os.path.join(work, name)
        with open(path, "wb") as f:
            f.write(os.urandom(size))
        files.append(path)
    tiny = os.path.join(work, "tiny.flv")
    with open(tiny, "wb") as f:
        f.write(b"x")

    def timed(command, stdin=None):
        start = time.monotonic()
        done = subprocess.run(command, input=stdin, capture_output=True)
        if done.returncode != 0:
            sys.exit("upload failed: " + done.stderr.decode(errors="replace")[:2000])
        return time.monotonic() - start

    def curl(paths):
        start = time.monotonic()
        running = [subprocess.Popen(["curl", "-s", "-o", "/dev/null", "--data-binary", "@" + p,
                                     "http://127.0.0.1:%d/" % sink]) for p in paths]
        for p in running:
            p.wait()
        return time.monotonic() - start

    def upload(paths):
        return timed([UPLOADER, "http://127.0.0.1:%d/" % port, "bench", "100000"] + paths,
                     b"bench\n")

    def best(paths):
        runs = [(upload(paths), curl(paths)) for _ in range(3)]
        return min(u for u, _ in runs), min(c for _, c in runs)
    one, one_floor = best(files[:1])
    many, many_floor = best(files[1:])
    logins = min(upload([tiny] * 20) for _ in range(3))
    print("throughput: one 205 MB upload %.2f s, curl to a trivial sink %.2f s (%.2fx)" %
          (one, one_floor, one / one_floor))
    print("throughput: 20 uploads of 20 MB at once %.2f s, curl %.2f s (%.2fx)" %
          (many, many_floor, many / many_floor))
    print("throughput: 20 uploads of 1 byte at once (their logins) %.2f s" % logins)
    print("throughput: gateway peak memory %d MB" % peak_memory(gateway_pid))


if __name__ == "__main__":
    gateway_attack()
    other_rows()
    throughput()
    status_attack()
