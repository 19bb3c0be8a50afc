#!/usr/bin/env python3
"""Start-up time and idle memory of tellwick_softphone beside two desktop softphones.

Under one private Xvfb, starts each program several times (round-robin, after
one uncounted warm-up run each), in two ways: cold, every run with a fresh HOME
and XDG folders (caches such as GStreamer's plug-in registry are built
afresh), and warm, every run with the same HOME as that program's earlier runs
(the warm-up run fills it). It prints per program and way:

  map ms          from starting the process to its first top-level window being
                  mapped (seen by tellwick_xprobe, listening before the start)
  first frame ms  ours only (TELLWICK_TRACE_STARTUP=1): when the application's
                  first frame was rendered, before the window maps
  on screen ms    ours only: when the first frame after mapping was flushed to
                  the window (software: the frame above, shown; OpenGL: the
                  same scene rendered again with the window's own context)
  RSS MB, PSS MB  summed over the process and its descendants from
                  /proc/PID/smaps_rollup, SETTLE seconds after the start

The peers are Debian's linphone-desktop (Qt Quick) and twinkle (Qt widgets);
missing ones (and Xvfb) are installed with apt-get when run as root.

Our program runs with the real application library (BUILD/data/app.so) when it
has been built, otherwise with the host tests' stand-in library
(BUILD/tests/host/host_testapp.so) in a temporary installation; the report
says which.

and the ratios the targets are set in: our first frame to Twinkle's mapped
window, cold and warm, and our idle PSS to Twinkle's.

    python3 bench/startup.py --build-dir build [--runs 5] [--settle 10] [--homes cold,warm]
"""

import argparse
import os
import platform
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass, field

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


@dataclass
class Program:
    name: str
    command: list
    environment: dict = field(default_factory=dict)
    traced: bool = False  # prints our start-up trace


@dataclass
class Sample:
    map_ms: float = None
    first_frame_ms: float = None
    on_screen_ms: float = None
    rss_kb: int = None
    pss_kb: int = None


def install_missing(no_install):
    wanted = {"Xvfb": "xvfb", "linphone": "linphone-desktop", "twinkle": "twinkle"}
    missing = [package for binary, package in wanted.items() if not shutil.which(binary)]
    if not missing:
        return
    if no_install or os.geteuid() != 0:
        sys.exit("missing: %s (install them, or run as root without --no-install)" % " ".join(missing))
    print("installing", " ".join(missing), flush=True)
    apt = ["apt-get", "-o", "DPkg::Lock::Timeout=1200"]
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    subprocess.run(apt + ["update", "-qq"], check=True, env=env)
    subprocess.run(apt + ["install", "-y", "-qq"] + missing, check=True, env=env)


def start_xvfb():
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", "1", "-screen", "0", "1920x1200x24", "-nolisten", "tcp"],
        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    display = xvfb.stdout.readline().strip()
    if not display:
        xvfb.kill()
        sys.exit("Xvfb did not start")
    return xvfb, ":" + display


def process_tree(root):
    """root and every process below it."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                stat = f.read()
        except OSError:
            continue
        ppid = int(stat[stat.rfind(")") + 2:].split()[1])
        children.setdefault(ppid, []).append(int(entry))
    tree, todo = [], [root]
    while todo:
        pid = todo.pop()
        tree.append(pid)
        todo.extend(children.get(pid, []))
    return tree


def tree_memory(root):
    rss = pss = 0
    for pid in process_tree(root):
        try:
            with open("/proc/%d/smaps_rollup" % pid) as f:
                for line in f:
                    key, value = line.split(":", 1)
                    if key == "Rss":
                        rss += int(value.split()[0])
                    elif key == "Pss":
                        pss += int(value.split()[0])
        except OSError:
            pass
    return rss, pss


def stop(process):
    """Ends the process group the run started (its leader is our child)."""
    for sig, wait in ((signal.SIGTERM, 3), (signal.SIGKILL, 3)):
        try:
            os.killpg(process.pid, sig)
        except ProcessLookupError:
            break
        try:
            process.wait(wait)
            break
        except subprocess.TimeoutExpired:
            continue


def trace_monotonic(path, what):
    prefix = "startup: %s after " % what
    with open(path, errors="replace") as f:
        for line in f:
            if line.startswith(prefix) and "(monotonic " in line:
                return float(line.split("(monotonic ")[1].split()[0])
    return None


def run_once(program, display, xprobe, settle, home=None):
    """One start; `home` is kept for the next run when given, else made and removed."""
    fresh = home is None
    if fresh:
        home = tempfile.mkdtemp(prefix="tellwick-bench-")
    try:
        runtime = os.path.join(home, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        env = {k: v for k, v in os.environ.items()
               if k not in ("WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "QT_QUICK_BACKEND",
                            "QSG_RHI_BACKEND", "QT_SCALE_FACTOR", "TELLWICK_TRACE_STARTUP")}
        env.update(DISPLAY=display, HOME=home, QT_QPA_PLATFORM="xcb",
                   XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   XDG_DATA_HOME=os.path.join(home, ".local/share"),
                   XDG_CACHE_HOME=os.path.join(home, ".cache"), XDG_RUNTIME_DIR=runtime)
        env.update(program.environment)
        if program.traced:
            env["TELLWICK_TRACE_STARTUP"] = "1"

        probe = subprocess.Popen([xprobe, "wait-map", str(os.getpid()), str(int(max(settle, 60) * 1000))],
                                 stdout=subprocess.PIPE, text=True, env=env)
        if probe.stdout.readline().strip() != "ready":
            sys.exit("tellwick_xprobe could not watch the display")
        log_path = os.path.join(home, "log")
        with open(log_path, "w") as log:
            start = time.monotonic_ns() / 1e6
            process = subprocess.Popen(program.command, env=env, stdout=log, stderr=log,
                                       stdin=subprocess.DEVNULL, cwd=home, start_new_session=True)
        sample = Sample()
        try:
            mapped = probe.stdout.readline()
            probe.wait()
            for part in mapped.split():
                if part.startswith("monotonic_ms="):
                    sample.map_ms = float(part.split("=", 1)[1]) - start
            time.sleep(max(0.0, start / 1000 + settle - time.monotonic()))
            if process.poll() is None:
                sample.rss_kb, sample.pss_kb = tree_memory(process.pid)
        finally:
            stop(process)
            if probe.poll() is None:
                probe.kill()
                probe.wait()
        if program.traced:
            frame = trace_monotonic(log_path, "first frame")
            if frame is not None:
                sample.first_frame_ms = frame - start
            on_screen = trace_monotonic(log_path, "first frame on screen")
            if on_screen is not None:
                sample.on_screen_ms = on_screen - start
        return sample
    finally:
        if fresh:
            shutil.rmtree(home, ignore_errors=True)


def our_programs(build_dir, keep):
    program = os.path.join(build_dir, "tellwick_softphone")
    if not os.access(program, os.X_OK):
        sys.exit("no %s: build the project first" % program)
    if os.path.exists(os.path.join(build_dir, "data", "app.so")):
        application = "the application (data/app.so)"
    else:
        stand_in = os.path.join(build_dir, "tests", "host", "host_testapp.so")
        if not os.path.exists(stand_in):
            sys.exit("neither data/app.so nor the tests' stand-in library is built")
        install = tempfile.mkdtemp(prefix="tellwick-bench-install-")
        keep.append(install)
        os.makedirs(os.path.join(install, "data", "kestrel_assets"))
        shutil.copy2(program, install)
        shutil.copy2(stand_in, os.path.join(install, "data", "app.so"))
        program = os.path.join(install, "tellwick_softphone")
        application = "the host tests' stand-in application"
    return application, [
        Program("tellwick (software, default)", [program], traced=True),
        Program("tellwick (OpenGL, llvmpipe)", [program], {"QSG_RHI_BACKEND": "opengl"}, traced=True),
    ]


def summary(values, scale=1.0, digits=0):
    values = [v / scale for v in values if v is not None]
    if not values:
        return "-"
    fmt = "%%.%df" % digits
    return (fmt + " (" + fmt + "-" + fmt + ")") % (statistics.median(values), min(values), max(values))


def one(value, scale=1.0, digits=0):
    return "-" if value is None else ("%%.%df" % digits) % (value / scale)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build-dir", default=os.path.join(REPO, "build"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--settle", type=float, default=10.0,
                        help="seconds after the start at which memory is read")
    parser.add_argument("--only", help="comma-separated name prefixes of the programs to run")
    parser.add_argument("--homes", default="cold,warm",
                        help="cold (a fresh HOME every run), warm (one HOME per program, kept), or both")
    parser.add_argument("--no-install", action="store_true")
    args = parser.parse_args()

    install_missing(args.no_install)
    build_dir = os.path.abspath(args.build_dir)
    xprobe = os.path.join(build_dir, "tellwick_xprobe")
    if not os.access(xprobe, os.X_OK):
        sys.exit("no %s: build the project first" % xprobe)

    temporary = []
    application, programs = our_programs(build_dir, temporary)
    programs += [Program("linphone-desktop", ["linphone"]), Program("twinkle", ["twinkle"])]
    if args.only:
        prefixes = args.only.split(",")
        programs = [p for p in programs if any(p.name.startswith(x) for x in prefixes)]

    homes = [h for h in args.homes.split(",") if h]
    if not homes or any(h not in ("cold", "warm") for h in homes):
        sys.exit("--homes takes cold, warm or cold,warm")
    # One kept HOME per program for the warm runs.
    kept = {p.name: tempfile.mkdtemp(prefix="tellwick-bench-warm-") for p in programs} if "warm" in homes else {}
    temporary.extend(kept.values())
    runs = [(p, h) for h in homes for p in programs]
    label = lambda program, how: "%s, %s" % (program.name, how)
    xvfb, display = start_xvfb()
    samples = {label(p, h): [] for p, h in runs}
    try:
        print("date %s, %s, %s, %d cores, load average %s" % (
            time.strftime("%Y-%m-%d %H:%M"), platform.node(), platform.release(), os.cpu_count(),
            " ".join(open("/proc/loadavg").read().split()[:3])))
        print("ours runs %s; %d runs each after one warm-up; memory %.0f s after the start"
              % (application, args.runs, args.settle), flush=True)
        for round_number in range(args.runs + 1):
            for program, how in runs:
                sample = run_once(program, display, xprobe, args.settle, kept.get(program.name) if how == "warm" else None)
                if round_number > 0:
                    samples[label(program, how)].append(sample)
                print("  %-36s %-7s map %s ms, first frame %s ms, on screen %s ms, PSS %s MB" % (
                    label(program, how), "warm-up" if round_number == 0 else "run %d" % round_number,
                    one(sample.map_ms), one(sample.first_frame_ms), one(sample.on_screen_ms),
                    one(sample.pss_kb, 1024, 1)), flush=True)
    finally:
        xvfb.terminate()
        xvfb.wait()
        for path in temporary:
            shutil.rmtree(path, ignore_errors=True)

    print("\nload average after: %s" % " ".join(open("/proc/loadavg").read().split()[:3]))
    print("median (min-max) over %d runs\n" % args.runs)
    print("| program | map ms | first frame ms | on screen ms | idle RSS MB | idle PSS MB |")
    print("|---|---|---|---|---|---|")
    for program, how in runs:
        taken = samples[label(program, how)]
        print("| %s | %s | %s | %s | %s | %s |" % (
            label(program, how), summary([s.map_ms for s in taken]),
            summary([s.first_frame_ms for s in taken]) if program.traced else "-",
            summary([s.on_screen_ms for s in taken]) if program.traced else "-",
            summary([s.rss_kb for s in taken], 1024, 1), summary([s.pss_kb for s in taken], 1024, 1)))

    # The ratios of the targets, from medians of this one run.
    def median(name, how, what):
        values = [getattr(s, what) for s in samples.get("%s, %s" % (name, how), []) if getattr(s, what) is not None]
        return statistics.median(values) if values else None
    ours = [p for p in programs if p.traced]
    if ours and any(p.name == "twinkle" for p in programs):
        print("\nratios to Twinkle (medians of this run; targets: first frame <= 0.8 x its mapped window, idle PSS <= 0.6 x its PSS)")
        for program in ours:
            for how in homes:
                frame, twinkle_map = median(program.name, how, "first_frame_ms"), median("twinkle", how, "map_ms")
                pss, twinkle_pss = median(program.name, how, "pss_kb"), median("twinkle", how, "pss_kb")
                print("  %-36s first frame %s, on screen %s, idle PSS %s" % (
                    label(program, how),
                    "%.2f" % (frame / twinkle_map) if frame and twinkle_map else "-",
                    "%.2f" % (median(program.name, how, "on_screen_ms") / twinkle_map)
                    if median(program.name, how, "on_screen_ms") and twinkle_map else "-",
                    "%.2f" % (pss / twinkle_pss) if pss and twinkle_pss else "-"))


if __name__ == "__main__":
    main()
