#!/usr/bin/env python3
"""Cold start of quorvant-launcher from the staged tree, headless: time from exec to the first
frame after the start screen has routed (no PIN, empty store), and peak resident memory of the
process. Prints each run and the medians.

    bench/startup/startup.py [build-dir] [runs]      (default: build, 15)

The app prints "qv-first-frame <ms since epoch> <screen>" at that frame and closes its window
when QV_EXIT_AFTER_FIRST_FRAME is set. Every run gets fresh, empty data folders (no storage file,
no database); only Qt's cache of compiled QML is kept from run to run, as on a device, where
the first start after installation fills it once. The first run, which fills it, is not counted."""
import os
import statistics
import subprocess
import sys
import tempfile
import shutil
import time

here = os.path.dirname(os.path.abspath(__file__))
build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "build"))
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 15
launcher = os.path.join(build, "stage", "bin", "ru.quorvant.qv")
if not os.access(launcher, os.X_OK):
    sys.exit(f"{launcher} not built (cmake --build {build})")


toolkit_cache = tempfile.TemporaryDirectory()


def run_once():
    with tempfile.TemporaryDirectory() as data:
        env = {k: v for k, v in os.environ.items() if not k.startswith(("LD_", "QT_", "XDG_"))}
        for var in ("XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"):
            path = os.path.join(data, var.lower())
            os.makedirs(path, mode=0o700)
            env[var] = path
        # The storage file lives in the cache folder too: it goes, the QML cache stays.
        env["XDG_CACHE_HOME"] = toolkit_cache.name
        shutil.rmtree(os.path.join(toolkit_cache.name, "ru.quorvant"), ignore_errors=True)
        env.update(QT_QPA_PLATFORM="offscreen", QT_QUICK_BACKEND="software",
                   QV_EXIT_AFTER_FIRST_FRAME="0", LANG="en_US.UTF-8")
        with tempfile.TemporaryFile(mode="w+") as err:
            start_ms = time.time_ns() / 1e6
            proc = subprocess.Popen([launcher], env=env, stdout=subprocess.DEVNULL, stderr=err)
            # wait4 gives this child's own peak resident size (kB on Linux).
            _, status, usage = os.wait4(proc.pid, 0)
            proc.returncode = os.waitstatus_to_exitcode(status)
            err.seek(0)
            stderr = err.read()
        if proc.returncode != 0:
            sys.exit(f"exit status {proc.returncode}:\n{stderr}")
        line = next((l for l in stderr.splitlines() if l.startswith("qv-first-frame ")), None)
        if not line:
            sys.exit("no first frame reported:\n" + stderr)
        _, stamp, screen = line.split()
        return float(stamp) - start_ms, usage.ru_maxrss, screen, (usage.ru_utime + usage.ru_stime) * 1000


# Other work on the machine stretches the wall time; the load average says how much there was.
load_before = os.getloadavg()
first = run_once()  # fills the page cache and Qt's QML cache
print(f"first start (nothing cached): first frame {first[0]:.1f} ms, peak RSS {first[1] / 1024:.1f} MB")
results = [run_once() for _ in range(runs)]
times = [r[0] for r in results]
peaks = [r[1] / 1024 for r in results]
cpu = [r[3] for r in results]
for i, (ms, kb, screen, cpu_ms) in enumerate(results, 1):
    print(f"run {i:2}: first frame {ms:6.1f} ms  CPU {cpu_ms:6.1f} ms  peak RSS {kb / 1024:5.1f} MB  page {screen}")
print(f"median first frame: {statistics.median(times):.1f} ms over {len(times)} runs (goal < 250 ms)")
# CPU time of the whole run (to exit) says what the start costs when other work shares the cores.
print(f"median CPU time of a whole run: {statistics.median(cpu):.1f} ms")
print(f"median peak RSS: {statistics.median(peaks):.1f} MB, largest {max(peaks):.1f} MB (goal < 60 MB)")
load_after = os.getloadavg()
print("load average (1, 5, 15 min) before: {:.2f} {:.2f} {:.2f}, after: {:.2f} {:.2f} {:.2f}, cores: {}".format(
    *load_before, *load_after, os.cpu_count()))
