#!/usr/bin/python3
"""The demo's page against a peer page of the same scene (three.js), alternately in headless Chromium on
SwiftShader with requestAnimationFrame unthrottled: per page, frames per second and ms per frame from the
page's own frame counter and performance.now(), and the CPU of the whole Chromium process tree per frame
(utime + stime of every process under chromedriver from /proc/<pid>/stat, before and after the window, split by
process type). Each page load is a fresh browser; the window starts after WARMUP frames. Prints per-round
lines, min / median / max, and the ratios of each page to the peer. Asserts nothing.
With --grids, every page is loaded at each grid (?grid=G) in each round, and a table per page closes the run.

Usage: vs_three.py WEB_BIN PEER_DIR [--rounds 5] [--seconds 5] [--warmup 60] [--pages three,demo]
                   [--extra NAME=DIR ...] [--grids 3,10,30] [--flag=--chromium-flag ...]
                   [--no-default-flag=--flag ...]
  WEB_BIN   the browser build's bin (index.html, point_lights.js/.wasm and the data files), or the grid
            scene's page (build-web/bench-bin/grid_page) with --grids
  PEER_DIR  a folder whose index.html draws the scene and counts its frames in window.framesPresented
  pages     three: the peer; demo: our page as shipped (each present awaits requestAnimationFrame);
            demo-novsync: our page with PLATFORM_NO_VSYNC=1; demo:NAME: the folder given as --extra NAME=DIR
            (another build of our page, e.g. with a swapped shader), loaded as 'demo' is;
            demo-novsync:NAME: the same with PLATFORM_NO_VSYNC=1
"""
import argparse
import os
import statistics
import sys
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "web"))
from page_driver import Server  # noqa: E402

HZ = os.sysconf("SC_CLK_TCK")
# --disable-gpu-vsync and --disable-frame-rate-limit unthrottle requestAnimationFrame.
DEFAULT_FLAGS = ["--headless=new", "--enable-unsafe-swiftshader", "--use-angle=swiftshader",
                 "--disable-gpu-vsync", "--disable-frame-rate-limit", "--window-size=1024,768",
                 "--remote-debugging-address=127.0.0.1", "--disable-background-networking", "--no-first-run"]
DEMO_COUNTER = "(window.Module && Module.framesPresented) || 0"
PAGES = {
    "three": ("three", "index.html", "window.framesPresented || 0"),
    "demo": ("demo", "index.html?PLATFORM_MAX_FRAMES=999999999", DEMO_COUNTER),
    "demo-novsync": ("demo", "index.html?PLATFORM_MAX_FRAMES=999999999&PLATFORM_NO_VSYNC=1", DEMO_COUNTER),
}


class Browser:
    def __init__(self, flags):
        options = webdriver.ChromeOptions()
        for argument in flags:
            options.add_argument(argument)
        if os.geteuid() == 0:
            options.add_argument("--no-sandbox")
        self.service = Service("/usr/bin/chromedriver", service_args=["--allowed-ips=127.0.0.1"])
        self.driver = webdriver.Chrome(service=self.service, options=options)
        self.root_pid = self.service.process.pid  # chromedriver: the browser and its children hang below it

    def processes(self):
        """{pid: (type, ticks)} of every process below chromedriver."""
        parent, ticks, kind = {}, {}, {}
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open(f"/proc/{entry}/stat") as f:
                    stat = f.read()
                with open(f"/proc/{entry}/cmdline", "rb") as f:
                    cmdline = f.read().replace(b"\0", b" ").split()  # children rewrite it as one string
            except OSError:
                continue
            fields = stat[stat.rindex(")") + 2:].split()
            pid = int(entry)
            parent[pid] = int(fields[1])
            ticks[pid] = int(fields[11]) + int(fields[12])
            kind[pid] = next((a[7:].decode() for a in cmdline if a.startswith(b"--type=")), "browser")
        out = {}
        for pid in parent:
            p, depth = parent[pid], 0
            while p and p != self.root_pid and depth < 64:
                p, depth = parent.get(p, 0), depth + 1
            if p == self.root_pid:
                out[pid] = (kind[pid], ticks[pid])
        return out

    def quit(self):
        try:
            self.driver.quit()
        finally:
            self.service.stop()


def wait_for(driver, expression, seconds=60):
    limit = time.monotonic() + seconds
    while time.monotonic() < limit:
        value = driver.execute_script("return " + expression)
        if value:
            return value
        time.sleep(0.05)
    raise RuntimeError("timed out waiting for " + expression)


def measure(page, ports, args, grid=None):
    server, path, counter = PAGES[page]
    if grid is not None:
        path += ("&" if "?" in path else "?") + f"grid={grid}"
    browser = Browser(args.flags)
    try:
        d = browser.driver
        d.get(f"http://127.0.0.1:{ports[server]}/{path}")
        wait_for(d, f"({counter}) >= {args.warmup}")
        f0, t0 = d.execute_script(f"return [{counter}, performance.now()]")
        p0 = browser.processes()
        time.sleep(args.seconds)
        f1, t1 = d.execute_script(f"return [{counter}, performance.now()]")
        p1 = browser.processes()
        frames, ms = max(f1 - f0, 1), t1 - t0
        by_kind = {}
        for pid, (kind, ticks) in p1.items():
            before = p0.get(pid, (kind, 0))[1]  # a process started in the window counts from 0
            by_kind[kind] = by_kind.get(kind, 0) + (ticks - before) * 1000.0 / HZ
        cpu_ms = sum(by_kind.values())
        return {"fps": frames * 1000.0 / ms, "ms": ms / frames, "cpu": cpu_ms / frames, "cores": cpu_ms / ms,
                "kinds": {k: v / frames for k, v in by_kind.items()}}
    finally:
        browser.quit()


def stats(values):
    v = sorted(values)
    return f"{v[0]:8.3f} {statistics.median(v):8.3f} {v[-1]:8.3f}"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("web_bin")
    ap.add_argument("peer_dir")
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--seconds", type=float, default=5.0)
    ap.add_argument("--warmup", type=int, default=60)
    ap.add_argument("--pages", default="three,demo")
    ap.add_argument("--extra", action="append", default=[], metavar="NAME=DIR")
    ap.add_argument("--grids", default="", help="grid sizes each page is loaded at, e.g. 3,10,30")
    ap.add_argument("--flag", action="append", default=[], help="a Chromium flag added to the defaults")
    ap.add_argument("--no-default-flag", action="append", default=[], help="a default Chromium flag left out")
    args = ap.parse_args()
    args.flags = [f for f in DEFAULT_FLAGS if f not in args.no_default_flag] + args.flag
    servers = {"three": Server(os.path.abspath(args.peer_dir)), "demo": Server(os.path.abspath(args.web_bin))}
    try:
        for extra in args.extra:
            name, folder = extra.split("=", 1)
            servers["demo:" + name] = Server(os.path.abspath(folder))
            PAGES["demo:" + name] = ("demo:" + name,) + PAGES["demo"][1:]
            PAGES["demo-novsync:" + name] = ("demo:" + name,) + PAGES["demo-novsync"][1:]
        ports = {k: s.port for k, s in servers.items()}
        pages = args.pages.split(",")
        print("Chromium flags: " + " ".join(args.flags), flush=True)
        grids = [int(g) for g in args.grids.split(",")] if args.grids else [None]
        rows = {g: [] for g in grids}
        for r in range(1, args.rounds + 1):
            for grid in grids:
                with open("/proc/loadavg") as f:
                    load = f.read().split()[0]
                row = {page: measure(page, ports, args, grid) for page in pages}
                rows[grid].append(row)
                print(f"round {r}" + ("" if grid is None else f" grid {grid}") + f" load1={load} " + " | ".join(
                    f"{p}: {m['fps']:.1f} fps {m['ms']:.2f} ms {m['cpu']:.2f} ms CPU ({m['cores']:.2f} cores) ["
                    + " ".join(f"{k}={v:.2f}" for k, v in sorted(m['kinds'].items()) if v >= 0.05) + "]"
                    for p, m in row.items()), flush=True)
        for grid in grids:
            print(f"\n{args.rounds} alternating rounds, {args.seconds:g} s windows after {args.warmup} frames"
                  + ("" if grid is None else f", grid {grid} x {grid}") + "; min median max")
            for page in pages:
                for key, label in (("fps", "fps"), ("ms", "ms per frame"), ("cpu", "tree CPU ms per frame"),
                                   ("cores", "tree CPU cores")):
                    print(f"{page:16} {label:22} {stats([row[page][key] for row in rows[grid]])}")
            if "three" in pages:
                for page in (p for p in pages if p != "three"):
                    for key, label in (("ms", "ms per frame"), ("cpu", "CPU per frame")):
                        ratios = [row[page][key] / row["three"][key] for row in rows[grid]]
                        print(f"{page + '/three':22} {label:16} {stats(ratios)}")
        if args.grids and "three" in pages:
            median = statistics.median
            for page in (p for p in pages if p != "three"):
                print(f"\n{page} beside three (medians; ratios: the median of each round's)")
                print("| grid | ms per frame | three | ratio | CPU ms per frame | three | ratio |")
                print("|---|---|---|---|---|---|---|")
                for grid in grids:
                    rs = rows[grid]
                    cells = []
                    for key in ("ms", "cpu"):
                        cells += [f"{median([r[page][key] for r in rs]):.2f}", f"{median([r['three'][key] for r in rs]):.2f}",
                                  f"{median([r[page][key] / r['three'][key] for r in rs]):.2f}"]
                    print(f"| {grid} x {grid} | " + " | ".join(cells) + " |")
    finally:
        for s in servers.values():
            s.stop()


if __name__ == "__main__":
    main()
