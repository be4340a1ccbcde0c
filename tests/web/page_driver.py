"""The demo's page in headless Chromium, for the tests and the benchmark: a file server and a browser on
loopback, each ended by its process id, and one page load of the demo driven through its Module object."""
import base64
import os
import re
import subprocess
import sys
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

RUN_SECONDS = 60


class Server:
    """python3's http.server on 127.0.0.1, on a port the system picks; or, given a script, that server (which
    prints "port N" first, as http.server does)."""

    def __init__(self, root, script=None):
        command = [script, root] if script else ["-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", root]
        self.process = subprocess.Popen([sys.executable, "-u"] + command,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        line = self.process.stdout.readline()
        match = re.search(r"port (\d+)", line)
        if not match:
            self.stop()
            raise RuntimeError("the file server did not start: " + line)
        self.port = int(match.group(1))

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)


class Browser:
    """Headless Chromium through chromedriver; quitting ends the browser, stopping the service its driver."""

    def __init__(self):
        options = webdriver.ChromeOptions()
        for argument in ["--headless=new", "--enable-unsafe-swiftshader", "--use-angle=swiftshader",
                         "--window-size=1024,768", "--remote-debugging-address=127.0.0.1",
                         "--disable-background-networking", "--no-first-run"]:
            options.add_argument(argument)
        if os.geteuid() == 0:
            options.add_argument("--no-sandbox")  # Chromium refuses to run as root with its sandbox
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        self.service = Service("/usr/bin/chromedriver", service_args=["--allowed-ips=127.0.0.1"])
        self.driver = webdriver.Chrome(service=self.service, options=options)

    def quit(self):
        try:
            self.driver.quit()
        finally:
            self.service.stop()


class Run:
    """One page load of the demo with the given diagnostic variables as query parameters (and a page's own
    ones, `query`)."""

    def __init__(self, browser, port, case, query="", **variables):
        self.driver = browser.driver
        query = "&".join([f"PLATFORM_{name.upper()}={value}" for name, value in variables.items()] +
                         ([query] if query else []))
        self.driver.get(f"http://127.0.0.1:{port}/{case}/index.html?{query}")
        self.driver.get_log("browser")  # what the last page wrote is not this run's

    def value(self, expression):
        return self.driver.execute_script("return typeof Module === 'undefined' ? null : " + expression)

    def wait_for(self, expression, seconds=RUN_SECONDS):
        limit = time.monotonic() + seconds
        while time.monotonic() < limit:
            if self.value(expression):
                return True
            time.sleep(0.05)
        return False

    def frames(self):
        return self.value("Module.framesPresented || 0")

    def wait_for_end(self):
        return self.wait_for("Module.exitCode !== undefined") and self.value("Module.exitCode")

    def log(self):
        return self.value("Module.readLog()") or ""

    def capture(self, frame, into):
        """The captured frame as a file (an empty one when the page has none, which no comparison passes)."""
        try:
            data = base64.b64decode(self.value(f"Module.fileAsBase64('/captures/frame-{frame:06d}.png')"))
        except Exception as error:  # the page's FS error
            print(f"  (no capture of frame {frame}: {str(error).splitlines()[0]})")
            data = b""
        with open(into, "wb") as out:
            out.write(data)
        return into

    def console(self):
        """(level, message) of what the page wrote to the console since the last call."""
        return [(entry["level"], entry["message"]) for entry in self.driver.get_log("browser")]

    def key(self, event_type, name, code, virtual_key):
        self.driver.execute_cdp_cmd("Input.dispatchKeyEvent", {
            "type": event_type, "key": name, "code": code, "windowsVirtualKeyCode": virtual_key})
