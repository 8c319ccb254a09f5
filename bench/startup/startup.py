#!/usr/bin/env python3
"""Start-up and memory of the staged app against the floor of its toolkit, side by side.

    bench/startup/startup.py [build-dir] [runs] [--offscreen] [--empty] [--at-frame]
                             [--against=<other build-dir>]                 (default: build, 8)

The floor (floor/floor.cpp, built here into <build-dir>/bench/startup/) is a bare Qt Quick +
Controls 2 window with one Text on the software renderer. The script starts it and the staged
launcher (<build-dir>/stage/bin/ru.quorvant.qv) in turns, `runs` times each, under a private Xvfb
display when Xvfb is installed (the window is really mapped) and on the offscreen platform
otherwise. For each run:

- first frame: time from exec to the first frame the window shows; for the app, the first frame
  after the start screen has routed (no PIN, empty store: the accounts list), which it prints
  as "qv-first-frame <ms since epoch> <screen>" when QV_EXIT_AFTER_FIRST_FRAME is set;
- peak resident memory: the process's peak (wait4), which runs 4 s after its first frame, so
  whatever the app loads late counts too;
- CPU time of the whole run, which other work on the machine does not stretch.

The first run of each fills the caches (page cache, Qt's cache of compiled QML) and starts the app
with empty data folders, as after installation; it is printed, not counted. Every counted run
starts a returning user's app: fresh data folders holding a copy of what that first start left
(storage file, database, no accounts, no PIN). With --empty every run starts with empty folders
instead (each then writes the new store, which costs durable saves the returning user never
waits for).
With --at-frame the programs end at their first frame instead of 4 s later: the CPU time and
peak memory are then those of reaching it (plus the exit), a steadier figure than the wall time
on a loaded machine. With --against=<dir> the staged launcher of another build (say, the one
before a change) takes its turn too, as "before", so both builds meet the same load.
Prints every run, the medians, the ratios against the floor and the load average."""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
args = [a for a in sys.argv[1:] if not a.startswith("--")]
offscreen = "--offscreen" in sys.argv[1:]
always_empty = "--empty" in sys.argv[1:]
at_frame = "--at-frame" in sys.argv[1:]
against = next((a.split("=", 1)[1] for a in sys.argv[1:] if a.startswith("--against=")), None)
build = os.path.abspath(args[0] if args else os.path.join(here, "..", "..", "build"))
runs = int(args[1]) if len(args) > 1 else 8


def staged_launcher(build_dir):
    path = os.path.join(os.path.abspath(build_dir), "stage", "bin", "ru.quorvant.qv")
    if not os.access(path, os.X_OK):
        sys.exit(f"{path} not built (cmake --build {build_dir})")
    return path


launcher = staged_launcher(build)
before = staged_launcher(against) if against else None
LINGER_MS = 0 if at_frame else 4000


def build_floor():
    source = os.path.join(here, "floor", "floor.cpp")
    out_dir = os.path.join(build, "bench", "startup")
    binary = os.path.join(out_dir, "startup_floor")
    if os.path.exists(binary) and os.path.getmtime(binary) >= os.path.getmtime(source):
        return binary
    os.makedirs(out_dir, exist_ok=True)
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", "Qt5Quick", "Qt5QuickControls2"],
                           check=True, capture_output=True, text=True).stdout.split()
    # Built as the app is: optimised, position independent (Qt's headers ask for it).
    subprocess.run([os.environ.get("CXX", "c++"), "-std=c++17", "-O2", "-fPIC", source, "-o", binary, *flags],
                   check=True)
    return binary


def start_helper(argv):
    """Starts a helper that writes one line (its address) to the file descriptor put in place of
    {fd} in argv; returns the process and that line."""
    read_end, write_end = os.pipe()
    proc = subprocess.Popen([a.replace("{fd}", str(write_end)) for a in argv], pass_fds=(write_end,),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    line = b""
    while not line.endswith(b"\n"):
        chunk = os.read(read_end, 256)
        if not chunk:
            proc.kill()
            sys.exit(f"{argv[0]} did not start")
        line += chunk
    os.close(read_end)
    return proc, line.decode().strip()


def start_display():
    """A private Xvfb display, or None for the offscreen platform."""
    xvfb = shutil.which("Xvfb")
    if offscreen or not xvfb:
        return None, None
    proc, number = start_helper([xvfb, "-displayfd", "{fd}", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"])
    return proc, ":" + number


def start_session_bus():
    """A private session bus, as a desktop session has one: without it Qt's bus client would
    start a bus of its own through dbus-launch in the middle of the measured start."""
    daemon = shutil.which("dbus-daemon")
    if not daemon:
        return None, None
    return start_helper([daemon, "--session", "--nofork", "--nopidfile", "--print-address={fd}"])


floor = build_floor()
xvfb, display = start_display()
bus, bus_address = start_session_bus()
toolkit_cache = tempfile.TemporaryDirectory()
# What the first start of the app leaves in its data folders, copied into every counted run.
returning = tempfile.TemporaryDirectory()
DATA_DIRS = ("xdg_data_home", "xdg_config_home")
STORE = "ru.quorvant"  # the app's storage folder inside the cache folder


def run_once(program, keep=False):
    with tempfile.TemporaryDirectory() as data:
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("LD_", "QT_", "XDG_", "QML", "DBUS_")) and k != "DISPLAY"}
        for name in DATA_DIRS + ("xdg_runtime_dir",):
            path = os.path.join(data, name)
            seed = os.path.join(returning.name, name)
            if name in DATA_DIRS and not always_empty and os.path.isdir(seed):
                shutil.copytree(seed, path)
            else:
                os.makedirs(path, mode=0o700)
            env[name.upper()] = path
        # The app's storage file lives in the cache folder too: it is replaced, the QML cache stays.
        env["XDG_CACHE_HOME"] = toolkit_cache.name
        store = os.path.join(toolkit_cache.name, STORE)
        shutil.rmtree(store, ignore_errors=True)
        if not always_empty and os.path.isdir(os.path.join(returning.name, STORE)):
            shutil.copytree(os.path.join(returning.name, STORE), store)
        env.update(QT_QUICK_BACKEND="software", QV_EXIT_AFTER_FIRST_FRAME=str(LINGER_MS), LANG="en_US.UTF-8")
        if bus_address:
            env["DBUS_SESSION_BUS_ADDRESS"] = bus_address
        if display:
            env.update(QT_QPA_PLATFORM="xcb", DISPLAY=display)
        else:
            env.update(QT_QPA_PLATFORM="offscreen")
        with tempfile.TemporaryFile(mode="w+") as err:
            start_ms = time.time_ns() / 1e6
            proc = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL, stderr=err)
            # wait4 gives this child's own peak resident size (kB on Linux).
            _, status, usage = os.wait4(proc.pid, 0)
            code = os.waitstatus_to_exitcode(status)
            err.seek(0)
            stderr = err.read()
        if code != 0:
            sys.exit(f"{program}: exit status {code}:\n{stderr}")
        if keep:
            for name in DATA_DIRS:
                shutil.copytree(os.path.join(data, name), os.path.join(returning.name, name))
            if os.path.isdir(store):
                shutil.copytree(store, os.path.join(returning.name, STORE))
        line = next((l for l in stderr.splitlines() if l.startswith("qv-first-frame ")), None)
        if not line:
            sys.exit(f"{program}: no first frame reported:\n{stderr}")
        _, stamp, screen = line.split()
        return dict(ms=float(stamp) - start_ms, mb=usage.ru_maxrss / 1024, screen=screen,
                    cpu=(usage.ru_utime + usage.ru_stime) * 1000)


try:
    # Other work on the machine stretches the wall time; the load average says how much there was.
    load_before = os.getloadavg()
    print(f"display: {'Xvfb ' + display if display else 'offscreen'}; "
          f"{'a private session bus' if bus_address else 'no session bus'}; {runs} runs of each, taking turns; "
          f"{'empty data folders' if always_empty else 'a returning user (data of the first start)'}"
          f"{'; ending at the first frame' if at_frame else ''}")
    programs = [("floor", floor), ("app", launcher)] + ([("before", before)] if before else [])
    for name, program in programs:
        r = run_once(program, keep=name == "app")  # fills the caches; its data seeds the counted runs
        print(f"{name:6} first start (caches empty): first frame {r['ms']:6.1f} ms, peak RSS {r['mb']:5.1f} MB")
    results = {name: [] for name, _ in programs}
    for i in range(runs):
        # Taking turns, each program first as often as the others, so a change of load hits all alike.
        shift = i % len(programs)
        order = programs[shift:] + programs[:shift]
        for name, program in order:
            r = run_once(program)
            results[name].append(r)
            print(f"run {i + 1:2} {name:6}: first frame {r['ms']:6.1f} ms  CPU {r['cpu']:6.1f} ms  "
                  f"peak RSS {r['mb']:5.1f} MB  page {r['screen']}")
    load_after = os.getloadavg()
finally:
    for helper in (xvfb, bus):
        if helper:
            helper.terminate()
            helper.wait()

med = {name: {k: statistics.median(r[k] for r in rs) for k in ("ms", "mb", "cpu")} for name, rs in results.items()}
f, a = med["floor"], med["app"]
print(f"medians of {runs} runs       {'floor':>9} {'app':>9}  app vs floor (goal)")
print(f"exec to first frame     {f['ms']:7.1f} ms {a['ms']:6.1f} ms  {a['ms'] / f['ms']:.2f}x (<= 1.15x)")
print(f"peak resident memory    {f['mb']:7.1f} MB {a['mb']:6.1f} MB  +{a['mb'] - f['mb']:.1f} MB (<= +8 MB)")
print(f"CPU time of a run       {f['cpu']:7.1f} ms {a['cpu']:6.1f} ms  {a['cpu'] / f['cpu']:.2f}x")
if before:
    b = med["before"]
    print(f"before ({against}): first frame {b['ms']:.1f} ms ({b['ms'] / f['ms']:.2f}x), "
          f"peak RSS {b['mb']:.1f} MB (+{b['mb'] - f['mb']:.1f}), CPU {b['cpu']:.1f} ms ({b['cpu'] / f['cpu']:.2f}x)")
print("load average (1, 5, 15 min) before: {:.2f} {:.2f} {:.2f}, after: {:.2f} {:.2f} {:.2f}, cores: {}".format(
    *load_before, *load_after, os.cpu_count()))
