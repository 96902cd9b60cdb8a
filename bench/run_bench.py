#!/usr/bin/env python3
"""The benchmark behind `make bench`: the same generated DNS files in a RAM-backed directory, timed
with hyperfine for tarnvel-cli (native 64-bit, native 32-bit SSE2, and the Windows build under Wine
when it has been built), the memchr line counter of bench/, wc -l, grep, sed -i and a plain Python
repair; then a table of medians, GB/s, the ratio to the counter and the peak private memory, then
throughput against file size for the plot. Nothing is asserted.

Last, what putting the repair on the disk costs: pass_bench's repair (which flushes the view before the
cut and the file after it) and its flushes alone, for files in RAM (BENCH_DIR) and in a folder on a
disk (BENCH_DISK_DIR).

usage: run_bench.py BUILD_DIR BUILD_I686_DIR WIN32_EXE OUT_DIR
       run_bench.py --flush BUILD_DIR OUT_DIR    (the flush table alone)
Environment: BENCH_SIZE_MIB (256), BENCH_RUNS (7), BENCH_SLOW_RUNS (3), BENCH_SWEEP_MAX_MIB (1024),
BENCH_DIR (/dev/shm/tarnvel-bench), BENCH_DISK_DIR (BUILD_DIR/disk), BENCH_FLUSH_MIB (64).
"""
import json
import os
import re
import shlex
import shutil
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
MIB = 1 << 20

# The good-line grammar as a regex, for grep and sed (lax set), in the C locale. In an ERE a backslash
# inside brackets is itself, so the ERE has a real tab there; sed's delimiter is ',' for the '/' in names.
PREFIX_ERE = "[0-9]+[ \t]+[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+[ \t]+"
NAME_ERE = "(\\*|[A-Za-z0-9.#@_~/-][A-Za-z0-9.#@_~/*-]*)"
GOOD_ERE = "^(" + PREFIX_ERE + NAME_ERE + "[ \t]*)?\r?$"
GOOD_PCRE = r"^(?:[0-9]+[ \t]+[0-9]+\.[0-9]+\.[0-9]+\.[0-9]+[ \t]+(?:\*|[A-Za-z0-9.#@_~/-][A-Za-z0-9.#@_~/*-]*)[ \t]*)?\r?$"
SED_SCRIPT = "\\," + GOOD_ERE + ",b\ns,^(" + PREFIX_ERE + ")[^\r]*(\r?)$,\\1*\\2,\nt\nd\n"


def run(command, **kwargs):
    return subprocess.run(command, check=True, **kwargs)


def hyperfine(name, command, runs, prepare=None, warmup=1):
    """Median seconds of command (a list), from hyperfine's JSON export. Output goes to /dev/null,
    except grep's: written to /dev/null, grep stops at the first match, so it gets a pipe."""
    out = os.path.join(WORK, "hyperfine.json")
    if os.path.exists(out):
        os.remove(out)  # hyperfine writes over an older export without cutting it
    output = "pipe" if "grep" in command else "null"
    args = ["hyperfine", "-N", "-i", "--style", "none", "--output", output, "-w", str(warmup), "-r", str(runs),
            "--export-json", out]
    if prepare:
        args += ["--prepare", prepare]
    args.append(shlex.join(command))
    run(args, stdout=subprocess.DEVNULL)
    with open(out) as f:
        return statistics.median(json.load(f)["results"][0]["times"])


def peak_private_mib(command, mapped, prepare=None):
    if prepare:
        run(["sh", "-c", prepare])
    out = run([sys.executable, os.path.join(HERE, "peak_private.py"), "--exclude", mapped, "--", *command],
              capture_output=True, text=True).stdout
    return int(out) / 1024


def wine_pass_seconds(exe, work, original, runs):
    """Median of the repair's own 'Finished. ... Nms' under Wine, whose start-up would swamp the pass."""
    times = []
    win_path = "Z:" + work.replace("/", "\\")
    for _ in range(runs + 1):
        shutil.copyfile(original, work)
        log = subprocess.run(["wine", exe, win_path], capture_output=True, text=True, errors="replace").stdout
        found = re.search(r"Finished\. \d+ lines, \d+k, (\d+)ms", log)
        if not found:
            return None
        times.append(int(found.group(1)) / 1000)
    return statistics.median(times[1:])


def generate(name, size, *options):
    path = os.path.join(WORK, name)
    if not os.path.exists(path):
        run([os.path.join(BUILD, "bin", "dns_gen"), path, str(size), "--seed", "1", *options])
    return path


def write_sweep(path, sweep):
    """One block per build and mix, for gnuplot's index: MiB, repair GB/s, counter GB/s."""
    with open(path, "w") as f:
        for arch in ("64-bit", "32-bit"):
            for name in ("clean", "bad5"):
                f.write(f"# {arch} {name}\n")
                for m, n, a, r, c in sweep:
                    if a == arch and n == name:
                        f.write(f"{m} {r:.4f} {c:.4f}\n")
                f.write("\n\n")


def table(rows):
    lines = ["| file | tool | median s | GB/s | x counter | peak private MiB |", "|---|---|---:|---:|---:|---:|"]
    for file, tool, seconds, ratio, size, memory in rows:
        gbs = size / seconds / 1e9
        mem = "" if memory is None else f"{memory:.1f}"
        lines.append(f"| {file} | {tool} | {seconds:.3f} | {gbs:.2f} | {ratio:.2f} | {mem} |")
    return "\n".join(lines)


def flush_table(runs):
    """pass_bench over a clean and a 5 % bad file, in RAM and on a disk: the repair with its flushes,
    and the flushes alone over a view whose every page was written (what a repair that moves every
    line pays; a clean file's repair writes nothing and flushes next to nothing)."""
    global WORK
    tool = os.path.join(BUILD, "bin", "pass_bench")
    mib = int(os.environ.get("BENCH_FLUSH_MIB", "64"))
    places = [("RAM (" + WORK + ")", WORK),
              ("disk (" + os.environ.get("BENCH_DISK_DIR", os.path.join(BUILD, "disk")) + ")",
               os.environ.get("BENCH_DISK_DIR", os.path.join(BUILD, "disk")))]
    lines = ["| where | file | repair s, its flushes included | flushes of a wholly written view s |",
             "|---|---|---:|---:|"]
    ram = WORK
    for place, folder in places:
        os.makedirs(folder, exist_ok=True)
        WORK = folder
        for name, options in ((f"{mib} MiB CR LF, 0 % bad", ["--crlf"]),
                              (f"{mib} MiB CR LF, 5 % bad", ["--crlf", "--bad", "0.05"])):
            path = generate(f"flush-{options[-1]}-{mib}.dns", mib * MIB, *options)
            fields = run([tool, path, str(runs)], capture_output=True, text=True).stdout.split()
            repair, flush = float(fields[1]), float(fields[3])
            lines.append(f"| {place} | {name} | {repair:.4f} | {flush:.4f} |")
            print(f"  flush, {place}, {name}: {repair:.4f} s, flushes {flush:.4f} s", file=sys.stderr)
            os.remove(path)
    WORK = ram
    return "\n".join(lines)


def main():
    global BUILD, WORK
    WORK = os.environ.get("BENCH_DIR", "/dev/shm/tarnvel-bench")
    if sys.argv[1] == "--flush":
        BUILD, out_dir = sys.argv[2:4]
        os.makedirs(WORK, exist_ok=True)
        os.makedirs(out_dir, exist_ok=True)
        text = flush_table(int(os.environ.get("BENCH_RUNS", "7")))
        with open(os.path.join(out_dir, "flush.md"), "w") as f:
            f.write(text + "\n")
        print(text)
        return
    BUILD, build32, exe, out_dir = sys.argv[1:5]
    size = int(os.environ.get("BENCH_SIZE_MIB", "256")) * MIB
    runs = int(os.environ.get("BENCH_RUNS", "7"))
    slow_runs = int(os.environ.get("BENCH_SLOW_RUNS", "3"))
    sweep_max = int(os.environ.get("BENCH_SWEEP_MAX_MIB", "1024"))
    # One core for everything, the last one: the goals are for one core, and a fixed one steadies the runs.
    os.sched_setaffinity(0, {max(os.sched_getaffinity(0))})
    os.makedirs(WORK, exist_ok=True)
    os.makedirs(out_dir, exist_ok=True)
    cli = os.path.join(BUILD, "bin", "tarnvel-cli")
    cli32 = os.path.join(build32, "bin", "tarnvel-cli")
    counter = os.path.join(BUILD, "bin", "line_count")
    has_wine = os.path.exists(exe) and shutil.which("wine") is not None
    mib = size // MIB

    files = [(f"{mib} MiB CR LF, 0 % bad", generate(f"clean-{mib}.dns", size, "--crlf")),
             (f"{mib} MiB CR LF, 5 % bad", generate(f"bad5-{mib}.dns", size, "--crlf", "--bad", "0.05")),
             (f"{mib} MiB LF, 5 % bad", generate(f"bad5lf-{mib}.dns", size, "--lf", "--bad", "0.05")),
             (f"{mib} MiB growth-heavy", generate(f"growth-{mib}.dns", size, "--mixed", "--growth", "0.3"))]
    work = os.path.join(WORK, "work.dns")
    rows = []
    for label, original in files:
        real_size = os.path.getsize(original)
        restore = f"cp {shlex.quote(original)} {shlex.quote(work)}"
        base = hyperfine("counter", [counter, original], runs)
        tools = [("memchr line counter", [counter, original], None, runs),
                 ("wc -l", ["wc", "-l", original], None, runs),
                 ("tarnvel-cli, 64-bit", [cli, work], restore, runs),
                 ("tarnvel-cli, 32-bit SSE2", [cli32, work], restore, runs)]
        if "growth" not in original:
            tools += [("LC_ALL=C grep -c -E", ["env", "LC_ALL=C", "grep", "-c", "-E", GOOD_ERE, original], None, runs),
                      ("LC_ALL=C grep -c -P", ["env", "LC_ALL=C", "grep", "-c", "-P", GOOD_PCRE, original], None, runs),
                      ("LC_ALL=C sed -E -i", ["env", "LC_ALL=C", "sed", "-E", "-i", SED_SCRIPT, work], restore, slow_runs),
                      ("Python repair", [sys.executable, os.path.join(HERE, "repair.py"), work], restore, slow_runs)]
        for tool, command, prepare, count in tools:
            if not os.path.exists(command[0]) and shutil.which(command[0]) is None:
                continue
            seconds = base if tool == "memchr line counter" else hyperfine(tool, command, count, prepare)
            mapped = work if prepare else original
            memory = peak_private_mib(command, mapped, prepare)
            rows.append((label, tool, seconds, base / seconds, real_size, memory))
            print(f"  {label}: {tool}: {seconds:.3f} s", file=sys.stderr)
        if has_wine:
            seconds = wine_pass_seconds(exe, work, original, runs)
            if seconds:
                rows.append((label, "tarnvel-cli.exe under Wine (its own pass time)", seconds, base / seconds,
                             real_size, None))

    # Throughput against size, inside one process so that the start of a program does not count; and
    # the peak private memory of tarnvel-cli on growth-heavy files, where output runs ahead of the input.
    sweep, growth_memory = [], []
    mib_size = 1
    while mib_size <= sweep_max:
        for name, options in (("clean", ["--crlf"]), ("bad5", ["--crlf", "--bad", "0.05"])):
            path = generate(f"sweep-{name}-{mib_size}.dns", mib_size * MIB, *options)
            repeats = max(3, min(25, 2048 // mib_size))
            for arch, build in (("64-bit", BUILD), ("32-bit", build32)):
                tool = os.path.join(build, "bin", "pass_bench")
                if not os.path.exists(tool):
                    continue
                fields = run([tool, path, str(repeats)], capture_output=True, text=True).stdout.split()
                real, repair, count = int(fields[0]), float(fields[1]), float(fields[2])
                sweep.append((mib_size, name, arch, real / repair / 1e9, real / count / 1e9))
            os.remove(path)
        path = generate(f"sweep-growth-{mib_size}.dns", mib_size * MIB, "--mixed", "--growth", "0.3")
        shutil.copyfile(path, work)
        memory = peak_private_mib([cli, work], work)
        growth_memory.append((mib_size, os.path.getsize(work) - os.path.getsize(path), memory))
        os.remove(path)
        mib_size *= 4

    text = table(rows)
    sweep_lines = ["| MiB | bad | build | repair GB/s | counter GB/s | x counter |", "|---:|---|---|---:|---:|---:|"]
    sweep_lines += [f"| {m} | {'5 %' if n == 'bad5' else '0 %'} | {a} | {r:.2f} | {c:.2f} | {r / c:.2f} |"
                    for m, n, a, r, c in sweep]
    memory_lines = ["| MiB | output grown by MiB | peak private MiB |", "|---:|---:|---:|"]
    memory_lines += [f"| {m} | {g / MIB:.2f} | {p:.1f} |" for m, g, p in growth_memory]
    flush_lines = flush_table(runs)
    with open(os.path.join(out_dir, "results.md"), "w") as f:
        f.write(text + "\n\n" + "\n".join(sweep_lines) + "\n\n" + "\n".join(memory_lines) + "\n\n" +
                flush_lines + "\n")
    write_sweep(os.path.join(out_dir, "sweep.dat"), sweep)
    print(text)
    print()
    print("\n".join(sweep_lines))
    print()
    print("\n".join(memory_lines))
    print()
    print(flush_lines)
    if shutil.which("gnuplot"):
        run(["gnuplot", "-e", f"data='{os.path.join(out_dir, 'sweep.dat')}'; out='{os.path.join(out_dir, 'throughput.png')}'",
             os.path.join(HERE, "throughput.gp")])
        print(f"\nplot: {os.path.join(out_dir, 'throughput.png')}")


if __name__ == "__main__":
    main()
