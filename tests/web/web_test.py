#!/usr/bin/python3
"""The browser build in headless Chromium (WebGL2 on SwiftShader), driven through Selenium and chromedriver:
frames against the Linux build's, Escape, the log, a missing model, shaders of the wrong format or that do
not compile, the devices' conformance table, the grid scene's draws instanced as they are drawn one by one, a
hidden page pausing the loop, PNG and JPEG files through the browser's decoder, the pace:
one frame per animation frame, and without it (PLATFORM_NO_VSYNC=1) a page that is still composited and still
reads keys; a lost WebGL context, and a server that stalls, drips, fails or resets on a data file. It starts its own file server and browser on loopback and ends them by process id.

Usage: web_test.py WEB_BIN LINUX_BIN FRAME_COMPARE REFERENCE_CHECK DXBC_FIXTURE WORK_DIR
  WEB_BIN        the browser build's bin (index.html, point_lights.js/.wasm, data_files.txt, data files)
  LINUX_BIN      the Linux build's bin: point_lights renders the reference frames headless on lavapipe
  FRAME_COMPARE  the Linux build's frame_compare
  REFERENCE_CHECK  the Linux build's reference_check: a demo frame against the CPU evaluation of the shading
  DXBC_FIXTURE   a DXBC vertex shader, to be refused
  WORK_DIR       one served folder per case, made afresh
Prints "  ok: ..." per passed check and exits 1 when any failed.
"""
import base64
import os
import re
import shutil
import struct
import subprocess
import sys
import threading
import time
import zipfile
import zlib

from page_driver import Browser, Run, Server

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "system_images"))
import image_cases  # noqa: E402

WEB_BIN, LINUX_BIN, FRAME_COMPARE, REFERENCE_CHECK, DXBC_FIXTURE, WORK_DIR = (os.path.abspath(a) for a in sys.argv[1:7])
# The release archive, and a program of one's own built through add_subdirectory (its folder), when given.
WEB_ARCHIVE = os.path.abspath(sys.argv[7]) if len(sys.argv) > 7 and sys.argv[7] else None
OUTSIDE_BIN = os.path.abspath(sys.argv[8]) if len(sys.argv) > 8 else None
PAGE_FILES = ["index.html", "point_lights.js", "point_lights.wasm", "data_files.txt", "favicon.png"]
# The project's version, as the build that made the page set it.
VERSION = next(line.split("=", 1)[1].strip() for line in open(os.path.join(WEB_BIN, "..", "CMakeCache.txt"))
               if line.startswith("CMAKE_PROJECT_VERSION:"))
VERTEX, PIXEL, MODEL = "NormalMesh_PointLight6_PhongVS.vso", "NormalMesh_PointLight6_PhongPS.pso", "NormalBox.mqo"
LAVAPIPE = os.environ["POINT_LIGHTS_LAVAPIPE_ICD"]  # from the Linux build's system_paths.env
TOLERANCE = 2  # per channel, at every pixel inside a face; edge pixels (geometric) are counted, not judged
# Where a pixel's point lies this near a light's range sphere (relative to the range), SwiftShader's position
# and lavapipe's may fall on either side of it: measured up to 2e-4 over rig frames 1 to 1200.
RANGE_SPHERE_MARGIN = 1e-3
RUN_SECONDS = 60  # for the Linux reference run
SCREENSHOT_SECONDS = 3  # a page the browser composites gives one in well under a second; a starved one took 6

failures = 0


def ok(message):
    print("  ok: " + message, flush=True)


def fail(message):
    global failures
    failures += 1
    print("  FAILED: " + message, flush=True)


def check(condition, message, detail=""):
    if condition:
        ok(message)
    else:
        fail(message + (": " + str(detail) if detail else ""))
    return condition


def png_of_one_colour(width, height, rgba):
    """A PNG file's bytes: RGBA8, every pixel the same."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    rows = b"".join(b"\0" + bytes(rgba) * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def served_case(name, replace=None, leave_out=()):
    """A fresh served folder: the page and its data files, some left out or replaced."""
    folder = os.path.join(WORK_DIR, name)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for entry in PAGE_FILES + [VERTEX, PIXEL, MODEL]:
        if entry not in leave_out:
            shutil.copy(os.path.join(WEB_BIN, entry), folder)
    for target, source in (replace or {}).items():
        if isinstance(source, bytes):
            with open(os.path.join(folder, target), "wb") as out:
                out.write(source)
        else:
            shutil.copy(source, os.path.join(folder, target))
    return name


def compare(args, tool=None):
    result = subprocess.run([tool or FRAME_COMPARE] + args, capture_output=True, text=True)
    return result.returncode == 0, result.stdout.strip() or result.stderr.strip()


def check_against_reference(frame, image, model=None):
    same, how = compare(["shading", model or os.path.join(WEB_BIN, MODEL), str(frame), image], REFERENCE_CHECK)
    check(same, f"frame {frame} against the CPU evaluation of the shading: {how}")


def compare_with_linux(frame, image, linux_image):
    """Every pixel inside a face within TOLERANCE of the Linux build's frame."""
    return compare(["faces", os.path.join(WEB_BIN, MODEL), str(frame), image, linux_image, str(TOLERANCE),
                    str(RANGE_SPHERE_MARGIN)], REFERENCE_CHECK)


def reference_frames(frames):
    """The Linux build's frames, headless on lavapipe."""
    folder = os.path.join(WORK_DIR, "linux")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for entry in ["point_lights", VERTEX, PIXEL, MODEL]:
        shutil.copy(os.path.join(LINUX_BIN, entry), folder)
    environment = dict(os.environ, PLATFORM_HEADLESS="1", PLATFORM_MAX_FRAMES=str(max(frames)),
                       PLATFORM_CAPTURE_DIR=folder, PLATFORM_CAPTURE_FRAMES=",".join(map(str, frames)),
                       VK_ICD_FILENAMES=LAVAPIPE)
    subprocess.run(["./point_lights"], cwd=folder, env=environment, check=True, timeout=RUN_SECONDS,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return {frame: os.path.join(folder, f"frame-{frame:06d}.png") for frame in frames}


def test_frames_and_log(browser, port, reference):
    print("Frames and log", flush=True)
    run = Run(browser, port, served_case("frames"), max_frames=60, capture_dir="/captures",
              capture_frames="1,60")
    check(run.wait_for_end() == 0, "60 frames end with exit code 0")
    for frame in (1, 60):
        ours = run.capture(frame, os.path.join(WORK_DIR, "frames", f"frame-{frame:06d}.png"))
        same, how = compare_with_linux(frame, ours, reference[frame])
        check(same, f"frame {frame} against Linux: {how}")
        check_against_reference(frame, ours)
    log = run.log()
    for line in (f'Load vertex shader "{VERTEX}": ', f'Load pixel shader "{PIXEL}": ',
                 f'Load model "{MODEL}": 24 vertices', "Initialised: 640x480", "Shut down after 60 frames presented"):
        check(line in log, f"the log has {line!r}", log)
    check(run.driver.title == "Point Lights", "the page title is the window caption", run.driver.title)
    check(log.split("\n")[0].endswith(f"Point Lights {VERSION}"), "the log's first line is the version", log[:80])
    page = run.driver.execute_async_script("""
        const done = arguments[arguments.length - 1];
        const icon = document.querySelector('link[rel=icon]');
        const facts = {
            viewport: (document.querySelector('meta[name=viewport]') || {}).content,
            noscript: (document.querySelector('noscript') || {}).textContent,
            label: document.getElementById('canvas').getAttribute('aria-label'),
            live: document.getElementById('status').getAttribute('aria-live'),
        };
        fetch(icon.href).then((r) => r.arrayBuffer().then((bytes) => {
            facts.icon = r.ok ? Array.from(new Uint8Array(bytes.slice(0, 8))).join(',') : 'HTTP ' + r.status;
            done(facts);
        }), (e) => { facts.icon = String(e); done(facts); });""")
    check((page["viewport"] or "").startswith("width=device-width"), "the page has a viewport meta", page)
    check("JavaScript and WebGL2" in (page["noscript"] or ""), "the page says what it needs without script", page)
    check(bool(page["label"]) and page["live"] == "polite", "the canvas is labelled, the status line is live", page)
    check(page["icon"] == "137,80,78,71,13,10,26,10", "the favicon is the icon (a PNG) beside the page", page)
    shown = run.driver.find_element("id", "log").text
    check("Shut down after 60 frames presented" in shown, "the log is shown under the canvas", shown)
    # The download link outlives the run and gives the whole log.
    downloaded = run.driver.execute_async_script("""
        const done = arguments[arguments.length - 1];
        const link = document.getElementById('download');
        if (!link || link.hidden) return done(null);
        const original = URL.createObjectURL;
        URL.createObjectURL = (blob) => { URL.createObjectURL = original; blob.text().then(done); return original(blob); };
        link.click();""")
    check(downloaded == log, "after the end the download link gives the whole log", repr(downloaded)[:200])
    console = run.console()
    check(any("Shut down after 60 frames presented" in m for _, m in console), "the log reaches the console")
    errors = [m for level, m in console if level == "SEVERE"]
    check(not errors, "the console shows no errors", "\n".join(errors))


def test_escape(browser, port):
    print("Escape", flush=True)
    run = Run(browser, port, served_case("escape"), max_frames=3600)
    if not check(run.wait_for("Module.framesPresented >= 30"), "the loop runs"):
        return
    run.key("keyDown", "Escape", "Escape", 27)
    time.sleep(0.2)
    run.key("keyUp", "Escape", "Escape", 27)
    check(run.wait_for_end() == 0, "Escape held for a frame ends the run with exit code 0")
    check(run.frames() < 3600, f"the run ended before its frame limit ({run.frames()} frames)")
    check("Shut down after" in run.log(), "the log shows the shut-down", run.log())
    # A tap (down and up with no pause) falls between two key tests: it still counts, once.
    ended = 0
    for attempt in range(5):
        run = Run(browser, port, "escape", max_frames=3600)
        if run.wait_for("Module.framesPresented >= 10"):
            run.key("keyDown", "Escape", "Escape", 27)
            run.key("keyUp", "Escape", "Escape", 27)
            ended += run.wait_for("Module.exitCode !== undefined", 10) and run.value("Module.exitCode") == 0
    check(ended == 5, f"a tapped Escape ends the run ({ended} of 5 tries)")


def test_page_from_disk(browser):
    print("Page opened from disk", flush=True)
    browser.driver.get("file://" + os.path.join(WEB_BIN, "index.html"))
    status = browser.driver.find_element("id", "status").text
    check("must be served" in status and "scripts/serve-web.sh" in status,
          "opened from disk, the page says it must be served and how", status)


def test_query_names(browser, port):
    print("Query names", flush=True)
    run = Run(browser, port, served_case("query_names"), max_frames=3, max_frame=5)
    check(run.wait_for_end() == 0, "with a misspelt name the run ends normally")
    check("unknown variable PLATFORM_MAX_FRAME (ignored; did you mean PLATFORM_MAX_FRAMES?)" in run.log(),
          "a misspelt name is noted with the name meant", run.log())
    run.driver.get(f"http://127.0.0.1:{port}/query_names/index.html?platform_max_frames=5&PLATFORM_MAX_FRAMES=3")
    check(run.wait_for_end() == 0, "with a lower-case name the run ends normally")
    log = run.log()
    for note in ("unknown variable platform_max_frames (ignored; names are upper case: PLATFORM_MAX_FRAMES)",
                 "Shut down after 3 frames presented"):
        check(note in log, f"the log has {note!r}", log)


def test_missing_model(browser, port):
    print("Missing model", flush=True)
    run = Run(browser, port, served_case("missing_model", leave_out=[MODEL]), max_frames=30,
              capture_dir="/captures", capture_frames="30")
    check(run.wait_for_end() == 0, "the run goes on to its end with exit code 0")
    log = run.log()
    check(f'Load model "{MODEL}" failed: ' in log, "the log says the model load failed", log)
    check("Shut down after 30 frames presented" in log, "all 30 frames were presented", log)
    black, how = compare(["black", run.capture(30, os.path.join(WORK_DIR, "missing_model", "frame.png"))])
    check(black, f"the frames are black: {how}")
    # Beside the canvas, where it is seen: the page's own word for the file first, which explains the load's.
    status = run.driver.find_element("id", "status").text
    check(f"{MODEL}: the server answered HTTP 404" in status and "exit code 0" in status,
          "the status line says which file failed and how", status)
    check(f"Page: {MODEL}: the server answered HTTP 404" in log, "the log has the server's answer", log)


def test_wrong_shaders(browser, port):
    print("Wrong shader formats", flush=True)
    broken = b"// Point Lights GLSL ES 3.00 pixel\n#version 300 es\nprecision highp float;\nvoid main() { no_such(); }\n"
    unlinked = (b"// Point Lights GLSL ES 3.00 pixel\n#version 300 es\nprecision highp float;\nin highp vec4 v_14;\n"
                b"layout(location = 0) out highp vec4 color;\nvoid main() { color = v_14; }\n")
    cases = [
        ("spirv", {VERTEX: os.path.join(LINUX_BIN, VERTEX), PIXEL: broken},
         [f'Load vertex shader "{VERTEX}" failed: not GLSL ES: a SPIR-V file',
          f'Load pixel shader "{PIXEL}" failed: WebGL did not compile it: ']),
        ("dxbc", {VERTEX: DXBC_FIXTURE, PIXEL: os.path.join(WEB_BIN, VERTEX)},
         [f'Load vertex shader "{VERTEX}" failed: not GLSL ES: a DXBC file',
          f'Load pixel shader "{PIXEL}" failed: wrong stage']),
        # Each stage compiles, but the pixel stage reads what the vertex stage does not write.
        ("unlinked", {PIXEL: unlinked},
         [f'Load pixel shader "{PIXEL}": ', "Graphics device: the shader pair cannot draw: WebGL did not link it: "]),
    ]
    for name, replace, lines in cases:
        run = Run(browser, port, served_case("shaders_" + name, replace=replace), max_frames=10,
                  capture_dir="/captures", capture_frames="10")
        check(run.wait_for_end() == 0, f"{name}: the run ends normally")
        log = run.log()
        for line in lines:
            check(line in log, f"{name}: the log has {line!r}", log)
        if name == "unlinked":
            check(log.count("did not link") == 1, "the pair is tried once, not at every draw", log)
        compile_error = re.search(r"WebGL did not compile it: (.*)", log)
        if compile_error:
            check("no_such" in compile_error.group(1), "the compiler's own message is in the log", log)
        black, how = compare(["black", run.capture(10, os.path.join(WORK_DIR, "shaders_" + name, "frame.png"))])
        check(black, f"{name}: nothing is drawn without the pair: {how}")


def test_textured_model(browser, port):
    print("Textured model", flush=True)
    with open(os.path.join(WEB_BIN, MODEL), encoding="latin-1") as f:
        text = f.read()
    check("power(30.00)" in text, "the demo's model has the material the case edits")
    textured = text.replace("power(30.00)", 'power(30.00) tex("texture.png")', 1).encode("latin-1")
    case = served_case("textured", replace={MODEL: textured, "texture.png": png_of_one_colour(4, 4, (200, 120, 40, 255))})
    with open(os.path.join(WORK_DIR, case, "data_files.txt"), "a") as listing:
        listing.write("texture.png\n")
    run = Run(browser, port, case, max_frames=20, capture_dir="/captures", capture_frames="20")
    check(run.wait_for_end() == 0, "the run ends normally")
    log = run.log()
    check(re.search(f'Load model "{MODEL}": 24 vertices, .* 1 textures?$', log, re.MULTILINE),
          "the model loads with its texture", log)
    check_against_reference(20, run.capture(20, os.path.join(WORK_DIR, case, "frame.png")),
                            os.path.join(WORK_DIR, case, MODEL))


# A GLSL ES vertex shader of the browser build's kind that writes only the position: less than the demo's
# pixel shader reads, so the pair cannot link.
MISMATCHED_VERTEX = (b"// Point Lights GLSL ES 3.00 vertex\n#version 300 es\nlayout(location = 0) in vec3 position;\n"
                     b"void main() { gl_Position = vec4(position, 1.0); }\n")
CONFORMANCE_FRAMES = 7


def test_conformance(browser, port):
    """The devices' conformance table (tests/conformance) on WebGL2: the program in the demo's page."""
    print("Device conformance", flush=True)
    test_bin = os.path.join(os.path.dirname(WEB_BIN), "test-bin")
    case = served_case("conformance", replace={
        "point_lights.js": os.path.join(test_bin, "device_conformance.js"),
        "device_conformance.wasm": os.path.join(test_bin, "device_conformance.wasm"),
        "conformance_mismatched_vs.vso": MISMATCHED_VERTEX})
    folder = os.path.join(WORK_DIR, case)
    with open(os.path.join(folder, "data_files.txt"), "a") as listing:
        listing.write("conformance_mismatched_vs.vso\n")
    frames = ",".join(str(frame) for frame in range(1, CONFORMANCE_FRAMES + 1))
    run = Run(browser, port, case, capture_dir="/captures", capture_frames=frames)
    if not check(run.wait_for_end() == 0, "the conformance program ends normally", run.log()):
        return
    # What the check reads: the table, the model variants the program wrote, the log and the frames.
    for name in ("conformance_cases.txt", "conformance_textured.mqo", "conformance_double_sided.mqo",
                 "conformance_texture.bmp"):
        with open(os.path.join(folder, name), "wb") as out:
            out.write(base64.b64decode(run.value(f"Module.fileAsBase64('/{name}')")))
    with open(os.path.join(folder, "Log.txt"), "w") as out:
        out.write(run.log())
    os.makedirs(os.path.join(folder, "frames"), exist_ok=True)
    for frame in range(1, CONFORMANCE_FRAMES + 1):
        run.capture(frame, os.path.join(folder, "frames", f"frame-{frame:06d}.png"))
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "conformance", "check_conformance.sh")
    result = subprocess.run([script, folder, REFERENCE_CHECK, "WebGL2"], capture_output=True, text=True)
    for line in result.stdout.splitlines():
        if line.startswith("  ok: "):
            ok(line[len("  ok: "):])
        elif line.startswith("  FAIL: "):
            fail(line[len("  FAIL: "):])
    check(result.returncode == 0 or "  FAIL: " in result.stdout, "the conformance check ran", result.stderr)


# Counts the page's WebGL2 draw calls in window.drawCalls: all of them, the plain ones (a small mesh's instances
# drawn from its copies), the instanced ones' instances, and the indices all of them draw.
COUNT_DRAW_CALLS = """
window.drawCalls = {calls: 0, plain: 0, instances: 0, indices: 0};
(function() {
  const gl = WebGL2RenderingContext.prototype, one = gl.drawElements, many = gl.drawElementsInstanced;
  gl.drawElements = function() {
    drawCalls.calls++; drawCalls.plain++; drawCalls.indices += arguments[1]; return one.apply(this, arguments);
  };
  gl.drawElementsInstanced = function() {
    drawCalls.calls++; drawCalls.instances += arguments[4]; drawCalls.indices += arguments[1] * arguments[4];
    return many.apply(this, arguments);
  };
})();
"""
GRID = 30
GRID_FRAMES = 20


def test_instanced_grid(browser, port):
    """The grid scene at 30 x 30 boxes (bench/grid's page): draws of one mesh and state reach WebGL2 as
    instanced draw calls, some as plain calls over the mesh's copies, and the frame is the one the same shaders
    draw one draw at a time, byte for byte (their draw block written in a form the record does not take as an
    array: one instance a call)."""
    print("Instanced draws", flush=True)
    page = os.path.join(os.path.dirname(WEB_BIN), "bench-bin", "grid_page")
    if not check(os.path.isdir(page), "the grid scene's page was built", page):
        return
    driver = browser.driver
    script = driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": COUNT_DRAW_CALLS})
    try:
        results = {}
        for case in ("grid_instanced", "grid_one_by_one"):
            folder = os.path.join(WORK_DIR, case)
            shutil.rmtree(folder, ignore_errors=True)
            shutil.copytree(page, folder)
            if case == "grid_one_by_one":
                for name in (VERTEX, PIXEL):
                    with open(os.path.join(folder, name)) as f:
                        text = f.read()
                    changed = text.replace("uniform DrawConstants\n{", "uniform DrawConstants /* one by one */\n{")
                    check(changed != text, f"{name}: its draw block is rewritten")
                    with open(os.path.join(folder, name), "w") as f:
                        f.write(changed)
            run = Run(browser, port, case, query=f"grid={GRID}", max_frames=GRID_FRAMES, capture_dir="/captures",
                      capture_frames=str(GRID_FRAMES))
            if not check(run.wait_for_end() == 0, f"{case}: its {GRID_FRAMES} frames end with exit code 0", run.log()):
                return
            frame = run.capture(GRID_FRAMES, os.path.join(WORK_DIR, f"{case}-frame.png"))
            with open(frame, "rb") as f:
                results[case] = (f.read(), run.value("window.drawCalls"))
    finally:
        driver.execute_cdp_cmd("Page.removeScriptToEvaluateOnNewDocument", {"identifier": script["identifier"]})
    (instanced, counts), (one_by_one, single) = results["grid_instanced"], results["grid_one_by_one"]
    triangles = counts["indices"] / 3 / GRID_FRAMES
    check(counts["indices"] == single["indices"] and triangles > GRID * GRID,
          f"both draw the same {triangles:.0f} triangles a frame", f"{counts} and {single}")
    check(counts["calls"] * 3 < single["calls"],
          f"instanced: {counts['calls'] / GRID_FRAMES:.0f} draw calls a frame for their "
          f"{single['calls'] / GRID_FRAMES:.0f} draws", f"{counts} and {single}")
    check(counts["plain"] > 0, f"instanced: {counts['plain'] / GRID_FRAMES:.0f} calls a frame draw a mesh's copies",
          counts)
    check(single["plain"] == 0 and single["calls"] == single["instances"], "one by one: a draw call each", single)
    check(len(instanced) > 0 and instanced == one_by_one, f"frame {GRID_FRAMES} is the same, byte for byte")


def test_system_images(browser, port):
    print("PNG and JPEG through the browser's decoder", flush=True)
    folder = os.path.join(WORK_DIR, "system_images")
    os.makedirs(folder)
    for entry in ["decode_page.html", "system_image_decode.js", "system_image_decode.wasm"]:
        shutil.copy(os.path.join(WEB_BIN, "..", "test-bin", entry), folder)
    cases = image_cases.cases()
    for case in cases:
        with open(os.path.join(folder, case.name), "wb") as out:
            out.write(case.data)
    with open(os.path.join(folder, "cases.txt"), "w") as listing:
        listing.write("\n".join(case.name for case in cases) + "\n")
    driver = browser.driver
    driver.get(f"http://127.0.0.1:{port}/system_images/decode_page.html")
    limit = time.monotonic() + RUN_SECONDS
    ended = None
    while ended is None and time.monotonic() < limit:
        ended = driver.execute_script("return typeof Module === 'undefined' ? null : Module.exitCode")
        time.sleep(0.05)
    output = driver.execute_script("return typeof Module === 'undefined' ? '' : Module.lines.join('\\n')")
    if not check(ended == 0, "the decoding program ends with exit code 0", f"{ended}: {output[-500:]}"):
        return
    results = image_cases.parse_output(output)
    for case in cases:
        passed, message = image_cases.check(case, results.get(case.name))
        check(passed, message)


def test_hidden_page(browser, port, reference):
    print("Hidden page", flush=True)
    run = Run(browser, port, served_case("hidden"), max_frames=90, capture_dir="/captures", capture_frames="90")
    if not check(run.wait_for("Module.framesPresented >= 20"), "the loop runs"):
        return
    window = run.driver.get_window_rect()
    run.driver.minimize_window()
    time.sleep(0.3)
    before = run.frames()
    time.sleep(1.0)
    while_hidden = run.frames() - before
    check(run.value("document.hidden") and while_hidden == 0,
          f"no frames while the page is hidden ({while_hidden} in 1 s, after frame {before})")
    run.driver.set_window_rect(**window)
    check(run.wait_for_end() == 0, "the run resumes and ends normally")
    log = run.log()
    check("Shut down after 90 frames presented" in log, "all 90 frames were presented", log)
    ours = run.capture(90, os.path.join(WORK_DIR, "hidden", "frame.png"))
    same, how = compare_with_linux(90, ours, reference[90])
    check(same, f"the phase resumed where it was: frame 90 against Linux: {how}")
    check_against_reference(90, ours)


def animation_frames_and_presents(run, seconds):
    """(animation frames the browser gave, frames the page presented) over `seconds` of the page's clock."""
    return run.driver.execute_async_script(
        "const done = arguments[arguments.length - 1];"
        "let frames = 0; const first = Module.framesPresented, started = performance.now();"
        "const tick = () => { ++frames; if (performance.now() - started < arguments[0] * 1000) "
        "requestAnimationFrame(tick); else done([frames, Module.framesPresented - first]); };"
        "requestAnimationFrame(tick);", seconds)


def timed_screenshot(run, into):
    """The canvas as the browser composites it, or None when that takes longer than SCREENSHOT_SECONDS."""
    taken = {}
    canvas = run.driver.find_element("id", "canvas")
    worker = threading.Thread(target=lambda: taken.update(png=canvas.screenshot_as_png), daemon=True)
    started = time.monotonic()
    worker.start()
    worker.join(SCREENSHOT_SECONDS)
    if "png" not in taken:
        return None, time.monotonic() - started
    with open(into, "wb") as out:
        out.write(taken["png"])
    return into, time.monotonic() - started


def test_pace(browser, port):
    print("Pace", flush=True)
    run = Run(browser, port, served_case("paced"), max_frames=3600)
    if not check(run.wait_for("Module.framesPresented >= 10"), "the loop runs"):
        return
    animation_frames, presented = animation_frames_and_presents(run, 1.0)
    # The counting callback and the page's present wait for the same animation frames.
    check(0 < presented <= animation_frames + 1,
          f"at most one frame per animation frame ({presented} frames in {animation_frames} animation frames)")


def test_unpaced_page(browser, port):
    print("Unpaced page", flush=True)
    run = Run(browser, port, served_case("unpaced"), max_frames=1000000, no_vsync=1)
    if not check(run.wait_for("Module.framesPresented >= 30"), "the loop runs"):
        return
    shot, seconds = timed_screenshot(run, os.path.join(WORK_DIR, "unpaced", "screenshot.png"))
    if check(shot, f"a screenshot within {SCREENSHOT_SECONDS} s ({seconds:.2f} s)"):
        lit, how = compare(["lit", shot, str(640 * 480 // 20)])
        check(lit, f"the screenshot shows the boxes: {how}")
    animation_frames, presented = animation_frames_and_presents(run, 1.0)
    check(animation_frames >= 10, f"the browser still gives animation frames ({animation_frames} in 1 s, "
          f"{presented} frames presented)")
    run.key("keyDown", "Escape", "Escape", 27)
    time.sleep(0.2)
    run.key("keyUp", "Escape", "Escape", 27)
    check(run.wait_for("Module.exitCode !== undefined", 10) and run.value("Module.exitCode") == 0,
          "Escape ends the unpaced run with exit code 0")


def test_start_failure(browser, port):
    print("Start failure", flush=True)
    case = served_case("start_failure")
    page = os.path.join(WORK_DIR, case, "index.html")
    with open(page) as f:
        text = f.read()
    with open(page, "w") as f:
        f.write(text.replace('<canvas id="canvas"', '<canvas id="elsewhere"'))
    run = Run(browser, port, case)
    code = run.wait_for_end()
    check(code not in (None, 0), f"the run ends with a failure's exit code ({code})")
    status = run.driver.find_element("id", "status").text
    check("Initialisation failed: the page has no canvas element" in status and "Escape ends" not in status,
          "the status line says what failed", status)


def test_lost_context(browser, port):
    print("Lost WebGL context", flush=True)
    run = Run(browser, port, served_case("lost_context"), max_frames=3600)
    if not check(run.wait_for("Module.framesPresented >= 10"), "the loop runs"):
        return
    run.value("document.getElementById('canvas').getContext('webgl2').getExtension('WEBGL_lose_context')"
              ".loseContext() || true")
    check(run.wait_for("Module.exitCode !== undefined", 10) and run.value("Module.exitCode") == 0,
          "the run ends with exit code 0 within 10 s")
    log = run.log()
    check(re.search(r"Graphics device lost: the browser lost the page's WebGL context; closing after \d+ frames",
                    log) and "Shut down after" in log.splitlines()[-1], "the log gives the reason and the end", log)
    status = run.driver.find_element("id", "status").text
    check("Graphics device lost" in status, "the status line says what failed", status)


# Each case: the file, what the server does with it, and what the page says (in the status line and the log).
SERVER_FAULTS = [
    ("stall", PIXEL, "stall", "not fetched within 3 s"),
    ("drip", MODEL, "drip", "not fetched within 3 s"),
    ("http500", MODEL, "http500", "the server answered HTTP 500"),
    ("reset", VERTEX, "reset", "network error"),
]


def test_server_faults(browser):
    """A misbehaving server: each data file within its time limit (3 s here), then the start goes on as with a
    missing file, with the file's name and the cause in the status line and the log."""
    print("Server faults", flush=True)
    folder = os.path.join(WORK_DIR, "faults")
    os.makedirs(folder, exist_ok=True)
    server = Server(folder, os.path.join(os.path.dirname(os.path.abspath(__file__)), "faulty_server.py"))
    try:
        for name, target, fault, said in SERVER_FAULTS:
            served_case(os.path.join("faults", name))
            with open(os.path.join(folder, name, "faults.txt"), "w") as listing:
                listing.write(f"{target} {fault}\n")
            page = os.path.join(folder, name, "index.html")
            with open(page) as f:
                text = f.read()
            check("var Module = {};" in text, f"{name}: the page has the line the case edits")
            with open(page, "w") as f:
                f.write(text.replace("var Module = {};", "var Module = {dataFileSeconds: 3};"))
            started = time.monotonic()
            run = Run(browser, server.port, name, max_frames=5)
            ended = run.wait_for("Module.exitCode !== undefined", 20) and run.value("Module.exitCode") == 0
            check(ended, f"{name}: the run ends with exit code 0 ({time.monotonic() - started:.1f} s)")
            log = run.log()
            check(f"Page: {target}: {said}" in log and f'"{target}" failed: file not found' in log,
                  f"{name}: the log names the file and the cause, then the load fails as for a missing file", log)
            status = run.driver.find_element("id", "status").text
            check(f"{target}: {said}" in status, f"{name}: the status line names the file and the cause", status)
    finally:
        server.stop()


def test_release_archive(browser, port, reference):
    """The release archive, unpacked into an empty folder of the server, is one folder holding the page, its
    program and data files, the licence and a README; served from there it draws the demo's frame 60."""
    print(f"Release archive {os.path.basename(WEB_ARCHIVE)}", flush=True)
    unpacked = os.path.join(WORK_DIR, "archive")
    shutil.rmtree(unpacked, ignore_errors=True)
    os.makedirs(unpacked)
    with zipfile.ZipFile(WEB_ARCHIVE) as archive:
        archive.extractall(unpacked)
    folders = os.listdir(unpacked)
    check(folders == [os.path.basename(WEB_ARCHIVE)[:-len(".zip")]], "the archive unpacks into one folder", folders)
    if len(folders) != 1:
        return
    files = sorted(os.listdir(os.path.join(unpacked, folders[0])))
    wanted = sorted(PAGE_FILES + [VERTEX, PIXEL, MODEL, "LICENSE", "README.txt"])
    check(files == wanted, "it holds the page, its data files, LICENSE and README.txt, nothing else", files)
    run = Run(browser, port, f"archive/{folders[0]}", max_frames=60, capture_dir="/captures", capture_frames="60")
    check(run.wait_for_end() == 0, "the unpacked page ends its 60 frames with exit code 0")
    ours = run.capture(60, os.path.join(WORK_DIR, "archive-frame-000060.png"))
    same, how = compare_with_linux(60, ours, reference[60])
    check(same, f"the unpacked page's frame 60 against Linux: {how}")


def test_outside_program(browser, port):
    """A program of one's own (tests/outside_project/program), built through add_subdirectory with its own
    page from point_lights_add_page, draws the demo page's frame 60 byte for byte."""
    print("A program of one's own, through add_subdirectory", flush=True)
    folder = os.path.join(WORK_DIR, "outside")
    shutil.rmtree(folder, ignore_errors=True)
    shutil.copytree(OUTSIDE_BIN, folder)
    with open(os.path.join(folder, "data_files.txt")) as listed:
        names = sorted(listed.read().split())
    check(names == sorted([VERTEX, PIXEL, MODEL]), "its page lists its data files only", names)
    run = Run(browser, port, "outside", max_frames=60, capture_dir="/captures", capture_frames="60")
    check(run.wait_for_end() == 0, "its 60 frames end with exit code 0")
    ours = run.capture(60, os.path.join(WORK_DIR, "outside-frame-000060.png"))
    with open(ours, "rb") as a, open(os.path.join(WORK_DIR, "frames", "frame-000060.png"), "rb") as b:
        check(a.read() == b.read(), "its frame 60 is the demo page's, byte for byte")


def main():
    shutil.rmtree(WORK_DIR, ignore_errors=True)
    os.makedirs(WORK_DIR)
    reference = reference_frames([1, 60, 90])
    server = Server(WORK_DIR)
    browser = None
    try:
        browser = Browser()
        test_frames_and_log(browser, server.port, reference)
        test_escape(browser, server.port)
        test_page_from_disk(browser)
        test_query_names(browser, server.port)
        test_missing_model(browser, server.port)
        test_wrong_shaders(browser, server.port)
        test_textured_model(browser, server.port)
        test_system_images(browser, server.port)
        test_conformance(browser, server.port)
        test_instanced_grid(browser, server.port)
        test_hidden_page(browser, server.port, reference)
        test_pace(browser, server.port)
        test_unpaced_page(browser, server.port)
        test_start_failure(browser, server.port)
        test_lost_context(browser, server.port)
        test_server_faults(browser)
        if WEB_ARCHIVE:
            test_release_archive(browser, server.port, reference)
        if OUTSIDE_BIN:
            test_outside_program(browser, server.port)
    finally:
        if browser:
            browser.quit()
        server.stop()
    print(f"web tests: {failures} failed", flush=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
