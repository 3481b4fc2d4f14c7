"""The console's tests: ctest passes the paths in the environment. Each test
gets a simulated reader on one of the native e2e build's ports, the console
of that build's tool on it, and, for the page, headless Chromium driven by
Selenium; a test's screenshot and the console's output are saved under
TAVRIX_CONSOLE_OUTPUT/<test name>/."""
from __future__ import annotations

import http.client
import json
import os
import re
import select
import signal
import subprocess
import sys
import time
import urllib.parse
from pathlib import Path
from typing import Callable, Iterator, List, Optional, Tuple

import pytest


def setting(name: str) -> str:
    value = os.environ.get(name)
    if not value:
        pytest.fail(f"{name} is not set: run these tests through ctest")
    return value


sys.path.insert(0, str(Path(setting("TAVRIX_SOURCE")) / "tests" / "support" / "python"))
import sim_reader  # noqa: E402  (found through the path above)

START_TIMEOUT_S = 10
WAIT_S = 20


class Console:
    """tavrix --port N [--device DEVICE] console ..., stopped by its process id."""

    def __init__(self, port: int, arguments: List[str], folder: Path, environment: Optional[dict] = None,
                 device: Optional[str] = None) -> None:
        self.stdout_path = folder / "console.out"
        self.stderr_path = folder / "console.err"
        self._stdout = self.stdout_path.open("w")
        self._process = subprocess.Popen(
            [setting("TAVRIX_TOOL"), "--port", str(port), *(["--device", device] if device else []), "console",
             *arguments],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=self.stderr_path.open("w"), env=environment)
        self.printed = ""
        deadline = time.monotonic() + START_TIMEOUT_S
        while "Ctrl-C" not in self.printed:
            if time.monotonic() > deadline or self._process.poll() is not None:
                self.stop()
                pytest.fail(f"the console did not start: {self.printed!r} {self.stderr()!r}")
            if select.select([self._process.stdout], [], [], 0.1)[0]:
                chunk = os.read(self._process.stdout.fileno(), 4096).decode()
                self.printed += chunk
                self._stdout.write(chunk)
        self._stdout.flush()
        self.url = re.search(r"http://\S+", self.printed).group(0)
        parts = urllib.parse.urlsplit(self.url)
        self.base = f"{parts.scheme}://{parts.netloc}"
        self.host, self.port = parts.hostname, parts.port
        self.netloc = parts.netloc
        self.token = urllib.parse.parse_qs(parts.query)["token"][0]

    def stderr(self) -> str:
        return self.stderr_path.read_text() if self.stderr_path.exists() else ""

    def stop(self) -> str:
        """Stops it as Ctrl-C does; what it printed in all."""
        if self._process.stdout.closed:
            return self.printed
        if self._process.poll() is None:
            self._process.send_signal(signal.SIGINT)
            try:
                self._process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self._process.kill()
                self._process.wait()
        rest = self._process.stdout.read().decode()
        self.printed += rest
        self._stdout.write(rest)
        self._stdout.close()
        self._process.stdout.close()
        return self.printed

    @property
    def returncode(self) -> Optional[int]:
        return self._process.poll()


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


@pytest.fixture
def output(request) -> Path:
    """The test's own folder for its screenshot and the console's output."""
    folder = Path(setting("TAVRIX_CONSOLE_OUTPUT")) / request.node.name
    folder.mkdir(parents=True, exist_ok=True)
    for old in folder.iterdir():
        old.unlink()
    return folder


@pytest.fixture
def reader() -> Iterator[Callable[..., sim_reader.Simulator]]:
    """start(*simulator options) -> a simulated reader (a fresh 4442 card
    unless the options say otherwise) on a port of the e2e build."""
    started = []

    def start(*options: str) -> sim_reader.Simulator:
        slot = sim_reader.PortSlot(setting("TAVRIX_TEST_PORT_STEM"))
        try:
            simulator = sim_reader.Simulator(setting("TAVRIX_SIM"), slot, list(options))
        except sim_reader.SimulatorError as error:
            slot.release()
            pytest.fail(str(error))
        started.append((slot, simulator))
        return simulator

    yield start
    for slot, simulator in reversed(started):
        simulator.stop()
        slot.release()


@pytest.fixture
def console(output) -> Iterator[Callable[..., Console]]:
    """start(port, *console arguments, environment=None, device=None) -> a
    running console; device is given to the tool as --device."""
    started = []

    def start(port: int, *arguments: str, environment: Optional[dict] = None, device: Optional[str] = None) -> Console:
        started.append(Console(port, list(arguments), output, environment, device))
        return started[-1]

    yield start
    for running in started:
        running.stop()


class Page:
    """The browser on the console's page, with waits for what the page shows."""

    def __init__(self, driver, console: Console) -> None:
        from selenium.webdriver.common.by import By
        self.driver, self.by = driver, By
        driver.get(console.url)
        self.wait_for(lambda: self.text("state-port") not in ("", "…"), "the reader's state")

    def find(self, element_id: str):
        return self.driver.find_element(self.by.ID, element_id)

    def css(self, selector: str):
        return self.driver.find_elements(self.by.CSS_SELECTOR, selector)

    def text(self, element_id: str) -> str:
        return self.find(element_id).text

    def click(self, element_id: str) -> None:
        self.find(element_id).click()

    def type(self, element_id: str, text: str) -> None:
        field = self.find(element_id)
        field.clear()
        field.send_keys(text)

    def wait_for(self, condition: Callable[[], object], what: str):
        deadline = time.monotonic() + WAIT_S
        while time.monotonic() < deadline:
            value = condition()
            if value:
                return value
            time.sleep(0.05)
        raise AssertionError(f"the page never showed {what}")

    def status(self, element_id: str, contains: str) -> str:
        """Waits until the status line has ended its operation and says contains."""
        def ended():
            element = self.find(element_id)
            classes = element.get_attribute("class").split()
            return element.text if ("ok" in classes or "error" in classes) and contains in element.text else ""
        try:
            return self.wait_for(ended, f"{contains!r} in #{element_id}")
        except AssertionError as error:
            raise AssertionError(f"{error}; it shows {self.text(element_id)!r}") from None

    def byte(self, address: int):
        return self.css(f'#memory-grid td.byte[data-address="{address}"]')[0]

    def read_card(self) -> str:
        self.click("read-card")
        return self.status("memory-status", "read the whole")

    def frames(self) -> List[str]:
        return [row.text for row in self.css("#frames .line")]

    def frame_rows(self) -> List[Tuple[str, str]]:
        """The frames panel's lines with the kind the console read each as:
        call, frame, note or console (the row's class beside "line")."""
        return [(next(c for c in row.get_attribute("class").split() if c != "line"), row.text)
                for row in self.css("#frames .line")]


@pytest.fixture
def browser(output) -> Iterator[Callable[[Console], Page]]:
    """open(console) -> the page in headless Chromium; a screenshot of it is
    saved as screenshot.png when the test ends, pass or fail."""
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    drivers = []

    def open_page(console: Console) -> Page:
        options = webdriver.ChromeOptions()
        options.binary_location = setting("TAVRIX_CHROMIUM")
        for argument in ("--headless=new", "--no-sandbox", "--disable-dev-shm-usage", "--window-size=1400,1400",
                         "--no-first-run", "--disable-extensions", "--disable-background-networking"):
            options.add_argument(argument)
        options.set_capability("goog:loggingPrefs", {"performance": "ALL", "browser": "ALL"})
        driver = webdriver.Chrome(service=Service(setting("TAVRIX_CHROMEDRIVER")), options=options)
        drivers.append(driver)
        return Page(driver, console)

    yield open_page
    for index, driver in enumerate(drivers):
        driver.save_screenshot(str(output / ("screenshot.png" if index == 0 else f"screenshot{index}.png")))
        driver.quit()


def request_urls(page: Page) -> List[str]:
    """Every URL the browser asked for, from its performance log."""
    import json
    urls = []
    for entry in page.driver.get_log("performance"):
        message = json.loads(entry["message"])["message"]
        if message.get("method") == "Network.requestWillBeSent":
            urls.append(message["params"]["request"]["url"])
    return urls
