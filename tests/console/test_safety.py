"""The console's safety rules: the token, the Host header, no CORS, the
loopback default, and codes in no URL and no log."""
from __future__ import annotations

import http.client
import json
import socket
from pathlib import Path

PATHS = [("GET", "/"), ("GET", "/console.js"), ("GET", "/console.css"), ("GET", "/api/state"),
         ("GET", "/api/frames"), ("GET", "/api/jobs/1"), ("POST", "/api/jobs"), ("POST", "/api/jobs/1/cancel"),
         ("GET", "/favicon.ico"), ("OPTIONS", "/api/jobs")]


def ask(console, method, path, headers=None, body=None, host=None):
    """The status, headers and body of one request, with the Host given."""
    connection = http.client.HTTPConnection(console.host, console.port, timeout=10)
    connection.putrequest(method, path, skip_host=True, skip_accept_encoding=True)
    connection.putheader("Host", host if host is not None else console.netloc)
    for name, value in (headers or {}).items():
        connection.putheader(name, value)
    data = json.dumps(body).encode() if body is not None else b""
    if method == "POST":
        connection.putheader("Content-Type", "application/json")
        connection.putheader("Content-Length", str(len(data)))
    connection.endheaders(data if method == "POST" else None)
    response = connection.getresponse()
    answer = response.status, {k.lower(): v for k, v in response.getheaders()}, response.read().decode()
    connection.close()
    return answer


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
    # With it, in the header or (for the page's own address) in the query.
    assert ask(running, "GET", "/?token=" + running.token)[0] == 200
    assert ask(running, "GET", "/api/state", {"X-Console-Token": running.token})[0] == 200
    status, _, body = ask(running, "POST", "/api/jobs", {"X-Console-Token": running.token}, {"action": "check"})
    assert status == 200 and "id" in json.loads(body)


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
