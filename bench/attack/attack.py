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


def fetch_status(port, token):
    """One status.json with the page's token: its answer's status and how long it took."""
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
    start = time.monotonic()
    connection.request("GET", "/status.json?token=" + token)
    answer = connection.getresponse()
    answer.read()
    return answer.status, time.monotonic() - start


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
        return fetch_status(port, token)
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


def memory(pid):
    """The process's resident and peak memory in MB."""
    with open("/proc/%d/status" % pid) as f:
        fields = dict(line.split(":", 1) for line in f if ":" in line)
    return int(fields["VmRSS"].split()[0]) // 1024, int(fields["VmHWM"].split()[0]) // 1024


def attacker_address(number):
    return "127.%d.%d.%d" % (100 + number // 60000 % 100, number // 250 % 240 + 1, number % 250 + 1)


class Siege:
    """Keeps idle and slow connections open, each from its own address, opening a new one whenever
    the server closes one: a server that times them out is attacked again at once. Slow ones send a
    header byte every second. Also floods requests with a wrong token."""

    def __init__(self, port, idle, slow, floods):
        self.port, self.idle, self.slow = port, idle, slow
        self.stop = threading.Event()
        self.opened = self.closed = self.flooded = self.badAnswers = 0
        self.numbers = iter(range(1 << 30))
        self.threads = [threading.Thread(target=self.hold, daemon=True)]
        self.threads += [threading.Thread(target=self.flood, daemon=True) for _ in range(floods)]
        for thread in self.threads:
            thread.start()

    def connect(self):
        s = socket.socket()
        s.bind((attacker_address(next(self.numbers)), 0))
        s.setblocking(False)
        try:
            s.connect(("127.0.0.1", self.port))
        except BlockingIOError:
            pass
        self.opened += 1
        return s

    def hold(self):
        import select
        idle = [self.connect() for _ in range(self.idle)]
        slow = [self.connect() for _ in range(self.slow)]
        lastDrip = 0
        while not self.stop.is_set():
            everyone = idle + slow
            readable, _, _ = select.select(everyone, [], [], 0.1)
            for s in readable:
                try:
                    gone = s.recv(4096) == b""
                except OSError:
                    gone = True
                if gone:
                    self.closed += 1
                    s.close()
                    group = idle if s in idle else slow
                    group[group.index(s)] = self.connect()
            if time.monotonic() - lastDrip >= 1:
                lastDrip = time.monotonic()
                for s in slow:
                    try:
                        s.send(b"X")
                    except OSError:
                        pass
        for s in idle + slow:
            s.close()

    def flood(self):
        while not self.stop.is_set():
            try:
                connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
                connection.request("GET", "/status.json?token=" + "0" * 32)
                answer = connection.getresponse()
                answer.read()
                connection.close()
                self.flooded += 1
                self.badAnswers += answer.status != 403
            except OSError:
                self.badAnswers += 1

    def end(self):
        self.stop.set()
        for thread in self.threads:
            thread.join(15)


def percentile(values, share):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(share * len(ordered)))]


def creation_time(path):
    """A frame's "Creation Time" text chunk, in ms since the epoch."""
    import datetime
    with open(path, "rb") as f:
        png = f.read()
    at = 8
    while at + 8 <= len(png):
        length, kind = struct.unpack(">I4s", png[at:at + 8])
        keyword, _, text = png[at + 8:at + 8 + length].partition(b"\x00")
        if kind == b"tEXt" and keyword == b"Creation Time":
            return datetime.datetime.fromisoformat(text.decode()).timestamp() * 1e3
        at += 12 + length
    raise ValueError(path + " keeps no time")


def frame_lateness(folder, lines, interval_ms):
    """Each frame's moment (its PNG "Creation Time") against its wall-clock slot, frame 1's moment
    plus the slot's intervals; the slot of frame K is K-1 plus the slots skipped before it."""
    slots, skipped = {}, 0
    for line in lines:
        found = re.match(r"Behind the clock: (\d+) slots? skipped", line)
        if found:
            skipped += int(found.group(1))
        found = re.match(r"frame (\d+) ", line)
        if found:
            slots[int(found.group(1))] = int(found.group(1)) - 1 + skipped
    taken = {frame: creation_time(os.path.join(folder, "capturedFrame%d.png" % frame))
             for frame in slots}
    origin = taken[1]
    return [(taken[frame], taken[frame] - origin - slots[frame] * interval_ms, slots[frame])
            for frame in sorted(taken)], skipped


def lateness_row(label, frames):
    """Lateness of the frames taken, and the slots between the first and the last that none took."""
    values = [late for _, late, _ in frames]
    missed = frames[-1][2] - frames[0][2] + 1 - len(frames)
    return "%s: %d frames, %d slots missed, lateness median %.0f ms, p99 %.0f ms, max %.0f ms" % (
        label, len(values), missed, percentile(values, 0.5), percentile(values, 0.99), max(values))


def answer_row(label, unloaded, loaded):
    return ("%s: median %.1f ms unloaded, %.1f ms loaded (ratio %.2f); max %.1f ms unloaded, "
            "%.1f ms loaded" % (label, percentile(unloaded, 0.5) * 1e3, percentile(loaded, 0.5) * 1e3,
                                percentile(loaded, 0.5) / percentile(unloaded, 0.5),
                                max(unloaded) * 1e3, max(loaded) * 1e3))


def by_hand_attacks(port, token, pid, fetch):
    """Connections beyond the limits, a slow header and a 1 GB header, with the memory they cost."""
    rss = memory(pid)[0]
    held = []
    for number in range(600):
        s = socket.socket()
        s.bind((attacker_address(200000 + number), 0))
        try:
            s.connect(("127.0.0.1", port))
            held.append(s)
        except OSError:
            s.close()
    start = time.monotonic()
    status = None
    while time.monotonic() - start < 10 and status != 200:
        try:
            status = fetch()[0]
        except OSError:
            time.sleep(0.05)
    print("status page: 600 idle connections open; a real request answered %s after %.2f s" %
          (status, time.monotonic() - start))
    for s in held:
        s.close()
    one = []
    for _ in range(40):
        s = socket.create_connection(("127.0.0.1", port), timeout=5)
        one.append(s)
    answered = 0
    for s in one:
        try:
            s.sendall(b"GET /status.json?token=%s HTTP/1.1\r\nHost: a\r\n\r\n" % token.encode())
            answered += s.recv(12).startswith(b"HTTP/1.1 200")
        except OSError:
            pass
        s.close()
    print("status page: 40 connections from one address: %d answered" % answered)
    s = socket.create_connection(("127.0.0.1", port), timeout=30)
    s.sendall(b"GET /status.json?token=%s HTTP/1.1\r\nHost: a\r\n" % token.encode())
    start = time.monotonic()
    try:
        while time.monotonic() - start < 30 and not select_readable(s, 0.5):
            s.send(b"X")
        reply = s.recv(64)[:12]
    except OSError as error:
        reply = repr(error)
    print("status page: a header sent a byte every 0.5 s: answer %r after %.1f s" %
          (reply, time.monotonic() - start))
    s.close()
    s = socket.create_connection(("127.0.0.1", port), timeout=30)
    s.sendall(b"GET /status.json?token=%s HTTP/1.1\r\nHost: a\r\nX-Pad: " % token.encode())
    sent = 0
    piece = b"a" * (1 << 20)
    try:
        while sent < 1 << 30:
            sent += s.send(piece)
    except OSError:
        pass
    try:
        reply = s.recv(64)[:12]
    except OSError as error:
        reply = repr(error)
    s.close()
    print("status page: a 1 GB header line: %d MB taken, answer %r" % (sent >> 20, reply))
    print("status page: capture memory %d MB before these, %d MB after (peak %d MB)" %
          ((rss,) + memory(pid)))


def select_readable(s, seconds):
    import select
    return bool(select.select([s], [], [], seconds)[0])


def capture_schedule_attack(seconds=60):
    """A capture every second on the wall clock while its status page is under siege: how late its
    frames come, and how fast the page answers, unloaded then loaded."""
    root = tempfile.mkdtemp()
    port = free_port()
    capture = subprocess.Popen([CLI, "capture", "--camera", "test", "--every", "1s", "--clock", "wall",
                                "--serve", "127.0.0.1:%d" % port, "--storage-root", root],
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    lines = []
    first = threading.Event()

    def drain():
        for line in capture.stdout:
            lines.append(line.strip())
            if line.startswith("frame 1 "):
                first.set()
    threading.Thread(target=drain, daemon=True).start()
    assert first.wait(30), lines
    token = re.search(r"token=([0-9a-f]{32})", "\n".join(lines)).group(1)

    def fetch():
        return fetch_status(port, token)

    def sample(until):
        times = []
        while time.monotonic() < until:
            status, took = fetch()
            assert status == 200, status
            times.append(took)
            time.sleep(0.2)
        return times
    marks = [time.time() * 1e3]
    unloaded = sample(time.monotonic() + seconds)
    rss = memory(capture.pid)[0]
    marks.append(time.time() * 1e3)
    siege = Siege(port, 256, 16, 4)
    loaded = sample(time.monotonic() + seconds)
    marks.append(time.time() * 1e3)
    siege.end()
    print("status page: siege of 256 idle and 16 slow connections for %d s: %d opened, %d closed by "
          "the server; %d wrong-token requests (%d not answered 403)" %
          (seconds, siege.opened, siege.closed, siege.flooded, siege.badAnswers))
    print("status page: capture memory %d MB before the siege, %d MB after (peak %d MB)" %
          ((rss,) + memory(capture.pid)))
    print(answer_row("status page: status.json", unloaded, loaded))
    by_hand_attacks(port, token, capture.pid, fetch)
    capture.send_signal(2)
    capture.wait(30)
    folder = os.path.join(root, "Kadrel", "tmp", "tempCaptured_1")
    late, skipped = frame_lateness(folder, lines, 1000)
    phases = [[frame for frame in late if marks[i] <= frame[0] < marks[i + 1]] for i in range(2)]
    print(lateness_row("capture every 1 s, unloaded", phases[0]))
    print(lateness_row("capture every 1 s, under siege", phases[1]))
    print("capture: %d slots skipped in all" % skipped)


if __name__ == "__main__":
    gateway_attack()
    other_rows()
    throughput()
    status_attack()
    capture_schedule_attack()
