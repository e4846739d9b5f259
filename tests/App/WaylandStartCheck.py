#!/usr/bin/env python3
"""Starts the app on a Wayland session as a user's desktop would (no X
server, XDG_SESSION_TYPE=wayland, Qt left to pick its platform) on a headless
compositor, and checks that:
- Qt finds its Wayland plugin (no "Could not find the Qt platform plugin");
- the window is a native Wayland one (an xdg-shell toplevel with the app's
  id, not an XWayland window), mapped and drawn: a whole frame of at least
  the window's minimum size committed to its surface;
- a second launch with an activation token hands it to the running window,
  which passes that token to the compositor (xdg_activation_v1.activate on
  its own surface) and shows the section the launch asked for.

The compositor is sway (wlroots), whose headless backend offers the
activation protocol. The first launch is made again on weston's headless
backend, a compositor with no seat (no input device at all, as kiosks and
test machines run) that offers a text-input protocol: the app must start and
draw there too, and stay up. Run inside its own session bus and throw-away
home:
    scripts/sandbox-session.sh python3 WaylandStartCheck.py <nimbral>"""

import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

APP_ID = "com.nimbral.Nimbral"
MIN_WIDTH, MIN_HEIGHT = 1040, 680
# sway refuses to run as root; there it runs as this unprivileged user.
NOBODY = 65534


def fail(message, *logs):
    print("FAIL: " + message, file=sys.stderr)
    for path in logs:
        if path and os.path.exists(path):
            with open(path, errors="replace") as f:
                lines = f.readlines()
            print("---- last lines of %s ----" % path, file=sys.stderr)
            sys.stderr.writelines(line for line in lines[-40:] if "wl_" not in line or "error" in line)
    return 1


# Every wait ends as soon as its condition holds: the bound only guards a
# hang, long enough for a machine loaded to several runnable threads a core.
HANG = 300


def wait_for(condition, seconds=HANG):
    """Polls `condition` until it holds or the time is up; its last value."""
    deadline = time.monotonic() + seconds
    while True:
        value = condition()
        if value or time.monotonic() > deadline:
            return value
        time.sleep(0.1)


def read(path):
    try:
        with open(path, errors="replace") as f:
            return f.read()
    except FileNotFoundError:
        return ""


def toplevel_surfaces(log):
    """The wl_surface ids the client made xdg toplevels of."""
    surfaces = {}
    for m in re.finditer(r"-> xdg_wm_base@\d+\.get_xdg_surface\(new id xdg_surface@(\d+), wl_surface@(\d+)\)", log):
        surfaces[m.group(1)] = m.group(2)
    return {surfaces[m.group(1)] for m in re.finditer(r"-> xdg_surface@(\d+)\.get_toplevel\(", log)
            if m.group(1) in surfaces}


def drawn_frame(log, surface):
    """(width, height) of a buffer attached to `surface` and committed, the
    largest such one, or None."""
    sizes = {}
    best = None
    attached = None
    for line in log.splitlines():
        m = re.search(r"-> wl_shm_pool@\d+\.create_buffer\(new id wl_buffer@(\d+), \d+, (\d+), (\d+),", line)
        if m:
            sizes[m.group(1)] = (int(m.group(2)), int(m.group(3)))
            continue
        m = re.search(r"-> wl_surface@(\d+)\.attach\(wl_buffer@(\d+),", line)
        if m and m.group(1) == surface:
            attached = sizes.get(m.group(2))
            continue
        if attached and re.search(r"-> wl_surface@%s\.commit\(\)" % surface, line):
            if best is None or attached[0] * attached[1] > best[0] * best[1]:
                best = attached
            attached = None
    return best


def views(node):
    if node.get("type") in ("con", "floating_con") and (node.get("app_id") or node.get("window_properties")):
        yield node
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        yield from views(child)


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    app = os.path.abspath(sys.argv[1])
    for tool in ("sway", "swaymsg"):
        if not shutil.which(tool):
            return fail(tool + " is not installed (scripts/setup.sh test installs it)")

    work = tempfile.mkdtemp(prefix="nimbral-wayland-", dir="/tmp")
    compositor_dir = os.path.join(work, "compositor")
    os.mkdir(compositor_dir, 0o700)
    config = os.path.join(work, "sway.conf")
    with open(config, "w") as f:
        f.write("xwayland disable\noutput * mode 1600x1000\ndefault_border none\n")
    os.chmod(work, 0o755)
    os.chmod(config, 0o644)
    wrapper = []
    if os.getuid() == 0:
        os.chown(compositor_dir, NOBODY, NOBODY)
        wrapper = ["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups"]

    compositor_log = os.path.join(work, "sway.log")
    first_log = os.path.join(work, "first.log")
    second_log = os.path.join(work, "second.log")
    processes = []
    try:
        compositor_env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": compositor_dir,
                          "XDG_RUNTIME_DIR": compositor_dir, "WLR_BACKENDS": "headless",
                          "WLR_LIBINPUT_NO_DEVICES": "1", "WLR_RENDERER": "pixman"}
        with open(compositor_log, "w") as log:
            processes.append(subprocess.Popen(wrapper + ["sway", "-c", config], env=compositor_env,
                                              stdin=subprocess.DEVNULL, stdout=log, stderr=log))

        def sockets():
            names = os.listdir(compositor_dir)
            display = [n for n in names if re.fullmatch(r"wayland-\d+", n)]
            ipc = [n for n in names if n.startswith("sway-ipc.") and n.endswith(".sock")]
            return (display[0], ipc[0]) if display and ipc else None

        found = wait_for(sockets)
        if not found:
            return fail("the compositor did not start", compositor_log)
        display = os.path.join(compositor_dir, found[0])
        swaysock = os.path.join(compositor_dir, found[1])

        def tree():
            out = subprocess.run(["swaymsg", "-s", swaysock, "-r", "-t", "get_tree"], capture_output=True, text=True)
            return json.loads(out.stdout) if out.returncode == 0 else {}

        # A Wayland desktop session as the app sees it: no X server to fall
        # back to, and Qt picks the platform itself.
        env = dict(os.environ)
        for name in ("DISPLAY", "QT_QPA_PLATFORM", "XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"):
            env.pop(name, None)
        env.update({"WAYLAND_DISPLAY": display, "XDG_SESSION_TYPE": "wayland", "WAYLAND_DEBUG": "client",
                    "NIMBRAL_LAUNCH_PROBE": "stay"})
        first = launch(app, env, first_log)
        processes.append(first)
        result = wait_drawn(first, first_log, lambda: [v for v in views(tree()) if v.get("app_id") == APP_ID])
        if isinstance(result, str):
            return fail(result, first_log, compositor_log)
        surface, size, view = result
        if view.get("shell") != "xdg_shell":
            return fail("the window is not a native Wayland one: shell %r" % view.get("shell"), first_log)
        if not view.get("visible"):
            return fail("the compositor does not show the window", first_log)
        print("native window %s: a %dx%d frame drawn, shown by the compositor as %s"
              % (APP_ID, size[0], size[1], view.get("shell")))

        # A second launch, as a launcher starts it, with its activation token.
        token = "nimbral-check-%d-%d" % (os.getpid(), time.monotonic_ns())
        second_env = dict(env)
        second_env.pop("NIMBRAL_LAUNCH_PROBE")
        second_env["XDG_ACTIVATION_TOKEN"] = token
        with open(second_log, "w") as out:
            second = subprocess.run([app, "--section", "help"], env=second_env, stdin=subprocess.DEVNULL,
                                    stdout=out, stderr=out, timeout=HANG)
        if second.returncode != 0:
            return fail("the second launch ended with %d" % second.returncode, second_log)
        if "Could not find the Qt platform plugin" in read(second_log):
            return fail("the second launch has no Wayland plugin", second_log)

        activation = re.compile(r'-> xdg_activation_v1@\d+\.activate\("%s", wl_surface@%s\)'
                                % (re.escape(token), surface))

        def activated():
            log = read(first_log)
            return activation.search(log) and re.search(r"nimbral-probe activated selected=help", log)

        if not wait_for(activated):
            return fail("the running window did not hand the second launch's token to the compositor",
                        first_log, second_log)
        if first.poll() is not None:
            return fail("the running app ended after the second launch", first_log)
        print("the second launch's token reached the compositor from the running window, on the help section")
    finally:
        stop_all(processes)
        shutil.rmtree(work, ignore_errors=True)
    return without_seat(app)


def launch(app, env, log_path, *arguments):
    with open(log_path, "w") as log:
        return subprocess.Popen([app] + list(arguments), env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log)


def wait_drawn(process, log_path, mapped):
    """Waits until the app drew a whole frame into a native toplevel that
    `mapped()` (the compositor's own views of the app) shows: (surface,
    size, view), or why not."""
    def shown():
        if process.poll() is not None:
            return "gone"
        log = read(log_path)
        if "nimbral-probe first-frame-ms" not in log:
            return None
        for surface in toplevel_surfaces(log):
            size = drawn_frame(log, surface)
            if size and size[0] >= MIN_WIDTH and size[1] >= MIN_HEIGHT:
                views_now = mapped()
                if views_now:
                    return (surface, size, views_now[0])
        return None

    # Only a guard against a hang: the wait ends with the first frame, or
    # as soon as the app ended.
    result = wait_for(shown)
    if "Could not find the Qt platform plugin" in read(log_path):
        return "Qt has no Wayland plugin"
    if result == "gone" or not result:
        return "the app showed no drawn native Wayland window (exit %s)" % process.poll()
    return result


def stop_all(processes):
    for process in reversed(processes):
        if process.poll() is None:
            process.send_signal(signal.SIGTERM)
            try:
                process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()


def without_seat(app):
    """The first launch on weston's headless backend: no seat, and the
    text-input protocol its input method offers."""
    if not shutil.which("weston"):
        return fail("weston is not installed (scripts/setup.sh test installs it)")
    work = tempfile.mkdtemp(prefix="nimbral-seatless-", dir="/tmp")
    runtime = os.path.join(work, "runtime")
    os.mkdir(runtime, 0o700)
    compositor_log = os.path.join(work, "weston.log")
    app_log = os.path.join(work, "app.log")
    processes = []
    try:
        compositor_env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": work,
                          "XDG_RUNTIME_DIR": runtime}
        with open(compositor_log, "w") as log:
            processes.append(subprocess.Popen(
                ["weston", "--backend=headless-backend.so", "--socket=wayland-check", "--idle-time=0",
                 "--width=1600", "--height=1000"],
                env=compositor_env, stdin=subprocess.DEVNULL, stdout=log, stderr=log))
        display = os.path.join(runtime, "wayland-check")
        if not wait_for(lambda: os.path.exists(display) or processes[0].poll() is not None, 60) \
                or processes[0].poll() is not None:
            return fail("weston did not start", compositor_log)

        env = dict(os.environ)
        for name in ("DISPLAY", "QT_IM_MODULE", "XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"):
            env.pop(name, None)
        env.update({"WAYLAND_DISPLAY": display, "QT_QPA_PLATFORM": "wayland", "XDG_SESSION_TYPE": "wayland",
                    "WAYLAND_DEBUG": "client", "NIMBRAL_LAUNCH_PROBE": "stay"})
        first = launch(app, env, app_log, "--section", "help")
        processes.append(first)
        result = wait_drawn(first, app_log, lambda: [True])
        if isinstance(result, str):
            return fail("without a seat: " + result, app_log, compositor_log)
        if re.search(r'wl_registry@\d+\.global\(\d+, "wl_seat"', read(app_log)):
            return fail("weston's headless backend announced a seat: nothing without one was tried", app_log)
        size = result[1]
        print("without a seat: a %dx%d frame drawn into the native window" % size)

        # A second launch turns the running window to another section, whose
        # texts are laid out anew.
        second_env = dict(env)
        second_env.pop("NIMBRAL_LAUNCH_PROBE")
        second_log = os.path.join(work, "second.log")
        with open(second_log, "w") as out:
            second = subprocess.run([app, "--section", "settings"], env=second_env, stdin=subprocess.DEVNULL,
                                    stdout=out, stderr=out, timeout=HANG)
        if second.returncode != 0:
            return fail("without a seat, the second launch ended with %d" % second.returncode, second_log)
        turned = wait_for(lambda: first.poll() is not None
                          or "nimbral-probe activated selected=settings" in read(app_log), 60)
        if not turned or first.poll() is not None:
            return fail("without a seat, the running app did not turn to the section a second launch asked "
                        "for (exit %s)" % first.poll(), app_log, second_log)
        print("without a seat: the running app turned to the settings section and stays up")
        return 0
    finally:
        stop_all(processes)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
