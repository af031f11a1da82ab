#!/usr/bin/env python3
"""The set-up pages in a real browser: headless Chromium through Selenium against the set-up
web server of webserver_pagehost on the loopback address.

  browser_test.py --host <webserver_pagehost> --work <dir> --snapshots <dir>

<work> is emptied first and then holds the device root, the unpacked support folder, the
browser profile and the logs of the host and the driver; the screenshots of the set-up page
and of the success page go to <snapshots>. Exit status 0 when every check passed, 1 when one
failed or the browser, its driver or Selenium is missing (that is a failure, never a skip).

Run it with the system python3, which has Debian's python3-selenium.
"""

import argparse
import base64
import os
import shutil
import socket
import subprocess
import sys
import threading
import time
import traceback

CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"
WAIT = 10.0  # seconds for each wait on the page or the host

# The networks the host's scan sees, strongest first, the weaker duplicate dropped.
NETWORKS = ["Kestle Lab", "Workshop 2.4G", "Café Guest", "<b>Bold</b> & Co", "Warehouse"]
# What the browser believes its zone is (see the time-zone steps).
BROWSER_ZONE = "Asia/Tokyo"


class Failure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)


class Host:
    """The page host: its event lines on standard output, its commands on standard input."""

    def __init__(self, exe, work):
        self.root = os.path.join(work, "root")
        self.support = os.path.join(work, "support")
        self.port_file = os.path.join(work, "port")
        self.log_path = os.path.join(work, "pagehost.log")
        os.makedirs(self.root)
        self._log = open(self.log_path, "wb")
        env = dict(os.environ, KESTLE_DEVICE_ROOT=self.root)
        self.proc = subprocess.Popen(
            [exe, self.root, self.support, self.port_file],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self._log, env=env,
            text=True, encoding="utf-8", errors="replace", bufsize=1)
        self.lines = []
        self._cond = threading.Condition()
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        self.port = None

    def _read(self):
        for line in self.proc.stdout:
            with self._cond:
                self.lines.append(line.rstrip("\n"))
                self._cond.notify_all()

    def count(self, line):
        with self._cond:
            return self.lines.count(line)

    def wait_line(self, line, times=1, timeout=WAIT):
        """Waits until the host has written `line` at least `times` times."""
        with self._cond:
            if not self._cond.wait_for(lambda: self.lines.count(line) >= times, timeout):
                raise Failure(f"the host did not write {line!r} (x{times}) within {timeout}s; "
                              f"it wrote {self.lines}")

    def command(self, cmd):
        before = self.count("ok: " + cmd)
        self.proc.stdin.write(cmd + "\n")
        self.proc.stdin.flush()
        self.wait_line("ok: " + cmd, before + 1)

    def wait_listening(self):
        deadline = time.monotonic() + WAIT
        while self.port is None:
            check(self.proc.poll() is None, f"the host ended with status {self.proc.returncode}")
            check(time.monotonic() < deadline, "the host wrote no port file")
            try:
                with open(self.port_file, encoding="ascii") as f:
                    self.port = int(f.read().strip())
            except (FileNotFoundError, ValueError):
                time.sleep(0.05)
        while True:
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                return
            except OSError as err:
                check(self.proc.poll() is None,
                      f"the host ended with status {self.proc.returncode}")
                check(time.monotonic() < deadline,
                      f"the server does not listen on port {self.port}: {err}")
                time.sleep(0.05)

    def listening(self):
        try:
            socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
            return True
        except OSError:
            return False

    def station_file(self):
        try:
            with open(os.path.join(self.root, "etc", "wpa_supplicant.conf"),
                      encoding="utf-8") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def stop(self):
        """Ends the host through the end of its input; its exit status."""
        try:
            self.proc.stdin.close()
        except OSError:
            pass
        try:
            return self.proc.wait(timeout=WAIT)
        except subprocess.TimeoutExpired:
            self.proc.terminate()
            try:
                return self.proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                return self.proc.wait()
        finally:
            self._reader.join(timeout=5)
            self._log.close()

    def log_tail(self, n=40):
        try:
            with open(self.log_path, encoding="utf-8", errors="replace") as f:
                return "".join(f.readlines()[-n:])
        except OSError:
            return ""


def prerequisites():
    """Selenium's modules, or a Failure naming what is missing."""
    missing = [p for p in (CHROMIUM, CHROMEDRIVER) if not os.access(p, os.X_OK)]
    try:
        from selenium import webdriver  # noqa: F401
    except ImportError as err:
        missing.append(f"python3-selenium ({err})")
    if missing:
        raise Failure("missing " + ", ".join(missing) + ": install chromium, chromium-driver "
                      "and python3-selenium (scripts/install-deps.sh) and run this with "
                      "/usr/bin/python3")


def start_browser(work):
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service

    opts = webdriver.ChromeOptions()
    opts.binary_location = CHROMIUM
    for arg in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                "--window-size=500,900", "--user-data-dir=" + os.path.join(work, "profile"),
                "--no-first-run", "--no-default-browser-check", "--disable-extensions",
                "--disable-background-networking", "--disable-sync", "--lang=en-US"):
        opts.add_argument(arg)
    service = Service(executable_path=CHROMEDRIVER,
                      log_path=os.path.join(work, "chromedriver.log"))
    driver = webdriver.Chrome(service=service, options=opts)
    driver.set_page_load_timeout(WAIT)
    # A phone's screen, and the zone the page preselects from the browser, whatever this
    # machine's is.
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                           {"width": 390, "height": 844, "deviceScaleFactor": 1, "mobile": True})
    driver.execute_cdp_cmd("Emulation.setTimezoneOverride", {"timezoneId": BROWSER_ZONE})
    return driver


class Pages:
    """The steps, in order: each one leaves the browser and the host as the next expects."""

    def __init__(self, driver, host, snapshots):
        from selenium.common.exceptions import (NoSuchElementException,
                                                StaleElementReferenceException,
                                                TimeoutException)
        from selenium.webdriver.common.by import By
        from selenium.webdriver.support.ui import Select, WebDriverWait
        self.d = driver
        self.host = host
        self.snapshots = snapshots
        self.base = f"http://127.0.0.1:{host.port}"
        self.By = By
        self.Select = Select
        self.WebDriverWait = WebDriverWait
        self.TimeoutException = TimeoutException
        self.ignored = (NoSuchElementException, StaleElementReferenceException)

    # ---- helpers ----

    def wait(self, condition, what, timeout=WAIT):
        try:
            return self.WebDriverWait(self.d, timeout, poll_frequency=0.05,
                                      ignored_exceptions=self.ignored).until(
                lambda _: condition())
        except self.TimeoutException:
            raise Failure(f"timed out after {timeout}s waiting for {what} "
                          f"(at {self.d.current_url})") from None

    def el(self, element_id):
        return self.d.find_element(self.By.ID, element_id)

    def radios(self):
        return self.d.find_elements(self.By.CSS_SELECTOR, "#network-list input[type=radio]")

    def listed_names(self):
        return [e.get_attribute("textContent")
                for e in self.d.find_elements(self.By.CSS_SELECTOR, "#network-list .network-name")]

    def open_setup(self):
        self.d.get(self.base + "/")
        self.wait(lambda: len(self.radios()) == len(NETWORKS), "the network list")

    def pick(self, name):
        for radio in self.radios():
            if radio.get_attribute("value") == name:
                radio.click()
                check(self.el("wifi-ssid").get_attribute("value") == name,
                      f"picking {name!r} did not fill the network name")
                return
        raise Failure(f"{name!r} is not in the list {self.listed_names()}")

    def type_into(self, element_id, text):
        field = self.el(element_id)
        field.clear()
        field.send_keys(text)

    def at(self, path):
        return lambda: self.d.current_url == self.base + path

    def status(self, element_id):
        e = self.el(element_id)
        return e.get_attribute("textContent"), (e.get_attribute("class") or "").split()

    def snapshot(self, name):
        """The whole page as a PNG under the snapshot folder."""
        metrics = self.d.execute_cdp_cmd("Page.getLayoutMetrics", {})
        size = metrics.get("cssContentSize") or metrics["contentSize"]
        shot = self.d.execute_cdp_cmd("Page.captureScreenshot", {
            "format": "png", "captureBeyondViewport": True,
            "clip": {"x": 0, "y": 0, "width": size["width"], "height": size["height"],
                     "scale": 1}})
        path = os.path.join(self.snapshots, name)
        with open(path, "wb") as f:
            f.write(base64.b64decode(shot["data"]))
        print(f"  screenshot {path}")

    # ---- steps ----

    def network_list(self):
        self.open_setup()
        check(self.listed_names() == NETWORKS,
              f"listed {self.listed_names()}, expected {NETWORKS}")
        # The names are text: the markup-like one made no element.
        check(not self.d.find_elements(self.By.CSS_SELECTOR, "#network-list b"),
              "a network name was put into the page as markup")
        text, _ = self.status("network-status")
        check("5 networks found" in text, f"list status {text!r}")
        # Nothing came from anywhere but the unit.
        urls = self.d.execute_script(
            "return performance.getEntriesByType('resource').map(function (e) {"
            " return e.name; });")
        outside = [u for u in urls if not u.startswith(self.base + "/")]
        check(not outside, f"the page loaded outside resources: {outside}")
        # Every field has a label; every control is large enough to touch.
        unlabelled = self.d.execute_script(
            "return Array.prototype.filter.call("
            " document.querySelectorAll('input, select'),"
            " function (e) { return !e.labels || e.labels.length === 0; })"
            " .map(function (e) { return e.id || e.name; });")
        check(not unlabelled, f"fields without a label: {unlabelled}")
        small = self.d.execute_script(
            "return Array.prototype.filter.call("
            " document.querySelectorAll('button, .choices label, input[type=text],"
            " input[type=password], select'),"
            " function (e) { return e.getBoundingClientRect().height < 44; })"
            " .map(function (e) { return e.id || e.textContent; });")
        check(not small, f"controls under 44 px high: {small}")
        self.snapshot("setup-index.png")

    def save_credentials(self):
        self.pick("Kestle Lab")
        self.type_into("password", "correct horse 42")
        toggle = self.el("show-password")
        toggle.click()
        check(self.el("password").get_attribute("type") == "text" and
              toggle.get_attribute("aria-pressed") == "true", "Show did not show the passphrase")
        toggle.click()
        check(self.el("password").get_attribute("type") == "password" and
              toggle.get_attribute("aria-pressed") == "false", "Hide did not hide it again")
        self.el("save-wifi").click()
        self.wait(self.at("/success.html"), "the success page")
        station = self.host.station_file()
        check('ssid="Kestle Lab"' in station and 'psk="correct horse 42"' in station,
              f"the station file does not hold the network:\n{station}")
        self.host.wait_line("credentials changed")
        self.snapshot("setup-success.png")

    def refuse_short_passphrase(self):
        before = self.host.station_file()
        self.open_setup()
        self.pick("Workshop 2.4G")
        # Whatever the page hints, the server is the one that refuses.
        self.d.execute_script(
            "var p = document.getElementById('password');"
            " p.removeAttribute('minlength'); p.removeAttribute('pattern');")
        self.type_into("password", "short12")
        hint, _ = self.status("password-hint")
        check("7 characters" in hint, f"passphrase hint {hint!r}")
        self.el("save-wifi").click()
        self.wait(self.at("/fail.html"), "the failure page")
        check(self.host.station_file() == before, "a refused passphrase changed the station file")
        self.d.find_element(self.By.LINK_TEXT, "Try again").click()
        self.wait(self.at("/"), "the way back to the set-up page")

    def hidden_network(self):
        self.open_setup()
        self.pick("Warehouse")
        self.type_into("wifi-ssid", "Hidden Lab")
        check(not any(r.is_selected() for r in self.radios()),
              "a listed network stayed chosen after typing another name")
        self.type_into("password", "hidden-pass-1")
        self.el("save-wifi").click()
        self.wait(self.at("/success.html"), "the success page")
        station = self.host.station_file()
        hidden = station.find('ssid="Hidden Lab"')
        kept = station.find('ssid="Kestle Lab"')
        check(0 <= hidden < kept,
              f"the typed network is not first, before the one kept:\n{station}")
        self.host.wait_line("credentials changed", 2)

    def scan_outcomes(self):
        self.open_setup()
        self.host.command("scan none")
        self.el("rescan").click()
        self.wait(lambda: "No networks found" in self.status("network-status")[0],
                  "the no-network message")
        check(not self.radios(), "networks listed when there are none")
        self.host.command("scan error")
        self.el("rescan").click()
        self.wait(lambda: "error" in self.status("network-status")[1], "the scan error")
        text, _ = self.status("network-status")
        check("could not scan" in text and "exit status 255" in text,
              f"scan error message {text!r}")
        check(not self.radios(), "the scan error was listed as a network")
        # The unit answers the error text as it is, which is not JSON when it has quotes.
        self.host.command("scan error quoted")
        self.el("rescan").click()
        self.wait(lambda: 'control socket "wlan0" busy' in self.status("network-status")[0],
                  "the scan error with quotes")
        check("error" in self.status("network-status")[1], "the quoted error is not an error")
        check(not self.radios(), "the scan error was listed as a network")
        self.host.command("scan ok")
        self.el("rescan").click()
        self.wait(lambda: self.listed_names() == NETWORKS, "the list after a refresh")

    def time_zone(self):
        self.open_setup()
        self.wait(lambda: self.el("tz").tag_name == "select", "the time-zone list")
        check(self.el("tz").get_attribute("value") == BROWSER_ZONE,
              "the browser's zone is not preselected")
        self.Select(self.el("tz")).select_by_value("Europe/Berlin")
        self.el("set-tz").click()
        self.wait(lambda: "ok" in self.status("tz-status")[1], "the time-zone answer")
        text, _ = self.status("tz-status")
        check(text == "Time zone set to Europe/Berlin.", f"time-zone status {text!r}")
        self.host.wait_line("timezone set: Europe/Berlin")
        # The browser's older spelling of a renamed place is sent again in the new one.
        self.Select(self.el("tz")).select_by_value("Asia/Calcutta")
        self.el("set-tz").click()
        self.wait(lambda: self.status("tz-status")[0] == "Time zone set to Asia/Kolkata.",
                  "the answer for the renamed zone")
        self.host.wait_line("timezone set: Asia/Kolkata")
        # A zone the unit does not list is refused (400) and shown as such.
        self.Select(self.el("tz")).select_by_value("Pacific/Chatham")
        self.el("set-tz").click()
        self.wait(lambda: "error" in self.status("tz-status")[1], "the refusal")
        text, _ = self.status("tz-status")
        check("does not know the time zone Pacific/Chatham" in text, f"refusal {text!r}")
        check(self.host.count("timezone set: Pacific/Chatham") == 0,
              "an unknown zone reached the time-zone control")

    def time_zone_without_list(self):
        script = self.d.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument",
                                        {"source": "delete Intl.supportedValuesOf;"})
        try:
            self.open_setup()
            field = self.el("tz")
            check(field.tag_name == "input", "a browser without the zone list got a list")
            check(field.get_attribute("value") == BROWSER_ZONE,
                  "the text field does not start with the browser's zone")
            self.type_into("tz", "Europe/London")
            self.el("set-tz").click()
            self.wait(lambda: "ok" in self.status("tz-status")[1], "the time-zone answer")
            self.host.wait_line("timezone set: Europe/London")
        finally:
            self.d.execute_cdp_cmd("Page.removeScriptToEvaluateOnNewDocument",
                                   {"identifier": script["identifier"]})

    def turn_off(self):
        self.open_setup()
        self.el("turn-off").click()
        self.wait(self.at("/close.html"), "the closing page")
        heading = self.d.find_element(self.By.TAG_NAME, "h1").text
        check(heading == "Hot-spot turning off", f"closing page heading {heading!r}")
        self.host.wait_line("close dialog: AP")
        # The reset comes 2 s later and stops the server.
        self.host.wait_line("reset done: ok")
        self.host.wait_line("setting tWifiAccessPoint=Off")
        check(self.host.count("reset") == 1 and self.host.count("close dialog: AP") == 1,
              f"one turn-off expected, the host wrote {self.host.lines}")
        check(not self.host.listening(), "the server still listens after the reset")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--host", required=True, help="the webserver_pagehost program")
    parser.add_argument("--work", required=True, help="a folder for this run (emptied first)")
    parser.add_argument("--snapshots", required=True, help="where the screenshots go")
    args = parser.parse_args()

    started = time.monotonic()
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    os.makedirs(args.snapshots, exist_ok=True)

    host = None
    driver = None
    pages = None
    failed = False
    try:
        prerequisites()
        host = Host(args.host, args.work)
        host.wait_listening()
        driver = start_browser(args.work)
        pages = Pages(driver, host, args.snapshots)
        for step in (pages.network_list, pages.save_credentials,
                     pages.refuse_short_passphrase, pages.hidden_network, pages.scan_outcomes,
                     pages.time_zone, pages.time_zone_without_list, pages.turn_off):
            t0 = time.monotonic()
            step()
            print(f"PASS {step.__name__} ({time.monotonic() - t0:.2f}s)")
    except Exception as err:  # every failure is reported the same way
        failed = True
        print(f"FAIL: {err}", file=sys.stderr)
        if not isinstance(err, Failure):
            traceback.print_exc()
        if driver is not None:
            try:
                driver.save_screenshot(os.path.join(args.work, "failure.png"))
                with open(os.path.join(args.work, "failure.html"), "w",
                          encoding="utf-8") as f:
                    f.write(driver.page_source)
                print(f"  the page at the failure: {args.work}/failure.png, failure.html",
                      file=sys.stderr)
            except Exception:  # the browser may be what failed
                pass
    finally:
        if driver is not None:
            driver.quit()
        if host is not None:
            status = host.stop()
            if status != 0:
                failed = True
                print(f"FAIL: the host ended with status {status}", file=sys.stderr)
            if failed:
                print(f"host events: {host.lines}", file=sys.stderr)
                print(f"host log ({host.log_path}), last lines:\n{host.log_tail()}",
                      file=sys.stderr)
    print(f"{'FAILED' if failed else 'PASSED'} in {time.monotonic() - started:.1f}s")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
