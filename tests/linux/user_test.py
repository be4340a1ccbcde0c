#!/usr/bin/env python3
"""The demo as a user runs it: a real window on a private Xvfb (started with -displayfd), keys and window
manager requests sent with xdotool and wmctrl, the exit code, the log and the pixels checked.

Usage: user_test.py DEMO DATA_DIR CASE   (one ctest test per case; each starts and ends its own servers)
"""
import os
import resource
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time
import zlib

DEMO, DATA_DIR = sys.argv[1], sys.argv[2]
DATA_FILES = ["NormalMesh_PointLight6_PhongVS.vso", "NormalMesh_PointLight6_PhongPS.pso", "NormalBox.mqo"]
SCREEN_W, SCREEN_H = 1280, 1024
LAVAPIPE = os.environ["POINT_LIGHTS_LAVAPIPE_ICD"]  # set by the build (cmake/system_paths.cmake)
# The Vulkan driver the cases run on: lavapipe unless the build names another (SwiftShader).
DRIVER = os.environ.get("POINT_LIGHTS_VULKAN_ICD", LAVAPIPE)
VERSION = os.environ["POINT_LIGHTS_VERSION"]  # the project's version, set by the build


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


class Display:
    """A private X server, and openbox on it when asked. Ends only the processes it started."""

    def __init__(self, window_manager=False, depth=24, server_args=()):
        read_end, write_end = os.pipe()
        # NOTE: -noreset: otherwise the server resets when the demo, its last client, exits, and a key event
        # still being sent then finds no display.
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{SCREEN_W}x{SCREEN_H}x{depth}", "-nolisten", "tcp",
             "-noreset", *server_args],
            pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        check(number, "Xvfb did not report a display")
        self.name = ":" + number
        self.env = dict(os.environ, DISPLAY=self.name, VK_ICD_FILENAMES=DRIVER)
        self.wm = None
        if window_manager:
            # NOTE: openbox drops a map request that arrives while it starts up, and a window never mapped
            # never gets focus: wait for its startup command, which it runs once it manages windows.
            ready = tempfile.mktemp(prefix="openbox-ready-")
            self.wm = subprocess.Popen(["openbox", "--sm-disable", "--startup", f"touch {ready}"], env=self.env,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            wait_for(lambda: os.path.exists(ready), 30, "openbox to start")
            os.unlink(ready)

    def run(self, args, check_rc=True):
        result = subprocess.run(args, env=self.env, capture_output=True, timeout=20)
        if check_rc:
            check(result.returncode == 0, f"{' '.join(args)} failed: {result.stderr.decode(errors='replace')}")
        return result

    def close(self):
        for process in (self.wm, self.server):
            if process and process.poll() is None:
                process.terminate()
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()


def wait_for(predicate, seconds, what):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.05)
    raise Failure(f"timed out waiting for {what}")


def make_dir(root, name, files=DATA_FILES):
    path = os.path.join(root, name)
    os.makedirs(path)
    for f in files:
        os.symlink(os.path.join(DATA_DIR, f), os.path.join(path, f))
    return path


def start_demo(cwd, env, arguments=(), **extra):
    env = dict(env, **extra)
    preload = os.environ.get("POINT_LIGHTS_DEMO_PRELOAD")  # sanitizer builds: see CMakeLists.txt
    if preload:
        env.update(LD_PRELOAD=" ".join(filter(None, [preload, extra.get("LD_PRELOAD")])),
                   ASAN_OPTIONS="verify_asan_link_order=0")
    return subprocess.Popen([DEMO, *arguments], cwd=cwd, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def finish(process, seconds=10):
    try:
        out, err = process.communicate(timeout=seconds)
    except subprocess.TimeoutExpired:
        process.kill()
        process.communicate()
        raise Failure("the demo did not end")
    return process.returncode, out.decode(errors="replace") + err.decode(errors="replace")


def read_log(cwd):
    try:
        with open(os.path.join(cwd, "Log.txt"), "rb") as f:
            return f.read().decode(errors="replace")
    except FileNotFoundError:
        return ""


def find_window(display):
    def search():
        result = display.run(["xdotool", "search", "--name", "^Point Lights$"], check_rc=False)
        ids = result.stdout.split()
        return ids[0].decode() if result.returncode == 0 and ids else None
    return wait_for(search, 10, "the demo's window")


def press_escape(display):
    # NOTE: a tap arrives as press and release in one poll and would be missed: hold it over a few frames.
    display.run(["xdotool", "keydown", "Escape"])
    time.sleep(0.1)
    display.run(["xdotool", "keyup", "Escape"])


def window_pixels(display, window):
    """The window's client area as raw RGB bytes."""
    result = display.run(["import", "-window", window, "-depth", "8", "rgb:-"])
    return result.stdout


def read_png(path):
    """RGB rows of an 8-bit RGB or RGBA PNG, as a list of bytes objects."""
    with open(path, "rb") as f:
        data = f.read()
    check(data[:8] == b"\x89PNG\r\n\x1a\n", f"{path} is not a PNG")
    at, idat = 8, b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, color = struct.unpack(">IIBB", body[:10])
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    check(depth == 8 and color in (2, 6), f"{path}: unexpected PNG format")
    channels = 3 if color == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        previous = line
        rows.append(bytes(line) if channels == 3 else bytes(b for i, b in enumerate(line) if i % 4 != 3))
    return width, height, rows


def max_difference(rows_a, rows_b):
    return max(max(abs(a - b) for a, b in zip(ra, rb)) for ra, rb in zip(rows_a, rows_b))


def log_time_of(log, text):
    for line in log.splitlines():
        if text in line:
            return int(line.split()[0])
    return None


# --- Cases ------------------------------------------------------------------------------------------------

def case_window(root):
    """Size, position, caption and fixed size of the window; it draws; Escape ends the run; the log is new."""
    display = Display()
    try:
        cwd = make_dir(root, "run")
        with open(os.path.join(cwd, "Log.txt"), "w") as f:
            f.write("a log left by an earlier run\n")
        demo = start_demo(cwd, display.env)
        window = find_window(display)
        wait_for(lambda: "Initialised" in read_log(cwd), 10, "initialisation")
        info = display.run(["xwininfo", "-id", window]).stdout.decode()
        fields = {k.strip(): v.strip() for k, v in (l.split(":", 1) for l in info.splitlines() if ":" in l)}
        check(fields["Width"] == "640" and fields["Height"] == "480", f"client area {fields['Width']}x{fields['Height']}")
        x, y = int(fields["Absolute upper-left X"]), int(fields["Absolute upper-left Y"])
        check((x, y) == ((SCREEN_W - 640) // 2, (SCREEN_H - 480) // 2), f"window at {x},{y}, not centred")
        props = display.run(["xprop", "-id", window, "WM_NAME", "_NET_WM_NAME", "WM_NORMAL_HINTS"]).stdout.decode()
        check('WM_NAME(STRING) = "Point Lights"' in props or 'WM_NAME(UTF8_STRING) = "Point Lights"' in props,
              f"caption: {props}")
        check("minimum size: 640 by 480" in props and "maximum size: 640 by 480" in props, f"resizable: {props}")
        # The class the desktop entry names (StartupWMClass), and the icon in its two sizes.
        props = display.run(["xprop", "-id", window, "WM_CLASS", "_NET_WM_ICON"]).stdout.decode()
        check('WM_CLASS(STRING) = "point_lights", "PointLights"' in props, f"class: {props[:200]}")
        check("Icon (32 x 32)" in props and "Icon (48 x 48)" in props, f"icon: {props[:300]}")
        # The lit boxes reach the window: a good share of its pixels are not black.
        def lit_pixels():
            pixels = window_pixels(display, window)
            check(len(pixels) == 640 * 480 * 3, f"screenshot of {len(pixels)} bytes")
            return sum(1 for i in range(0, len(pixels), 3) if pixels[i] | pixels[i + 1] | pixels[i + 2])
        wait_for(lambda: lit_pixels() > 640 * 480 // 20, 10, "the lit boxes in the window")
        check(demo.poll() is None, "the demo ended by itself")
        press_escape(display)
        code, output = finish(demo)
        check(code == 0, f"exit code {code} after Escape: {output}")
        log = read_log(cwd)
        lines = log.split("\n")
        check("earlier run" not in log and lines[0].endswith(f"Point Lights {VERSION}")
              and lines[1].endswith("Starting: windowed"), f"log not recreated or without the version: {log}")
        check("Shut down" in log, f"log: {log}")
    finally:
        display.close()


def case_close(root):
    """A close request from the window manager (WM_DELETE_WINDOW) ends the run with 0."""
    display = Display(window_manager=True)
    try:
        cwd = make_dir(root, "run")
        demo = start_demo(cwd, display.env)
        window = find_window(display)
        wait_for(lambda: "Initialised" in read_log(cwd), 10, "initialisation")
        time.sleep(0.3)
        display.run(["wmctrl", "-i", "-c", window])
        code, output = finish(demo)
        check(code == 0, f"exit code {code} after the close request: {output}")
        check("Window closed" in read_log(cwd), read_log(cwd))
    finally:
        display.close()


def case_fixed_window(root):
    """The window keeps its fixed size and place: a full-screen or maximise request from the window manager
    is refused."""
    display = Display(window_manager=True)
    try:
        cwd = make_dir(root, "run")
        demo = start_demo(cwd, display.env)
        window = find_window(display)
        wait_for(lambda: "Load model" in read_log(cwd), 10, "the model load")
        for request in ("fullscreen", "maximized_vert,maximized_horz"):
            display.run(["wmctrl", "-i", "-r", window, "-b", "add," + request])
            time.sleep(0.5)
            info = display.run(["xwininfo", "-id", window]).stdout.decode()
            fields = {k.strip(): v.strip() for k, v in (l.split(":", 1) for l in info.splitlines() if ":" in l)}
            place = (fields["Width"], fields["Height"], fields["Absolute upper-left X"])
            check(place == ("640", "480", str((SCREEN_W - 640) // 2)), f"after {request}: {place}")
            state = display.run(["xprop", "-id", window, "_NET_WM_STATE"]).stdout.decode()
            check("FULLSCREEN" not in state and "MAXIMIZED" not in state, f"after {request}: {state}")
        check(demo.poll() is None, "the demo ended by itself")
        press_escape(display)
        code, output = finish(demo)
        check(code == 0, f"exit code {code}: {output}")
    finally:
        display.close()


def case_second_copy(root):
    """A second copy on the same display exits with -1 and opens none of its files, in its own folder or in
    the first one's; from its own folder it says why in its own log, in the first one's it leaves that log
    alone; the first keeps running. In the first one's folder a copy headless or on another display is refused
    too, and the log stays the first one's file. A copy on another display elsewhere runs."""
    display = Display()
    other = Display()
    try:
        first_dir = make_dir(root, "first")
        first = start_demo(first_dir, display.env)
        find_window(display)
        wait_for(lambda: "Load model" in read_log(first_dir), 10, "the first copy to load its files")
        first_log = read_log(first_dir)

        # FIFOs in place of the files: opening one for reading would block, so a copy that opens any of them
        # never ends.
        own_dir = make_dir(root, "second", files=[])
        for name in DATA_FILES:
            os.mkfifo(os.path.join(own_dir, name))
        for cwd in (own_dir, first_dir):
            second = start_demo(cwd, display.env)
            code, output = finish(second, 10)
            check(code == 255, f"second copy in {cwd} exited with {code}: {output}")
            check("a copy is already running on this display" in output, f"stderr of the second copy: {output}")
        check("Initialisation failed: a copy is already running on this display" in read_log(own_dir),
              f"the second copy's own log: {read_log(own_dir)}")
        check(read_log(first_dir) == first_log, "the first copy's log changed")
        check(first.poll() is None, "the first copy stopped")
        # Whatever its display, a second copy in the first one's folder finds the log held and leaves it be.
        log_inode = os.stat(os.path.join(first_dir, "Log.txt")).st_ino
        for name, env in (("headless", dict(display.env, PLATFORM_HEADLESS="1")), ("another display", other.env)):
            code, output = finish(start_demo(first_dir, env, PLATFORM_MAX_FRAMES="5"), 20)
            check(code == 255 and "a copy is already running in this folder" in output,
                  f"{name} copy in the first one's folder: exit code {code}: {output}")
            check(os.stat(os.path.join(first_dir, "Log.txt")).st_ino == log_inode and read_log(first_dir) == first_log,
                  f"the {name} copy replaced or changed the first copy's log")
        check(first.poll() is None, "the first copy stopped")

        elsewhere = make_dir(root, "elsewhere")
        code, output = finish(start_demo(elsewhere, other.env, PLATFORM_MAX_FRAMES="20"), 20)
        check(code == 0, f"a copy on another display exited with {code}: {output}")

        press_escape(display)
        code, output = finish(first)
        check(code == 0, f"first copy exited with {code}: {output}")
    finally:
        display.close()
        other.close()


def case_ended_from_outside(root):
    """The window destroyed or its client killed from outside (not a close request) and SIGTERM, SIGINT and
    SIGHUP end the run as
    the close box does, running or paused: exit code 0, the shut-down in the log, and the one-copy claim
    given up, so the next start runs."""
    display = Display(window_manager=True)
    try:
        # windowkill closes the window's connection to the X server, as xkill does; the server stays.
        cases = [("destroyed", "windowclose", "Window closed"), ("killed", "windowkill", "Window closed"),
                 ("SIGTERM", signal.SIGTERM, "Closing on SIGTERM"),
                 ("SIGINT", signal.SIGINT, "Closing on SIGINT"), ("SIGHUP", signal.SIGHUP, "Closing on SIGHUP")]
        for paused in (False, True):
            for name, how, logged in cases:
                what = f"{name}{' while minimised' if paused else ''}"
                cwd = make_dir(root, what.replace(" ", "_"))
                demo = start_demo(cwd, display.env)
                window = find_window(display)
                wait_for(lambda: "Load model" in read_log(cwd), 10, f"{what}: the model load")
                if paused:
                    display.run(["xdotool", "windowminimize", window])
                    time.sleep(0.5)
                if how in ("windowclose", "windowkill"):
                    display.run(["xdotool", how, window])
                else:
                    demo.send_signal(how)
                code, output = finish(demo)
                check(code == 0, f"{what}: exit code {code}: {output}")
                lines = read_log(cwd).splitlines()
                check(any(logged in l for l in lines) and "Shut down after" in lines[-1], f"{what}: {lines[-3:]}")
        code, output = finish(start_demo(make_dir(root, "next"), display.env, PLATFORM_MAX_FRAMES="5"))
        check(code == 0, f"the next start after them exited with {code}: {output}")
        # Headless there is no window to wait on: the request is seen at the next message step.
        cwd = make_dir(root, "headless")
        demo = start_demo(cwd, dict(display.env, PLATFORM_HEADLESS="1"))
        wait_for(lambda: "Load model" in read_log(cwd), 10, "headless: the model load")
        demo.send_signal(signal.SIGTERM)
        code, output = finish(demo)
        lines = read_log(cwd).splitlines()
        check(code == 0 and "Closing on SIGTERM" in lines[-3] and lines[-2].split("  ")[-1].startswith("Frame times: ")
              and "Shut down after" in lines[-1],
              f"headless: exit code {code}: {lines[-3:]}")
    finally:
        display.close()


def case_stop_while_compiling(root):
    """SIGTERM while the driver compiles a shader that takes it long (at the first draw, inside a Vulkan call
    the run cannot leave): the run ends within a few seconds all the same, with 128 + 15 and the reason as the
    log's last line."""
    # Within every bound of the shader check, and still about 9 s of lavapipe's compile: a 4096-element array,
    # 120 vec4 sines and 8500 multiply-adds (0.9 MB of SPIR-V).
    source = ["#version 450", "layout(location = 0) out vec4 color;", "void main() {", "vec4 v = gl_FragCoord;",
              "float big[4096];", "for (int k = 0; k < 4096; ++k) big[k] = float(k) * v.y;"]
    source += [f"v = sin(v.yzwx * {1 + k * 1e-4:.6f}) + v;" for k in range(120)]
    source += [f"v = v.yzwx * {1 + k * 1e-4:.6f} + v * v;" for k in range(8500)]
    source += ["color = v + big[int(v.x) & 4095];", "}"]
    cwd = make_dir(root, "compiling", files=[DATA_FILES[0], DATA_FILES[2]])
    with open(os.path.join(cwd, "slow.frag"), "w") as f:
        f.write("\n".join(source))
    subprocess.run([os.environ["POINT_LIGHTS_GLSLC"], "-O", "-fshader-stage=frag", "slow.frag", "-o", DATA_FILES[1]],
                   cwd=cwd, check=True)
    demo = start_demo(cwd, dict(os.environ, VK_ICD_FILENAMES=LAVAPIPE), PLATFORM_HEADLESS="1",
                      MESA_SHADER_CACHE_DISABLE="true")
    wait_for(lambda: "Load model" in read_log(cwd), 10, "the model load")
    time.sleep(0.5)
    sent = time.monotonic()
    demo.send_signal(signal.SIGTERM)
    code, output = finish(demo, 20)
    took = time.monotonic() - sent
    lines = read_log(cwd).splitlines()
    check(code == 128 + signal.SIGTERM and took < 6, f"exit code {code} after {took:.1f} s: {lines[-3:]}")
    check("SIGTERM: the run did not shut down within 3 s" in lines[-1] and "exit code 143" in lines[-1], lines[-3:])


def case_process_limits(root):
    """Address-space and file limits that the driver cannot live with: black frames with the real cause in the
    log and exit code 0, never a crash; a limit that leaves enough runs as usual."""
    if os.environ.get("POINT_LIGHTS_DEMO_PRELOAD"):
        return  # ASan reserves terabytes of shadow memory: no address-space limit holds it
    kib = 1024
    cases = [("ulimit -v 100000", resource.RLIMIT_AS, 100000 * kib, "out of address space to load it"),
             ("ulimit -v 300000", resource.RLIMIT_AS, 300000 * kib, "is below the"),
             ("ulimit -v 1200000", resource.RLIMIT_AS, 1200000 * kib, "is below the"),
             ("ulimit -v 1200000, 2 threads", resource.RLIMIT_AS, 1200000 * kib, None),
             ("ulimit -n 4", resource.RLIMIT_NOFILE, 4, "out of file descriptors (ulimit -n is 4)")]
    for name, which, value, cause in cases:
        cwd = make_dir(root, name.replace(" ", "_").replace(",", ""))
        env = dict(os.environ, VK_ICD_FILENAMES=LAVAPIPE, PLATFORM_HEADLESS="1", PLATFORM_MAX_FRAMES="30")
        if "threads" in name:
            env["LP_NUM_THREADS"] = "2"
        else:
            env.pop("LP_NUM_THREADS", None)
        demo = subprocess.Popen([DEMO], cwd=cwd, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                preexec_fn=lambda: resource.setrlimit(which, (value, value)))
        code, output = finish(demo, 30)
        log = read_log(cwd)
        check(code == 0 and "Shut down after 30 frames" in log, f"{name}: exit code {code}: {log or output}")
        unavailable = next((l for l in log.splitlines() if "Graphics device unavailable" in l), "")
        if cause:
            check(cause in unavailable, f"{name}: {unavailable or log}")
        else:
            check(not unavailable, f"{name}: {unavailable}")


def case_display_lost(root):
    """The X server going away under a demo, running or paused, is an error, not a normal end: the log says
    so last and the exit code is 3."""
    for paused in (False, True):
        display = Display(window_manager=paused)
        try:
            cwd = make_dir(root, "paused" if paused else "running")
            demo = start_demo(cwd, display.env)
            window = find_window(display)
            wait_for(lambda: "Load model" in read_log(cwd), 10, "the model load")
            if paused:
                display.run(["xdotool", "windowminimize", window])
            time.sleep(0.5)
            display.server.kill()
            display.server.wait()
            code, output = finish(demo)
            check(code == 3, f"paused {paused}: exit code {code}: {output}")
            last = read_log(cwd).splitlines()[-1]
            check("Display lost" in last and "exit code 3" in last, f"paused {paused}: the log ends: {last}")
        finally:
            display.close()


def case_tapped_escape(root):
    """Escape pressed and released with no pause between (xdotool key) ends the run every time; a tap falls
    between two key tests, so it is counted as held once."""
    display = Display()
    try:
        for attempt in range(6):
            cwd = make_dir(root, f"tap{attempt}")
            demo = start_demo(cwd, display.env)
            find_window(display)
            wait_for(lambda: "Load model" in read_log(cwd), 10, "the model load")
            time.sleep(0.2)
            display.run(["xdotool", "key", "Escape"])
            code, output = finish(demo, 5)
            check(code == 0, f"tap {attempt + 1}: exit code {code}: {output}")
            check("Shut down after" in read_log(cwd), f"tap {attempt + 1}: {read_log(cwd)}")
    finally:
        display.close()


def case_start_failures(root):
    """Without a display, with one that is gone, or with one of 16 bits per pixel, the start fails with -1
    (255), and the reason is on stderr and in "Log.txt"; without a usable display it names the display and the
    way to run without one."""
    shallow = Display(depth=16)
    # NOTE: over TCP, where test servers never listen (-nolisten tcp): the number of a server that has gone
    # may be taken by another test's server at once, but its TCP port stays closed.
    gone = Display()
    gone.close()
    dead = "127.0.0.1" + gone.name
    try:
        base = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        cases = [("no display", base, "no X display (DISPLAY is not set)", "PLATFORM_HEADLESS=1"),
                 ("dead display", dict(base, DISPLAY=dead), f'cannot open the X display "{dead}"',
                  "PLATFORM_HEADLESS=1"),
                 ("16-bit display", shallow.env, "the display runs at 16 bits per pixel", "8 bits each")]
        for name, env, reason, advice in cases:
            cwd = make_dir(root, name.replace(" ", "_"))
            code, output = finish(start_demo(cwd, env))
            check(code == 255, f"{name}: exit code {code}: {output}")
            log = read_log(cwd)
            for where, text in (("stderr", output), ("Log.txt", log)):
                check(reason in text and advice in text, f"{name}: {where}: {text}")
            check("Initialisation failed: " + reason in log, f"{name}: {log}")
    finally:
        shallow.close()


def case_missing_model(root):
    """Without NormalBox.mqo every frame is black, and Escape still ends the run with 0."""
    display = Display()
    try:
        cwd = make_dir(root, "run", files=DATA_FILES[:2])
        demo = start_demo(cwd, display.env, PLATFORM_CAPTURE_DIR="captures", PLATFORM_CAPTURE_FRAMES="2,30")
        window = find_window(display)
        capture = os.path.join(cwd, "captures", "frame-000030.png")
        wait_for(lambda: os.path.exists(capture) and "frame-000030" in read_log(cwd), 10, "frame 30")
        for frame in ("frame-000002.png", "frame-000030.png"):
            _, _, rows = read_png(os.path.join(cwd, "captures", frame))
            check(not any(any(row) for row in rows), f"{frame} is not black")
        pixels = window_pixels(display, window)
        check(not any(pixels), "the window is not black")
        press_escape(display)
        code, output = finish(demo)
        check(code == 0, f"exit code {code}: {output}")
        check('Load model "NormalBox.mqo" failed' in read_log(cwd), read_log(cwd))
    finally:
        display.close()


def case_no_device(root):
    """With no Vulkan driver the window still shows black frames, loads fail, and Escape ends with 0."""
    display = Display()
    try:
        cwd = make_dir(root, "run")
        env = dict(display.env, VK_ICD_FILENAMES=os.path.join(root, "no-such-driver.json"))
        demo = start_demo(cwd, env)
        window = find_window(display)
        wait_for(lambda: "Load model" in read_log(cwd), 10, "the model load")
        time.sleep(0.3)
        check(not any(window_pixels(display, window)), "the window is not black")
        press_escape(display)
        code, output = finish(demo)
        check(code == 0, f"exit code {code}: {output}")
        log = read_log(cwd)
        check("Graphics device unavailable: cannot create a Vulkan instance: no Vulkan driver found" in log and 'Load vertex shader "NormalMesh_PointLight6_PhongVS.vso" failed'
              in log and 'Load model "NormalBox.mqo" failed' in log, log)
    finally:
        display.close()


def case_bad_shaders(root):
    """Shader files that are not what they claim are refused with a reason; the run goes on and ends with 0."""
    with open(os.path.join(DATA_DIR, DATA_FILES[0]), "rb") as f:
        vertex = f.read()
    with open(os.path.join(DATA_DIR, DATA_FILES[1]), "rb") as f:
        pixel = f.read()
    bad_word_count = bytearray(vertex)
    bad_word_count[20:24] = struct.pack("<I", (0xFFFF << 16) | 17)  # first instruction claims 65535 words
    bad_id = bytearray(vertex)
    bad_id[12:16] = struct.pack("<I", 2)  # id bound far below the ids in use
    cases = [
        ("garbage", bytes(range(256)) * 16, "not SPIR-V"),
        ("empty", b"", "failed: empty file"),
        ("truncated", vertex[:len(vertex) // 2 // 4 * 4], ""),
        ("pixel shader as vertex shader", pixel, "wrong stage"),
        ("instruction past the end", bytes(bad_word_count), "runs past the end"),
        ("invalid id bound", bytes(bad_id), "invalid SPIR-V"),
    ]
    for name, content, reason in cases:
        cwd = make_dir(root, name.replace(" ", "_"), files=DATA_FILES[1:])
        with open(os.path.join(cwd, DATA_FILES[0]), "wb") as f:
            f.write(content)
        demo = start_demo(cwd, dict(os.environ, VK_ICD_FILENAMES=DRIVER), PLATFORM_HEADLESS="1",
                          PLATFORM_MAX_FRAMES="3")
        code, output = finish(demo, 20)
        check(code == 0, f"{name}: exit code {code}: {output}")
        log = read_log(cwd)
        line = next((l for l in log.splitlines() if "Load vertex shader" in l), "")
        check("failed: " in line and reason in line, f"{name}: {line or log}")


def case_pause(root):
    """While minimised the demo presents nothing; restored, it goes on from the same phase: its frame 150 is
    the same picture as frame 150 of an uninterrupted run."""
    display = Display(window_manager=True)
    try:
        cwd = make_dir(root, "windowed")
        demo = start_demo(cwd, display.env, PLATFORM_CAPTURE_DIR="captures", PLATFORM_CAPTURE_FRAMES="60,150",
                          PLATFORM_MAX_FRAMES="150")
        window = find_window(display)
        wait_for(lambda: "frame-000060" in read_log(cwd), 10, "frame 60")
        display.run(["xdotool", "windowminimize", window])
        time.sleep(2.5)
        check(demo.poll() is None and "frame-000150" not in read_log(cwd), "frames went on while minimised")
        display.run(["wmctrl", "-i", "-a", window])
        code, output = finish(demo, 15)
        check(code == 0, f"exit code {code}: {output}")
        log = read_log(cwd)
        elapsed = log_time_of(log, "frame-000150") - log_time_of(log, "frame-000060")
        # 90 frames take 1.5 s at 60 Hz; the pause adds its 2.5 s.
        check(elapsed >= 3500, f"frames 60 to 150 took only {elapsed} ms: the pause did not hold the loop")

        straight = make_dir(root, "straight")
        code, output = finish(start_demo(straight, dict(os.environ, VK_ICD_FILENAMES=DRIVER), PLATFORM_HEADLESS="1",
                                         PLATFORM_NO_VSYNC="1", PLATFORM_MAX_FRAMES="150",
                                         PLATFORM_CAPTURE_DIR="captures", PLATFORM_CAPTURE_FRAMES="149,150,151"), 30)
        check(code == 0, f"headless run: {code}: {output}")
        _, _, paused = read_png(os.path.join(cwd, "captures", "frame-000150.png"))
        _, _, same = read_png(os.path.join(straight, "captures", "frame-000150.png"))
        _, _, before = read_png(os.path.join(straight, "captures", "frame-000149.png"))
        check(max_difference(paused, same) <= 1, "frame 150 after the pause differs from frame 150 without it")
        check(max_difference(before, same) > 1, "neighbouring frames look alike: the comparison shows nothing")
    finally:
        display.close()


def case_present_paths(root):
    """On lavapipe a window's frames reach it through shared memory (paced, or unpaced and so put a frame
    late), or through the swapchain when asked or when the X server has no MIT-SHM: the log names the path
    (and why not shared memory), and the lit boxes show in the window each time, with nothing said on stderr."""
    for server_args, name, extra, path in [
            ((), "shared", {}, "shared-memory images"),
            ((), "shared_unpaced", {"PLATFORM_NO_VSYNC": "1"}, "shared-memory images"),
            ((), "swapchain", {"PLATFORM_VULKAN_SWAPCHAIN": "1"}, "swapchain of"),
            (("-extension", "MIT-SHM"), "no_mit_shm", {}, "(no shared-memory images: the X server has no MIT-SHM)")]:
        display = Display(server_args=server_args)
        try:
            cwd = make_dir(root, name)
            demo = start_demo(cwd, display.env, **extra)
            window = find_window(display)
            wait_for(lambda: "Initialised" in read_log(cwd), 10, "initialisation")
            check(path in read_log(cwd), f"{name}: {read_log(cwd)}")
            def lit_pixels():
                pixels = window_pixels(display, window)
                return sum(1 for i in range(0, len(pixels), 3) if pixels[i] | pixels[i + 1] | pixels[i + 2])
            wait_for(lambda: lit_pixels() > 640 * 480 // 20, 10, f"{name}: the lit boxes in the window")
            press_escape(display)
            code, output = finish(demo)
            check(code == 0 and not output.strip(), f"{name}: exit code {code}: {output}")
        finally:
            display.close()


def case_paused_repaint(root):
    """A paused window keeps its picture: another window that takes the focus (so the run pauses) and then
    moves away leaves the uncovered part showing the last frame, not black."""
    display = Display(window_manager=True)
    cover = None
    try:
        cwd = make_dir(root, "run")
        demo = start_demo(cwd, display.env)
        window = find_window(display)
        wait_for(lambda: "Load model" in read_log(cwd), 10, "the model load")
        time.sleep(0.5)
        # Over the middle of the window, where the boxes are; it takes the focus, so the demo pauses.
        cover = subprocess.Popen(["xmessage", "-geometry", "400x300+460+400", "a window passing over"],
                                 env=display.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        def cover_window():
            result = display.run(["xdotool", "search", "--name", "^xmessage$"], check_rc=False)
            return result.stdout.split()[0].decode() if result.returncode == 0 and result.stdout.split() else None
        covering = wait_for(cover_window, 10, "the covering window")
        time.sleep(0.5)
        display.run(["xdotool", "windowmove", "--sync", covering, "1000", "800"])
        time.sleep(0.5)
        pixels = window_pixels(display, window)
        check(len(pixels) == 640 * 480 * 3, f"screenshot of {len(pixels)} bytes")
        # The part that was covered: client x 140..540, y 128..428 (the window stands at 320, 272).
        lit = sum(1 for y in range(140, 420, 2) for x in range(150, 530, 2)
                  if any(pixels[(y * 640 + x) * 3:(y * 640 + x) * 3 + 3]))
        check(lit > 2000, f"only {lit} lit pixels where the other window was: the picture was not painted again")
        check(demo.poll() is None, "the demo ended by itself")
        display.run(["wmctrl", "-i", "-a", window])
        time.sleep(0.3)
        press_escape(display)
        code, output = finish(demo)
        check(code == 0, f"exit code {code}: {output}")
    finally:
        if cover and cover.poll() is None:
            cover.terminate()
            cover.wait()
        display.close()


def case_arguments(root):
    """--version and --help answer on stdout and end with 0 before the platform starts (no window, no log);
    any other argument is ignored and the run is the usual one."""
    env = dict(os.environ, VK_ICD_FILENAMES=LAVAPIPE)
    env.pop("DISPLAY", None)  # a start of the platform would fail without a display
    for argument, expected in (("--version", f"Point Lights {VERSION}\n"), ("--help", "PLATFORM_CAPTURE_FRAMES")):
        cwd = make_dir(root, argument.strip("-"))
        result = subprocess.run([DEMO, "unrelated", argument], cwd=cwd, env=env, capture_output=True, timeout=20)
        out = result.stdout.decode(errors="replace")
        check(result.returncode == 0, f"{argument}: exit code {result.returncode}: {out} {result.stderr!r}")
        check(out == expected if argument == "--version" else expected in out and "Usage:" in out,
              f"{argument}: stdout {out!r}")
        check(not os.path.exists(os.path.join(cwd, "Log.txt")), f"{argument} started the platform (Log.txt)")
    cwd = make_dir(root, "ignored")
    code, output = finish(start_demo(cwd, env, ["--unknown", "-v"], PLATFORM_HEADLESS="1", PLATFORM_MAX_FRAMES="2"), 30)
    check(code == 0 and "Shut down after 2 frames presented" in read_log(cwd), f"exit code {code}: {output}")


def case_wrong_folder(root):
    """Started from a folder without its data files (the repo root), the demo says which folder it looked in,
    in the log and on stderr, and still ends normally."""
    display = Display()
    try:
        cwd = make_dir(root, "elsewhere", files=[])
        code, output = finish(start_demo(cwd, display.env, PLATFORM_MAX_FRAMES="5"), 20)
        check(code == 0, f"exit code {code}: {output}")
        log = read_log(cwd)
        for name in DATA_FILES:
            check(f"{name} not found in {cwd}" in output, f"stderr does not name {name} and {cwd}: {output}")
            check(f'"{name}" failed: file not found in {cwd}' in log, f"the log does not name {cwd}: {log}")
    finally:
        display.close()


def case_variables(root):
    """Diagnostic variables: a misspelt or lower-case name is noted as unknown with the name meant, one that
    cannot act in this run as having no effect here; validation asked for where its layer is not installed is
    dropped with a word in the log and on stderr, and the frames are drawn."""
    env = dict(os.environ, VK_ICD_FILENAMES=LAVAPIPE, PLATFORM_HEADLESS="1")
    cwd = make_dir(root, "names")
    code, output = finish(start_demo(cwd, env, PLATFORM_MAX_FRAME="5", platform_max_frames="5",
                                     PLATFORM_MAX_FRAMES="3", PLATFORM_VULKAN_SWAPCHAIN="1"), 20)
    check(code == 0, f"exit code {code}: {output}")
    log = read_log(cwd)
    for note in ("unknown variable PLATFORM_MAX_FRAME (ignored; did you mean PLATFORM_MAX_FRAMES?)",
                 "unknown variable platform_max_frames (ignored; names are upper case: PLATFORM_MAX_FRAMES)",
                 "PLATFORM_VULKAN_SWAPCHAIN has no effect here: there is no window (PLATFORM_HEADLESS=1)"):
        check("Diagnostics: " + note in log, f"the log lacks {note!r}: {log}")

    cwd = make_dir(root, "no_layer")
    os.makedirs(os.path.join(root, "no-layers"))
    # VK_LAYER_PATH replaces the loader's search for explicit layers: the validation layer is not found.
    code, output = finish(start_demo(cwd, env, VK_LAYER_PATH=os.path.join(root, "no-layers"), PLATFORM_MAX_FRAMES="5",
                                     PLATFORM_VULKAN_VALIDATION="1", PLATFORM_CAPTURE_DIR="captures",
                                     PLATFORM_CAPTURE_FRAMES="5"), 30)
    check(code == 0, f"exit code {code}: {output}")
    log = read_log(cwd)
    said = "validation unavailable (validation requested but VK_LAYER_KHRONOS_validation is not installed); drawing without it"
    check(said in output and "Graphics device: " + said in log, f"stderr: {output}\nlog: {log}")
    check("Initialised: 640x480, 60.00 Hz, Vulkan" in log, f"not drawn with Vulkan: {log}")
    _, _, rows = read_png(os.path.join(cwd, "captures", "frame-000005.png"))
    lit = sum(1 for row in rows for i in range(0, len(row), 3) if row[i] | row[i + 1] | row[i + 2])
    check(lit > 640 * 480 // 20, f"frame 5 shows {lit} lit pixels: not drawn")


def case_run_script(root):
    """scripts/run-demo.sh (what scripts/run.sh runs in build/bin): it reads PLATFORM_HEADLESS as the program
    does and says what happens (headless asked, no display, a display that cannot be opened, a window asked
    for), refuses a bad frame count before the run, names only the frames this run wrote (the default folder
    starts empty) and where the log is; --help and no argument give the usage."""
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "run-demo.sh")
    display = Display()
    try:
        no_display = {k: v for k, v in display.env.items() if k != "DISPLAY"}
        # name, environment, exit code, what the output says, what it must not say, frames left in ./frames
        cases = [
            ("headless asked", dict(display.env, PLATFORM_HEADLESS="1"), 0,
             ["PLATFORM_HEADLESS=1: running headless for PLATFORM_MAX_FRAMES=10 frames",
              "1 frame written to {cwd}/frames: frame-000001.png"], [], ["frame-000001.png"]),
            ("no display", no_display, 0, ["No display: running headless for PLATFORM_MAX_FRAMES=10 frames"], [],
             ["frame-000001.png"]),
            # ":x" is no display name at all: it cannot be opened, and it names no one's server.
            ("display unreachable", dict(display.env, DISPLAY=":x"), 0,
             ['No display (cannot open the X display ":x"): running headless'], [], ["frame-000001.png"]),
            ("window asked", dict(display.env, PLATFORM_HEADLESS="0"), 0,
             [f"Running in a window on {display.env['DISPLAY']}"], ["headless", "written"], None),
            ("headless malformed", dict(display.env, PLATFORM_HEADLESS="yes"), 0,
             ["PLATFORM_HEADLESS=yes is neither 0 nor 1", "Running in a window"], ["running headless"], None),
            ("bad frame count", dict(no_display, PLATFORM_MAX_FRAMES="abc"), 2,
             ["PLATFORM_MAX_FRAMES=abc is not a frame count", "nothing was run"], ["Running", "written"], None),
            ("one capture variable", dict(no_display, PLATFORM_CAPTURE_DIR="shots"), 0,
             ["No frames written: captures need both PLATFORM_CAPTURE_DIR and PLATFORM_CAPTURE_FRAMES"],
             ["written to"], None),
            ("bad frame list", dict(no_display, PLATFORM_CAPTURE_DIR="shots", PLATFORM_CAPTURE_FRAMES="1,x"), 0,
             ["No frames written to shots (the log says why)"], [": frame-"], None),
        ]
        for name, env, code, said, unsaid, frames in cases:
            cwd = make_dir(root, name.replace(" ", "_"))
            os.makedirs(os.path.join(cwd, "frames"))
            with open(os.path.join(cwd, "frames", "frame-000999.png"), "wb"):
                pass  # an earlier run's
            env = dict(env, **start_env_extra())
            env.setdefault("PLATFORM_MAX_FRAMES", "10")
            result = subprocess.run(["bash", script, DEMO], cwd=cwd, env=env, capture_output=True, timeout=60)
            output = (result.stdout + result.stderr).decode(errors="replace")
            check(result.returncode == code, f"{name}: exit code {result.returncode}: {output}")
            for line in said + ([] if code else [f"The platform's log is {cwd}/Log.txt"]):
                check(line.format(cwd=cwd) in output, f"{name}: no {line!r} in: {output}")
            for line in unsaid:
                check(line not in output, f"{name}: {line!r} in: {output}")
            if code == 0:
                check("Shut down after 10 frames presented" in read_log(cwd), f"{name}: {read_log(cwd)}")
            else:
                check(not os.path.exists(os.path.join(cwd, "Log.txt")), f"{name}: the program ran")
            if frames is not None:
                left = sorted(os.listdir(os.path.join(cwd, "frames")))
                check(left == frames, f"{name}: ./frames holds {left}")
        # A stop signal sent to the script reaches the program, which shuts down as it does on its own signal.
        cwd = make_dir(root, "script_stopped")
        env = dict(no_display, PLATFORM_MAX_FRAMES="100000", **start_env_extra())
        process = subprocess.Popen(["bash", script, DEMO], cwd=cwd, env=env, stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 30
        while "Initialised" not in read_log(cwd) and time.monotonic() < deadline:
            time.sleep(0.1)
        process.send_signal(signal.SIGTERM)
        output = process.communicate(timeout=30)[0].decode(errors="replace")
        log = read_log(cwd)
        check(process.returncode == 0 and "Closing on SIGTERM" in log and "Shut down after" in log,
              f"script stopped: exit code {process.returncode}: {output}\nlog: {log}")
        for arguments, code in (([], 2), (["--help"], 0)):
            result = subprocess.run(["bash", script] + arguments, capture_output=True, text=True, timeout=10)
            check(result.returncode == code and "Usage: run-demo.sh PROGRAM" in result.stdout + result.stderr,
                  f"{arguments}: exit code {result.returncode}: {result.stdout + result.stderr}")
    finally:
        display.close()


def case_helper_scripts(root):
    """scripts/run.sh, serve-web.sh and test.sh, copied into an empty tree: run.sh --help gives the usage and a
    build/ made for another system is named before anything is built; serve-web.sh on a taken port says so and
    how to pick another, before it builds, and exits non-zero; test.sh runs every part after failures and ends
    with its summary line and a non-zero exit code."""
    scripts = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts")
    tree = os.path.join(root, "tree")
    os.makedirs(os.path.join(tree, "scripts"))
    for name in ("run.sh", "run-demo.sh", "serve-web.sh"):
        shutil.copy(os.path.join(scripts, name), os.path.join(tree, "scripts", name))

    def run(script, *arguments):
        result = subprocess.run(["bash", os.path.join(tree, "scripts", script)] + list(arguments),
                                capture_output=True, text=True, timeout=30)
        return result.returncode, result.stdout + result.stderr

    code, output = run("run.sh", "--help")
    check(code == 0 and "Usage: scripts/run.sh" in output and "Usage: run-demo.sh" in output,
          f"run.sh --help: {code}: {output}")
    os.makedirs(os.path.join(tree, "build"))
    for cache, said in [
            ("CMAKE_TOOLCHAIN_FILE:FILEPATH=/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake\n",
             "build/ holds the browser version (Emscripten): serve it with scripts/serve-web.sh"),
            ("CMAKE_TOOLCHAIN_FILE:FILEPATH=/src/cmake/mingw-w64-x86_64.cmake\n", "build/ holds the Windows version"),
            ("POINT_LIGHTS_BACKEND:STRING=null\n", "POINT_LIGHTS_BACKEND=null")]:
        with open(os.path.join(tree, "build", "CMakeCache.txt"), "w") as out:
            out.write(cache)
        code, output = run("run.sh")
        check(code == 2 and said in output and "rm -rf build" in output, f"run.sh with {cache.strip()}: {code}: {output}")

    holder = socket.socket()
    holder.bind(("127.0.0.1", 0))
    holder.listen(1)
    port = holder.getsockname()[1]
    try:
        code, output = run("serve-web.sh", str(port))
        check(code == 1 and f"port {port} on 127.0.0.1 is taken" in output and "scripts/serve-web.sh " in output
              and "Open http" not in output and "Traceback" not in output, f"serve-web.sh on a taken port: {code}: {output}")
    finally:
        holder.close()
    code, output = run("serve-web.sh", "http")
    check(code == 2 and "not a port number" in output, f"serve-web.sh http: {code}: {output}")

    # scripts/test.sh over stand-in parts that fail in each way: every part still runs, and the summary comes.
    stubs = {
        "cmake": "exit 0",
        "ctest": 'echo "90% tests passed, 1 tests failed out of 10"; exit 8',
        "scripts/fuzz-loader.sh": 'echo "  ok: loader"; echo "  FAILED: images"; exit 1',
        "scripts/test-windows.sh": 'echo "no Wine here"; exit 1',
        "scripts/test-web.sh": 'echo "  ok: page"',
        "scripts/package.sh": "exit 0",
        "tests/package/linux_archive_test.sh": 'echo "  ok: archive"',
    }
    shutil.copy(os.path.join(scripts, "test.sh"), os.path.join(tree, "scripts", "test.sh"))
    os.makedirs(os.path.join(tree, "bin"))
    for name, body in stubs.items():
        path = os.path.join(tree, name if "/" in name else os.path.join("bin", name))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as out:
            out.write("#!/bin/sh\n" + body + "\n")
        os.chmod(path, 0o755)
    result = subprocess.run(["bash", os.path.join(tree, "scripts", "test.sh")], capture_output=True, text=True,
                            timeout=30, env=dict(os.environ, PATH=os.path.join(tree, "bin") + ":" + os.environ["PATH"]))
    lines = result.stdout.splitlines()
    check(result.returncode != 0 and lines[-1] == "tests: 21 passed, 4 failed, 0 skipped",
          f"test.sh: exit code {result.returncode}: {lines[-3:]}")
    for said in ("-- Linux build and tests: FAILED (1 failed, 9 passed) in ",
                 "-- Windows build and tests under Wine: FAILED (1 failed, 0 passed) in ",
                 "-- Release archives (scripts/package.sh), the Linux one unpacked and run: passed (1 passed) in ",
                 "-- Browser build and tests in headless Chromium: passed (1 passed) in "):
        check(any(line.startswith(said) for line in lines), f"test.sh: no {said!r} in {result.stdout}")


def case_ctest_names(root):
    """ctest lists every test by a short readable name: no parameter dumps ("GetParam() = 72-byte object")."""
    build = os.path.dirname(os.path.dirname(os.path.abspath(DEMO)))
    result = subprocess.run(["ctest", "--test-dir", build, "-N"], capture_output=True, text=True, timeout=60)
    check(result.returncode == 0, f"ctest -N failed: {result.stderr}")
    names = [line.split(": ", 1)[1] for line in result.stdout.splitlines() if line.strip().startswith("Test") and ": " in line]
    check(len(names) > 50, f"only {len(names)} tests listed")
    bad = [n for n in names if "GetParam" in n or len(n) > 100]
    check(not bad, f"{len(bad)} unreadable names, such as {bad[:2]}")


def case_file_faults(root):
    """A file size limit (ulimit -f) cannot kill a capture: it fails with its reason and leaves no partial
    file, the run goes on to its end. With the working folder deleted under the run, a capture that fails is
    said on stderr, where someone can read it."""
    env = dict(os.environ, VK_ICD_FILENAMES=LAVAPIPE, PLATFORM_HEADLESS="1")
    cwd = make_dir(root, "limited")
    # NOTE: SIGXFSZ at its default, as a shell leaves it: the platform must ignore it itself.
    demo = subprocess.Popen(["bash", "-c", 'trap - XFSZ; ulimit -f 4; exec "$0"', DEMO], cwd=cwd,
                            env=dict(env, **start_env_extra(), PLATFORM_MAX_FRAMES="3", PLATFORM_CAPTURE_DIR="captures",
                                     PLATFORM_CAPTURE_FRAMES="2"),
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    code, output = finish(demo, 30)
    check(code == 0, f"under ulimit -f 4: exit code {code}: {output}")
    log = read_log(cwd)
    check("Capture failed: captures/frame-000002.png: cannot write the file: File too large" in log, log)
    check(os.listdir(os.path.join(cwd, "captures")) == [], f"left: {os.listdir(os.path.join(cwd, 'captures'))}")
    check("Shut down after 3 frames presented" in log, log)

    cwd = make_dir(root, "deleted")
    demo = start_demo(cwd, env, PLATFORM_MAX_FRAMES="90", PLATFORM_CAPTURE_DIR="captures", PLATFORM_CAPTURE_FRAMES="90")
    wait_for(lambda: "Load model" in read_log(cwd), 10, "the model load")
    shutil.rmtree(cwd)
    code, output = finish(demo, 30)
    check(code == 0, f"with its folder deleted: exit code {code}: {output}")
    check("Point Lights: Capture failed: captures/frame-000090.png" in output, f"stderr: {output}")


def start_env_extra():
    """What start_demo adds for sanitizer builds, for a demo started some other way."""
    preload = os.environ.get("POINT_LIGHTS_DEMO_PRELOAD")
    return dict(LD_PRELOAD=preload, ASAN_OPTIONS="verify_asan_link_order=0") if preload else {}


def validation_layer_under_sanitizers(root):
    """Sanitizer builds: what a run with the validation layer needs in its environment (else nothing).
    NOTE: the layer's synchronization checks leave allocations of their own at the end: the layer stays mapped
    so LeakSanitizer can name it, and its leaks are left out."""
    if not os.environ.get("POINT_LIGHTS_DEMO_PRELOAD"):
        return {}
    suppressions = os.path.join(root, "lsan-suppressions.txt")
    with open(suppressions, "w") as f:
        f.write("leak:libVkLayer_khronos_validation.so\n")
    return dict(LD_PRELOAD="libVkLayer_khronos_validation.so", LSAN_OPTIONS=f"suppressions={suppressions}",
                ASAN_OPTIONS="verify_asan_link_order=0")


def case_many_draws(root):
    """Frames split into parts by their number of draws and scene changes, in a window on both present paths:
    linux_many_draws_test's frames equal the plain ones, and the validation layer with its synchronization
    checks reports no error."""
    display = Display()
    try:
        for name, extra in [("shared", {}), ("swapchain", {"PLATFORM_VULKAN_SWAPCHAIN": "1"})]:
            cwd = make_dir(root, name)
            env = dict(display.env, PLATFORM_HEADLESS="0", PLATFORM_VULKAN_VALIDATION="1",
                       VK_LAYER_ENABLES="VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT", **extra,
                       **validation_layer_under_sanitizers(root))
            result = subprocess.run([os.environ["POINT_LIGHTS_MANY_DRAWS_TEST"], "--gtest_filter=Frames/ManyDraws.*"],
                                    cwd=cwd, env=env, capture_output=True, timeout=120)
            output = (result.stdout + result.stderr).decode(errors="replace")
            check(result.returncode == 0, f"{name}: exit code {result.returncode}: {output[-3000:]}")
            check("[  PASSED  ] 3 tests" in output, f"{name}: {output[-3000:]}")
            check("Vulkan validation error" not in output and output.count("Vulkan validation: 0 errors") == 3,
                  f"{name}: {output[-3000:]}")
    finally:
        display.close()


def case_validation(root):
    """The Vulkan validation layer, through the backend's debug messenger and with its synchronization checks
    on, reports no error over a headless run and windowed ones on both present paths (shared memory and
    swapchain), with captures."""
    display = Display()
    try:
        runs = [("headless", dict(os.environ, VK_ICD_FILENAMES=DRIVER, PLATFORM_HEADLESS="1")),
                ("windowed", display.env),
                ("windowed-swapchain", dict(display.env, PLATFORM_VULKAN_SWAPCHAIN="1"))]
        sanitizer = validation_layer_under_sanitizers(root)
        for name, env in runs:
            cwd = make_dir(root, name)
            env = dict(env, VK_LAYER_ENABLES="VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT")
            demo = start_demo(cwd, env, PLATFORM_VULKAN_VALIDATION="1", PLATFORM_MAX_FRAMES="20", **sanitizer,
                              PLATFORM_CAPTURE_DIR="captures", PLATFORM_CAPTURE_FRAMES="1,20")
            code, output = finish(demo, 60)
            check(code == 0, f"{name}: exit code {code}: {output}")
            check("validation layer on" in read_log(cwd), f"{name}: the layer was not enabled: {read_log(cwd)}")
            check("Vulkan validation: 0 errors" in output and "Vulkan validation error" not in output,
                  f"{name}: {output}")
            check(os.path.exists(os.path.join(cwd, "captures", "frame-000020.png")), f"{name}: no capture")
    finally:
        display.close()


CASES = {name[len("case_"):]: fn for name, fn in globals().items() if name.startswith("case_")}


def main():
    name = sys.argv[3]
    root = tempfile.mkdtemp(prefix=f"point-lights-{name}-")
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    try:
        CASES[name](root)
    except Failure as failure:
        print(f"FAILED {name}: {failure}")
        return 1
    finally:
        shutil.rmtree(root, ignore_errors=True)
    print(f"passed {name}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
