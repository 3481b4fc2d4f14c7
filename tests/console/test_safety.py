"""The console's safety rules: the token, the Host header, no CORS, the
loopback default, and codes in no URL and no log."""
from __future__ import annotations

import json
import re
import socket
import time
from pathlib import Path

from conftest import ask

PATHS = [("GET", "/"), ("GET", "/console.js"), ("GET", "/console.css"), ("GET", "/api/state"),
         ("GET", "/api/frames"), ("GET", "/api/jobs/1"), ("POST", "/api/jobs"), ("POST", "/api/jobs/1/cancel"),
         ("GET", "/favicon.ico"), ("OPTIONS", "/api/jobs")]


def test_every_request_without_the_right_token_is_refused(reader, console):
    sim = reader()
    running = console(sim.port)
    wrong_same_length = ("0" if running.token[0] != "0" else "1") + running.token[1:]
    for method, path in PATHS:
        for given in ({}, {"X-Console-Token": wrong_same_length}, {"X-Console-Token": running.token[:-1]},
                      {"X-Console-Token": ""}):
            status, _, body = ask(running, method, path, given, {"action": "check"} if method == "POST" else None)
            assert status == 403, (method, path, given)
            assert "forbidden" in body
        status, _, _ = ask(running, method, path + "?token=" + wrong_same_length)
        assert status == 403, (method, path)
    # The right token in the query opens the page's own files only; the API
    # takes it from its header alone.
    for method, path in PATHS:
        status, _, _ = ask(running, method, path + "?token=" + running.token,
                           body={"action": "check"} if method == "POST" else None)
        page_file = method == "GET" and path in ("/", "/console.js", "/console.css")
        assert status == (200 if page_file else 403), (method, path)
    # With it, in the header or (for the page's own address) in the query.
    assert ask(running, "GET", "/?token=" + running.token)[0] == 200
    assert ask(running, "GET", "/api/state", {"X-Console-Token": running.token})[0] == 200
    status, _, body = ask(running, "POST", "/api/jobs", {"X-Console-Token": running.token}, {"action": "check"})
    assert status == 200 and "id" in json.loads(body)


def test_a_refused_request_ends_its_connection(reader, console):
    """A client without the token keeps no connection (nor a thread) open
    after its refusal; one with it keeps its connection for the next."""
    sim = reader()
    running = console(sim.port)
    for extra, status, stays in ((b"", b"403", False), (b"X-Console-Token: %s\r\n" % running.token.encode(), b"200", True)):
        client = socket.create_connection((running.host, running.port), timeout=5)
        client.sendall(b"GET /api/state HTTP/1.1\r\nHost: %s\r\n%s\r\n" % (running.netloc.encode(), extra))
        answer = b""
        while b"\r\n\r\n" not in answer:
            answer += client.recv(4096)
        head, body = answer.split(b"\r\n\r\n", 1)
        length = int(re.search(rb"Content-Length: (\d+)", head).group(1))
        while len(body) < length:
            body += client.recv(4096)
        assert head.startswith(b"HTTP/1.1 " + status) and len(body) == length, answer
        time.sleep(0.3)
        assert closed_by_the_console(client) != stays, (status, head)
        client.close()


def test_a_foreign_host_header_is_refused_even_with_the_token(reader, console):
    sim = reader()
    running = console(sim.port)
    token = {"X-Console-Token": running.token}
    for host in ("evil.example:%d" % running.port, "evil.example", "127.0.0.1.evil.example:%d" % running.port,
                 "127.0.0.1:%d" % (running.port + 1), "localhost.:%d" % running.port, ""):
        status, _, _ = ask(running, "GET", "/api/state", token, host=host)
        assert status == 403, host
    assert ask(running, "GET", "/api/state", token, host="localhost:%d" % running.port)[0] == 200
    assert ask(running, "GET", "/api/state", token)[0] == 200


def test_no_cross_origin_headers_and_the_page_stays_its_own(reader, console):
    sim = reader()
    running = console(sim.port)
    origin = {"Origin": "http://evil.example", "Access-Control-Request-Method": "POST",
              "Access-Control-Request-Headers": "x-console-token"}
    for method, path, extra in (("OPTIONS", "/api/jobs", {}), ("GET", "/api/state", {"X-Console-Token": running.token}),
                                ("GET", "/?token=" + running.token, {})):
        status, headers, _ = ask(running, method, path, {**origin, **extra})
        assert not [h for h in headers if h.startswith("access-control-")], (method, path, headers)
    _, headers, page = ask(running, "GET", "/?token=" + running.token)
    assert "script-src 'self'" in headers["content-security-policy"]
    assert "frame-ancestors 'none'" in headers["content-security-policy"]
    assert headers["referrer-policy"] == "no-referrer"
    assert headers["cache-control"] == "no-store"
    assert "http" not in page.replace(running.base, "")  # nothing fetched from elsewhere


def test_a_request_from_another_origin_is_refused_even_with_the_token(reader, console):
    sim = reader()
    running = console(sim.port)
    token = {"X-Console-Token": running.token}
    own = "http://" + running.netloc
    foreign = ("http://evil.example", "null", "https://" + running.netloc, "http://localhost:%d" % running.port,
               "http://127.0.0.1:%d" % (running.port + 1), own + ".evil.example")
    requests = (("GET", "/api/state", None), ("POST", "/api/jobs", {"action": "check"}),
                ("GET", "/?token=" + running.token, None))
    for method, path, body in requests:
        for origin in foreign:
            status, _, said = ask(running, method, path, {**token, "Origin": origin}, body)
            assert status == 403 and "elsewhere" in said, (method, path, origin)
    assert sim.control("frames") == []  # no refused check reached the reader
    for method, path, body in requests:
        assert ask(running, method, path, {**token, "Origin": own}, body)[0] == 200, (method, path)


# Bodies of POST /api/jobs that must be refused at once, before any
# conversion and before anything is queued: (params, words in the answer).
# 4294967312 is 0x100000010: cut to 32 bits it would be address 0x10.
BAD_PARAMS = [
    ({"card": "4442", "code": "FFFFFF", "spans": [{"address": 4294967312, "hex": "AA"}]}, "outside"),
    ({"card": "4442", "code": "FFFFFF", "spans": [{"address": 18446744073709551632, "hex": "AA"}]}, "address"),
    ({"card": "4442", "code": "FFFFFF", "spans": [{"address": 256, "hex": "AA"}]}, "outside"),
    ({"card": "4442", "code": "FFFFFF", "spans": [{"address": 255, "hex": "AABB"}]}, "outside"),
    ({"card": "4442", "code": "FFFFFF", "spans": [{"address": -1, "hex": "AA"}]}, "below 0"),
    ({"card": "4442", "code": "FFFFFF", "spans": [{"address": 16.5, "hex": "AA"}]}, "whole number"),
    ({"card": "4442", "code": "FFFFFF", "spans": [{"address": "16", "hex": "AA"}]}, "whole number"),
    ({"card": "4442", "code": "FFFFFF", "spans": [{"address": 16, "hex": "AA" * 300}]}, "outside"),
    ({"card": "24c02", "spans": [{"address": 16, "hex": "AA"}, {"address": 4294967312, "hex": "AA"}]}, "outside"),
    ({"card": 4442, "code": "FFFFFF", "spans": [{"address": 16, "hex": "AA"}]}, "text"),
    ({"card": "4443", "code": "FFFFFF", "spans": [{"address": 16, "hex": "AA"}]}, "unknown card type"),
    ({"card": "4442", "code": 16777215, "spans": [{"address": 16, "hex": "AA"}]}, "text"),
    ({"card": "4442", "code": "FFFF", "spans": [{"address": 16, "hex": "AA"}]}, "code"),
    ({"card": "4442", "spans": [{"address": 16, "hex": "AA"}]}, "give the code"),
    ({"card": "4442", "code": "FFFFFF", "spans": [{"address": 16, "hex": "ZZ"}]}, "bad hex text"),
    ({"card": "4442", "code": "FFFFFF", "last_attempt": "yes", "spans": [{"address": 16, "hex": "AA"}]},
     "last_attempt must be true or false"),
]
BAD_ACTIONS = [
    ("write", []),  # parameters that are no object
    ("power", {"on": 1}),
    ("cipher", {"encrypt": "yes", "key": "9E8D7C", "text": "01"}),
    ("present", {"card": "4442", "code": 123456}),
    ("present", {"card": "4442", "code": "FFFFFF", "last_attempt": 1}),
    ("change", {"card": "4442", "code": "FFFFFF", "new_code": "12345"}),
    ("security", {"card": "24c02"}),
    ("guest_write", {"block0": "00", "block1_data": "00", "record_data": "00", "sequence": "00", "code": "C0DE42"}),
]


def test_parameters_outside_the_card_are_refused_before_anything_runs(reader, console):
    sim = reader()
    running = console(sim.port)
    token = {"X-Console-Token": running.token}
    for params, words in BAD_PARAMS:
        status, _, said = ask(running, "POST", "/api/jobs", token, {"action": "write", "params": params})
        assert status == 400 and words in json.loads(said)["error"], (params, said)
    for action, params in BAD_ACTIONS:
        status, _, said = ask(running, "POST", "/api/jobs", token, {"action": action, "params": params})
        assert status == 400 and json.loads(said)["error"], (action, params, said)
    _, _, state = ask(running, "GET", "/api/state", token)
    assert json.loads(state)["waiting"] == 0 and json.loads(state)["running"] is None
    assert sim.control("frames") == []  # nothing reached the reader
    assert sim.control("mem 16 1") == ["FF"]
    # The same write within the card goes through.
    status, _, said = ask(running, "POST", "/api/jobs", token,
                          {"action": "write", "params": {"card": "4442", "code": "FFFFFF",
                                                         "spans": [{"address": 16, "hex": "AA"}]}})
    assert status == 200, said
    job = json.loads(said)["id"]
    for _ in range(100):
        _, _, said = ask(running, "GET", "/api/jobs/%d" % job, token)
        if json.loads(said)["state"] not in ("queued", "running"):
            break
        time.sleep(0.1)
    assert json.loads(said)["state"] == "done", said
    assert sim.control("mem 16 1") == ["AA"]


def test_control_bytes_in_a_path_are_escaped_in_the_log(reader, console):
    sim = reader()
    running = console(sim.port)
    token = {"X-Console-Token": running.token}
    for path in ("/%1b]0;owned%07", "/x%0d%0aconsole:%20GET%20/%20200", "/%9b2J%c3%a9"):
        assert ask(running, "GET", path)[0] == 403
        assert ask(running, "GET", path, token)[0] == 404
    running.stop()
    logged = running.stderr_path.read_bytes()  # as the terminal would get it
    assert b"console: GET /\\x1b]0;owned\\x07 403" in logged, logged
    assert b"console: GET /x\\x0d\\x0aconsole: GET / 200 404" in logged, logged
    assert b"console: GET /\\x9b2J\\xc3\\xa9 404" in logged, logged
    assert not [byte for byte in logged if (byte < 0x20 and byte != 0x0A) or byte >= 0x7F], logged
    assert len(logged.splitlines()) == 6, logged


def open_clients(console, count):
    return [socket.create_connection((console.host, console.port), timeout=5) for _ in range(count)]


def closed_by_the_console(client):
    """Whether the console has closed this connection (a read that ends)."""
    client.settimeout(0.01)
    try:
        client.recv(4096)  # the end, or an answer (a 400) just before it
        return True
    except socket.timeout:
        return False
    except OSError:
        return True


def test_slow_clients_without_the_token_lock_nobody_out(reader, console):
    """More clients than a small pool of threads would serve, each trickling
    a request a byte a second and never showing the token: a client with the
    token gets its answer at once, and each slow one is cut once its request
    has taken the console's request time (10 s)."""
    sim = reader()
    running = console(sim.port)
    trickling, request_time_s = 40, 10
    opened = time.monotonic()
    slow = open_clients(running, trickling)
    request = b"GET /api/state HTTP/1.1\r\nHost: %s\r\n" % running.netloc.encode()
    request += b"X-Padding: " + b"x" * 40  # more bytes than the test sends
    ended = {}
    try:
        for at in range(request_time_s + 4):
            if at == 3:
                started = time.monotonic()
                status, _, _ = ask(running, "GET", "/api/state", {"X-Console-Token": running.token})
                assert status == 200 and time.monotonic() - started < 2
            for index, client in enumerate(slow):
                if index in ended:
                    continue
                if closed_by_the_console(client):
                    ended[index] = time.monotonic() - opened
                else:
                    try:
                        client.sendall(request[at:at + 1])
                    except OSError:
                        ended[index] = time.monotonic() - opened
            if len(ended) == trickling:
                break
            time.sleep(max(0.0, opened + at + 1 - time.monotonic()))
        assert len(ended) == trickling, sorted(ended.values())
        assert request_time_s - 0.5 < min(ended.values()) and max(ended.values()) < request_time_s + 2, \
            sorted(ended.values())
    finally:
        for client in slow:
            client.close()


def test_a_flood_of_silent_connections_cuts_the_oldest_not_the_newest(reader, console):
    """Past the console's 64 connections, a new one cuts the oldest that
    is not being served: a client with the token that comes after a flood
    is served, and the first connections of the flood are closed."""
    sim = reader()
    running = console(sim.port)
    flood = open_clients(running, 80)
    try:
        started = time.monotonic()
        status, _, _ = ask(running, "GET", "/api/state", {"X-Console-Token": running.token})
        assert status == 200 and time.monotonic() - started < 2
        time.sleep(0.5)
        cut = [index for index, client in enumerate(flood) if closed_by_the_console(client)]
        # 80 and the client with the token, less 64 (less one more when the
        # client with the token has come and gone before the last of the
        # flood's threads began), in the order they were accepted.
        assert cut in (list(range(16)), list(range(17))), cut
    finally:
        for client in flood:
            client.close()


def listening_addresses(port):
    """The local addresses of the TCP sockets listening on port (/proc/net)."""
    found = []
    for table, width in (("/proc/net/tcp", 8), ("/proc/net/tcp6", 32)):
        path = Path(table)
        if not path.exists():
            continue
        for line in path.read_text().splitlines()[1:]:
            fields = line.split()
            address, hex_port = fields[1].split(":")
            if int(hex_port, 16) == port and fields[3] == "0A":  # LISTEN
                found.append(address)
    return found


def test_by_default_it_listens_on_loopback_only(reader, console):
    sim = reader()
    running = console(sim.port)  # no --listen
    assert running.host == "127.0.0.1"
    assert listening_addresses(running.port) == ["0100007F"]  # 127.0.0.1, in the kernel's byte order
    # Another address of this machine, where there is one, gets no answer.
    others = {info[4][0] for info in socket.getaddrinfo(socket.gethostname(), None, socket.AF_INET)}
    for other in sorted(others - {"127.0.0.1"}):
        if other.startswith("127."):
            continue
        probe = socket.socket()
        probe.settimeout(2)
        assert probe.connect_ex((other, running.port)) != 0, other
        probe.close()


def test_a_listen_address_is_taken_as_given(reader, console):
    sim = reader()
    running = console(sim.port, "--listen", "127.0.0.2:0")
    assert running.host == "127.0.0.2"
    assert listening_addresses(running.port) == ["0200007F"]
    assert ask(running, "GET", "/api/state", {"X-Console-Token": running.token})[0] == 200
    assert ask(running, "GET", "/api/state", {"X-Console-Token": running.token},
               host="127.0.0.1:%d" % running.port)[0] == 403


def test_no_code_stands_in_any_url_or_the_consoles_output(reader, console, browser):
    """Every operation that takes a code, through the page; then every URL
    the browser asked for, everything the console printed and its frame
    panel are searched for the codes."""
    code, new_code, guest_code, key = "FFFFFF", "A1B2C3", "C0DE42", "9E8D7C"
    sim = reader()
    running = console(sim.port, "--listen", "127.0.0.1:0")
    page = browser(running)
    page.read_card()
    page.byte(0x30).click()
    page.css('#memory-grid td.byte[data-address="48"] input')[0].send_keys("11\n")
    page.type("write-code", code)
    page.click("write-bytes")
    page.status("memory-status", "verified")
    page.type("present-code", code)
    page.click("present")
    page.status("security-status", "accepted")
    page.type("new-code", new_code)
    page.click("change")
    page.status("security-status", "changed")
    page.type("present-code", new_code)
    page.click("present")
    page.status("security-status", "accepted")
    sim.control(f"guest {guest_code}")
    page.click("guest-read")
    page.status("guest-status", "read the guest card")
    page.type("guest-code", guest_code)
    page.click("guest-write")
    page.status("guest-status", "written")
    page.type("cipher-key", key)
    page.type("cipher-text", "010203")
    page.click("encipher")
    page.status("cipher-status", "enciphered")

    urls = [u for u in __import__("conftest").request_urls(page)]
    assert any("/api/jobs" in u for u in urls)
    frames = "\n".join(page.frames())
    printed = running.stop()
    logged = running.stderr()
    assert "POST /api/jobs 200" in logged  # the server's log has the requests, by path
    for secret in (code, new_code, guest_code, key):
        for where, text in (("urls", "\n".join(urls)), ("stdout", printed), ("stderr", logged), ("frames", frames)):
            assert secret.lower() not in text.lower(), (secret, where)
    assert running.token not in logged


def test_stopping_the_console_removes_its_frame_log(reader, console, tmp_path):
    import os
    sim = reader()
    environment = dict(os.environ, TMPDIR=str(tmp_path), TAVRIX_LOG=str(tmp_path / "mine.log"))
    running = console(sim.port, environment=environment)
    assert f"not to TAVRIX_LOG={tmp_path / 'mine.log'}" in running.printed
    made = [p for p in tmp_path.iterdir() if p.name.startswith("tavrix-console-")]
    assert len(made) == 1 and oct(made[0].stat().st_mode & 0o777) == "0o700"
    assert ask(running, "POST", "/api/jobs", {"X-Console-Token": running.token}, {"action": "check"})[0] == 200
    printed = running.stop()
    assert running.returncode == 0 and printed.endswith("tavrix console stopped\n")
    assert not [p for p in tmp_path.iterdir() if p.name.startswith("tavrix-console-")]
    assert not (tmp_path / "mine.log").exists()  # the user's log was left alone
