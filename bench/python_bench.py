#!/usr/bin/env python3
"""Benchmarks of the Python module qvr62471 against its goals (not timed tests):

  read_log of a 370,000-row data log      under 0.5 s (0.58-0.90 s before the reader took each
                                          row in one walk; 0.40 s after, on a busy machine)
  image of a configuration, in a loop     under 1 ms per call
  a monitor generator's CPU               under 1 % of a core more than the command line's run

Run after a build: PYTHONPATH=build/python python3 bench/python_bench.py [BUILD_DIR]
The monitoring comparison runs both against the simulated kit in real time (SAMPLES windows
each, about 0.25 s per window)."""
import os
import pathlib
import resource
import subprocess
import sys
import tempfile
import time
import timeit

build = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "build").resolve()
sys.path.insert(0, str(build / "python"))
import qvr62471 as q  # noqa: E402

ROWS = 370_000
SAMPLES = int(os.environ.get("SAMPLES", "40"))
HEADER = ("TIME,APM_SRCLP_RAW,APM_SRCLP_W,APM_SRCLP_J,APM_SRCHP_RAW,APM_SRCHP_W,APM_SRCHP_J,"
          "APM_TOTAL_SRCLP_SRCHP_W,TOTAL_ENERGY_ACC_J,APM_LOAD_RAW,APM_LOAD_W,APM_LOAD_J,"
          "SRC_TARGET,STO,TEMPERATURE")


def report(name, value, unit, goal):
    verdict = "ok" if value < goal else "OVER GOAL"
    print(f"{name:<48} {value:10.4f} {unit:<4} (goal < {goal} {unit}) {verdict}")


def day_log(path):
    with open(path, "w") as f:
        f.write("\ufeff" + HEADER + "\n")
        for i in range(1, ROWS + 1):
            t = i * 0.233
            f.write(f"{t:.3f},322581,4.0000e-03,{t * 4e-3:.4e},935,1.0000e-02,{t * 1e-2:.4e},"
                    f"1.4000e-02,{t * 1.4e-2:.4e},456621,1.0000e-03,{t * 1e-3:.4e},0.645,"
                    f"{3.5 + (i % 100) / 1000:.3f},25.00\n")


def cpu_share_of(run):
    start_wall = time.monotonic()
    start = resource.getrusage(resource.RUSAGE_SELF)
    start_children = resource.getrusage(resource.RUSAGE_CHILDREN)
    run()
    end = resource.getrusage(resource.RUSAGE_SELF)
    end_children = resource.getrusage(resource.RUSAGE_CHILDREN)
    wall = time.monotonic() - start_wall
    cpu = sum(getattr(end, f) - getattr(start, f) for f in ("ru_utime", "ru_stime"))
    cpu += sum(getattr(end_children, f) - getattr(start_children, f) for f in ("ru_utime", "ru_stime"))
    return 100.0 * cpu / wall


def main():
    with tempfile.TemporaryDirectory() as tmp:
        log = pathlib.Path(tmp) / "day_data.csv"
        day_log(log)
        best = min(timeit.repeat(lambda: q.read_log(log), number=1, repeat=3))
        report(f"read_log, {ROWS} rows", best, "s", 0.5)

    config = q.defaults()
    n = 2000
    report("image(dict), per call", 1000 * min(timeit.repeat(lambda: q.image(config), number=n, repeat=3)) / n,
           "ms", 1.0)
    data = pathlib.Path(__file__).resolve().parents[1] / "tests" / "data" / "cv_defaults.yaml"
    report("image(path), per call", 1000 * min(timeit.repeat(lambda: q.image(data), number=n, repeat=3)) / n,
           "ms", 1.0)

    cli = build / "qvr62471-cli"

    def command_line():
        subprocess.run([cli, "monitor", "--simulate", "--samples", str(SAMPLES), "--json"],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def generator():
        with q.Kit(simulate=True) as kit:
            for _ in kit.monitor(samples=SAMPLES):
                pass

    cli_share = cpu_share_of(command_line)
    python_share = cpu_share_of(generator)
    print(f"monitor, {SAMPLES} samples: command line {cli_share:.2f} % of a core, "
          f"generator {python_share:.2f} %")
    report("monitor generator, CPU over the command line's", python_share - cli_share, "%", 1.0)


if __name__ == "__main__":
    main()
