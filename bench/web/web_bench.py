#!/usr/bin/python3
"""Figures of the browser build in headless Chromium on SwiftShader: the sizes of what a server sends (raw and
gzip), the frame rate with the animation-frame wait, and the frame time without it (PLATFORM_NO_VSYNC=1).
Prints figures and asserts nothing.

Usage: web_bench.py WEB_BIN [SECONDS]
"""
import gzip
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "web"))
from page_driver import Browser, Run, Server  # noqa: E402

WEB_BIN = os.path.abspath(sys.argv[1])
SECONDS = float(sys.argv[2]) if len(sys.argv) > 2 else 5.0


def sizes():
    with open(os.path.join(WEB_BIN, "data_files.txt")) as listing:
        data = [name for name in listing.read().split() if name]
    groups = [("wasm", ["point_lights.wasm"]), ("js", ["point_lights.js"]), ("page", ["index.html"]),
              ("data", data)]
    for label, names in groups:
        raw = packed = 0
        for name in names:
            with open(os.path.join(WEB_BIN, name), "rb") as f:
                content = f.read()
            raw += len(content)
            packed += len(gzip.compress(content, compresslevel=9))
        print(f"  {label:5} {raw / 1024:8.1f} KiB raw, {packed / 1024:7.1f} KiB gzip ({len(names)} files)")


def frames_over(run, seconds):
    """Frames presented in `seconds` of the page's own clock, once it runs."""
    run.wait_for("Module.framesPresented >= 30")
    return run.driver.execute_async_script(
        "const done = arguments[arguments.length - 1];"
        "const first = Module.framesPresented, started = performance.now();"
        f"setTimeout(() => done([Module.framesPresented - first, performance.now() - started]), {seconds * 1000});")


def main():
    print("Sizes")
    sizes()
    server = Server(WEB_BIN)
    browser = None
    try:
        browser = Browser()
        print("WebGL2 in headless Chromium:", end=" ", flush=True)
        run = Run(browser, server.port, ".", max_frames=1000000)
        run.wait_for("Module.framesPresented >= 1")
        renderer = run.driver.execute_script(
            "const gl = document.createElement('canvas').getContext('webgl2');"
            "const info = gl.getExtension('WEBGL_debug_renderer_info');"
            "return info ? gl.getParameter(info.UNMASKED_RENDERER_WEBGL) : gl.getParameter(gl.RENDERER);")
        print(renderer)
        frames, ms = frames_over(run, SECONDS)
        print(f"  paced by requestAnimationFrame: {frames} frames in {ms:.0f} ms = {frames * 1000 / ms:.1f} fps")
        run = Run(browser, server.port, ".", max_frames=1000000, no_vsync=1)
        frames, ms = frames_over(run, SECONDS)
        print(f"  no frame-rate limit: {frames} frames in {ms:.0f} ms = {ms / frames:.2f} ms per frame "
              f"({frames * 1000 / ms:.1f} fps)")
    finally:
        if browser:
            browser.quit()
        server.stop()


if __name__ == "__main__":
    main()
