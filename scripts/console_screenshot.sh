#!/usr/bin/env bash
# Takes docs/console.png: the console of the native build after a read of a
# 4442 card, in headless Chromium (Selenium), against a simulated reader.
# The port shows as COM1 (/dev/ttyS0), as on an installed system: in a mount
# namespace of its own (root), the simulator's pseudo-terminal is mounted
# over /dev/ttyS0, so that no path of this machine reaches the picture and
# nothing outside the script sees the change.
#
#   bash scripts/console_screenshot.sh [BUILD_DIR]     (default build/native)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build/native}")
[ "$(id -u)" -eq 0 ] || { echo "console_screenshot.sh: needs root (a mount namespace)" >&2; exit 2; }
for program in "$build/bin/tavrix" "$build/tools/sim/tavrix-sim"; do
    [ -x "$program" ] || { echo "console_screenshot.sh: no $program: build the native preset first" >&2; exit 2; }
done
if [ -z "${TAVRIX_SCREENSHOT_INSIDE:-}" ]; then
    TAVRIX_SCREENSHOT_INSIDE=1 exec unshare --mount --propagation private bash "$0" "$build"
fi

work=$(mktemp -d)
sim_pid="" console_pid=""
cleanup() {
    for pid in $console_pid $sim_pid; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
"$build/tools/sim/tavrix-sim" --link "$work/reader" --card 4442 >"$work/sim.out" 2>&1 </dev/null &
sim_pid=$!
for _ in $(seq 100); do [ -L "$work/reader" ] && break; sleep 0.05; done
[ -L "$work/reader" ] || { cat "$work/sim.out" >&2; exit 1; }
mount --bind "$(readlink "$work/reader")" /dev/ttyS0
env -u TAVRIX_COM1 "$build/bin/tavrix" --port 1 console >"$work/console.out" 2>&1 </dev/null &
console_pid=$!
for _ in $(seq 100); do grep -q "http://" "$work/console.out" && break; sleep 0.05; done
url=$(grep -o "http://[^ ]*" "$work/console.out" | head -n 1)
[ -n "$url" ] || { cat "$work/console.out" >&2; exit 1; }

/usr/bin/python3 - "$url" docs/console.png <<'PY'
import sys, time
from selenium import webdriver
from selenium.webdriver.common.by import By
url, picture = sys.argv[1:]
options = webdriver.ChromeOptions()
for argument in ("--headless=new", "--no-sandbox", "--disable-dev-shm-usage", "--window-size=1400,1400",
                 "--no-first-run", "--disable-extensions", "--disable-background-networking"):
    options.add_argument(argument)
driver = webdriver.Chrome(options=options)
try:
    driver.get(url)
    def wait_for(condition):
        deadline = time.monotonic() + 30
        while not condition():
            if time.monotonic() > deadline:
                raise SystemExit("the page did not show the read")
            time.sleep(0.05)
    wait_for(lambda: driver.find_element(By.ID, "state-port").text not in ("", "…"))
    driver.find_element(By.ID, "read-card").click()
    status = lambda: driver.find_element(By.ID, "memory-status")
    wait_for(lambda: "ok" in status().get_attribute("class").split() and "read the whole" in status().text)
    time.sleep(0.5)  # the frame panel takes the read's last lines
    driver.save_screenshot(picture)
finally:
    driver.quit()
PY
echo "docs/console.png taken"
