#!/usr/bin/env python3
"""The benchmark behind `make bench`, and the writer of docs/performance.md: every figure on that page
comes from one run of this script on one machine.

The same generated DNS files in a RAM-backed directory, timed with hyperfine on one core, in turns: the memchr
line counter (the yardstick), the two limits of the machine (every byte read once; the whole mapping
moved down by 64 bytes), tarnvel-cli as shipped and as it was before (64-bit and 32-bit), the
Windows build under Wine when it has been built (as a whole process, beside Wine's own start-up, and
its pass's own time), wc -l, grep, sed -i and a plain Python repair; each build against itself at the
commit before, from the same turns. Then 10,000 files of 4 KiB in one invocation against the counter
over the same files. Then, inside one process, the pass against file size (1 MiB up) and against the share of bad lines, the peak
private memory, and the line check alone. Last, what putting the repair on the disk costs: pass_bench's
repair (which flushes the view before the cut and the file after it) and its flushes alone, for files in
RAM (BENCH_DIR) and in a folder on a disk (BENCH_DISK_DIR). Nothing is asserted.

usage: run_bench.py BUILD_DIR BUILD_I686_DIR WIN32_EXE OUT_DIR [BEFORE_DIR BEFORE_LABEL] [DOC]
       run_bench.py --flush BUILD_DIR OUT_DIR    (the flush table alone)
BEFORE_DIR holds build/bench{,-i686}/bin/tarnvel-cli of an earlier commit (bench/build_before.sh);
DOC is the page to write (with its plots beside it).
Environment: BENCH_SIZE_MIB (256), BENCH_RUNS (7), BENCH_SLOW_RUNS (3), BENCH_SWEEP_MAX_MIB (1024),
BENCH_DIR (/dev/shm/tarnvel-bench), BENCH_CPU (the last one this process may use), BENCH_DISK_DIR
(BUILD_DIR/disk), BENCH_FLUSH_MIB (64).
"""
import datetime
import json
import os
import platform
import re
import shlex
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
MIB = 1 << 20

# The good-line grammar as a regex, for grep and sed (lax set), in the C locale. In an ERE a backslash
# inside brackets is itself, so the ERE has a real tab there; sed's delimiter is ',' for the '/' in names.
PREFIX_ERE = "[0-9]+[ \t]+[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+[ \t]+"
NAME_ERE = "(\\*|[A-Za-z0-9.#@_~/-][A-Za-z0-9.#@_~/*-]*)"
GOOD_ERE = "^(" + PREFIX_ERE + NAME_ERE + "[ \t]*)?\r?$"
GOOD_PCRE = r"^(?:[0-9]+[ \t]+[0-9]+\.[0-9]+\.[0-9]+\.[0-9]+[ \t]+(?:\*|[A-Za-z0-9.#@_~/-][A-Za-z0-9.#@_~/*-]*)[ \t]*)?\r?$"
SED_SCRIPT = "\\," + GOOD_ERE + ",b\ns,^(" + PREFIX_ERE + ")[^\r]*(\r?)$,\\1*\\2,\nt\nd\n"

COUNTER = "memchr line counter"
READ_LIMIT = "read limit: every byte once"
MOVE_LIMIT = "memmove limit: the mapping down 64 bytes"


def run(command, **kwargs):
    return subprocess.run(command, check=True, **kwargs)


def hyperfine(command, runs, prepare=None, warmup=1):
    """Median seconds of command (a list), from hyperfine's JSON export. Output goes to /dev/null,
    except grep's: written to /dev/null, grep stops at the first match, so it gets a pipe."""
    out = os.path.join(WORK, "hyperfine.json")
    if os.path.exists(out):
        os.remove(out)  # hyperfine writes over an older export without cutting it
    output = "pipe" if "grep" in command else "null"
    # A failing repair would look fast: only grep (no match is status 1) may fail.
    failures = ["-i"] if "grep" in command else []
    args = ["hyperfine", "-N", *failures, "--style", "none", "--output", output, "-w", str(warmup), "-r", str(runs),
            "--export-json", out]
    if prepare:
        args += ["--prepare", prepare]
    args.append(shlex.join(command))
    run(args, stdout=subprocess.DEVNULL)
    with open(out) as f:
        return statistics.median(json.load(f)["results"][0]["times"])


def interleaved(commands, runs, prepare):
    """Seconds of each command in every counted turn, measured in turns (A B C ... A B C ...) after one
    turn not counted: a machine whose speed drifts while a file's row is measured weighs on every tool of
    it alike. Their medians are the rows; a turn's own ratios pair two tools."""
    times = [[] for _ in commands]
    for turn in range(runs + 1):
        for command, kept in zip(commands, times):
            seconds = hyperfine(command, 1, prepare, warmup=0)
            if turn:
                kept.append(seconds)
    return times


def paired_median(a, b):
    """The median of the turns' own ratios a / b."""
    return statistics.median(x / y for x, y in zip(a, b))


def timed(command, cwd=None):
    """Seconds of one run of command (a list), its output thrown away; it must succeed."""
    began = time.perf_counter()
    run(command, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - began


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
    env = dict(os.environ, WINEDEBUG="-all")
    for _ in range(runs + 1):
        shutil.copyfile(original, work)
        log = subprocess.run(["wine", exe, win_path], capture_output=True, text=True, errors="replace", env=env).stdout
        found = re.search(r"Finished\. \d+ lines, \d+k, (\d+)ms", log)
        if not found:
            return None
        times.append(int(found.group(1)) / 1000)
    return statistics.median(times[1:])


def wine_whole_seconds(exe, work, original, runs):
    """tarnvel-cli.exe under Wine as whole processes, in turns with `tarnvel-cli.exe --version` (Wine's
    start-up and the program's own, with no file): the medians of each, after one turn not counted."""
    win_path = "Z:" + work.replace("/", "\\")
    env = dict(os.environ, WINEDEBUG="-all")
    whole, start = [], []
    for turn in range(runs + 1):
        shutil.copyfile(original, work)
        began = time.perf_counter()
        run(["wine", exe, win_path], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        middle = time.perf_counter()
        run(["wine", exe, "--version"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if turn:
            whole.append(middle - began)
            start.append(time.perf_counter() - middle)
    return statistics.median(whole), statistics.median(start)


def small_files(kind, count, options):
    """count files of about 4 KiB each, cut at line ends from one generated file, in a folder of their
    own; their names, relative to it (so that one command line holds them all)."""
    folder = os.path.join(WORK, f"many-{kind}")
    if not os.path.isdir(folder) or len(os.listdir(folder)) != count:
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        with open(generate(f"many-{kind}.dns", count * 4096 + 4096, *options), "rb") as f:
            data = f.read()
        at = 0
        for i in range(count):
            end = data.index(b"\n", at + 4000) + 1
            with open(os.path.join(folder, f"{i:05}.dns"), "wb") as out:
                out.write(data[at:end])
            at = end
    return folder, sorted(os.listdir(folder))


def many_files_rows(cli, counter, runs, count=10000):
    """The repair of count files of 4 KiB in one invocation against the counter over the same files, in
    turns, each on fresh copies: (file, tool, median seconds, counter's median, paired x counter)."""
    rows = []
    for kind, options in (("clean", ["--crlf"]), ("bad5", ["--crlf", "--bad", "0.05"])):
        original, names = small_files(kind, count, options)
        work = original + "-work"
        repair, counts = [], []
        for turn in range(runs + 1):
            for command, kept in (([cli, *names], repair), ([counter, *names], counts)):
                shutil.rmtree(work, ignore_errors=True)
                shutil.copytree(original, work)
                seconds = timed(command, cwd=work)
                if turn:
                    kept.append(seconds)
        shutil.rmtree(work, ignore_errors=True)
        label = f"{count:,} files of 4 KiB, {'0 %' if kind == 'clean' else '5 %'} bad"
        rows.append((label, "tarnvel-cli, 64-bit", statistics.median(repair), statistics.median(counts),
                     paired_median(counts, repair)))
        print(f"  {label}: {statistics.median(repair):.3f} s, counter {statistics.median(counts):.3f} s", file=sys.stderr)
    return rows


def generate(name, size, *options):
    path = os.path.join(WORK, name)
    if not os.path.exists(path):
        run([os.path.join(BUILD, "bin", "dns_gen"), path, str(size), "--seed", "1", *options], stdout=subprocess.DEVNULL)
    return path


def pass_bench(build, path, repeats):
    """Inside one process (bench/pass_bench.cpp), each on a fresh copy with the processor's caches
    flooded: the size, the median seconds of RepairFile and of the memchr count, and the median of the
    runs' own ratios (count seconds / repair seconds), which the page gives as x counter, and the median
    page faults of each."""
    tool = os.path.join(build, "bin", "pass_bench")
    if not os.path.exists(tool):
        return None
    fields = run([tool, path, str(repeats)], capture_output=True, text=True).stdout.split()
    return int(fields[0]), float(fields[1]), float(fields[2]), float(fields[4]), int(fields[5]), int(fields[6])


def sweep_runs(mib):
    """Runs of pass_bench for a file of mib MiB: more for the small files, whose runs are short and whose
    times the machine's noise moves most; five for 1 GiB."""
    return max(5, min(21, 2048 // mib))


def shell(command):
    try:
        return subprocess.run(command, shell=True, capture_output=True, text=True).stdout.strip()
    except OSError:
        return ""


def machine():
    cpu = shell("grep -m1 'model name' /proc/cpuinfo | cut -d: -f2").strip()
    family = shell("grep -m1 'cpu family' /proc/cpuinfo | cut -d: -f2").strip()
    model = shell("grep -m1 '^model\\s*:' /proc/cpuinfo | cut -d: -f2").strip()
    mem = int(shell("grep MemTotal /proc/meminfo | awk '{print $2}'") or 0) / (1 << 20)
    distro = shell(". /etc/os-release && echo $PRETTY_NAME")
    tools = [shell("g++ --version | head -1"), shell("hyperfine --version"), shell("wine --version")]
    return (f"{cpu} (family {family}, model {model}), {os.cpu_count()} cores, {mem:.0f} GiB of memory; "
            f"Linux {platform.release()}, {distro}; " + ", ".join(t for t in tools if t))


def scan_builds():
    """The builds of the fast scan that this processor makes the programs choose (fast_scan_x64.cpp and
    fast_scan_x86.cpp choose by the same flags): the 64-bit one and the 32-bit one."""
    flags = set(shell("grep -m1 '^flags' /proc/cpuinfo | cut -d: -f2").split())
    if {"avx2", "bmi1", "bmi2"} <= flags:
        wide = "AVX-512" if {"avx512f", "avx512bw", "avx512vl"} <= flags else "AVX2"
    else:
        wide = "SSE2"
    narrow = "SSSE3" if {"ssse3", "popcnt"} <= flags else "SSE2"
    return wide, "AVX2" if wide != "SSE2" and narrow == "SSSE3" else narrow


def fmt_ratio(value):
    return "" if value is None else f"{value:.2f}"


def flush_table(runs):
    """pass_bench over a clean and a 5 % bad file, in RAM and on a disk: the repair with its flushes,
    and the flushes alone over a view whose every page was written (what a repair that moves every
    line pays; a clean file's repair writes nothing and flushes next to nothing)."""
    global WORK
    tool = os.path.join(BUILD, "bin", "pass_bench")
    mib = int(os.environ.get("BENCH_FLUSH_MIB", "64"))
    # The page names the kind of place, not this machine's paths.
    places = [("RAM (tmpfs)", WORK),
              ("disk (a folder of the build tree)", os.environ.get("BENCH_DISK_DIR", os.path.join(BUILD, "disk")))]
    lines = ["| where | file | repair s, its flushes included | flushes of a wholly written view s |",
             "|---|---|---:|---:|"]
    ram = WORK
    for place, folder in places:
        os.makedirs(folder, exist_ok=True)
        WORK = folder
        for name, options in ((f"{mib} MiB CR LF, 0 % bad", ["--crlf"]),
                              (f"{mib} MiB CR LF, 5 % bad", ["--crlf", "--bad", "0.05"])):
            path = generate(f"flush-{options[-1]}-{mib}.dns", mib * MIB, *options)
            fields = run([tool, path, str(runs), "flush"], capture_output=True, text=True).stdout.split()
            repair, flush = float(fields[1]), float(fields[3])
            lines.append(f"| {place} | {name} | {repair:.4f} | {flush:.4f} |")
            print(f"  flush, {place}, {name}: {repair:.4f} s, flushes {flush:.4f} s", file=sys.stderr)
            os.remove(path)
    WORK = ram
    return "\n".join(lines)


def main():
    global BUILD, WORK
    if sys.argv[1] == "--flush":
        BUILD, out_dir = sys.argv[2:4]
        WORK = os.environ.get("BENCH_DIR", "/dev/shm/tarnvel-bench")
        os.makedirs(WORK, exist_ok=True)
        os.makedirs(out_dir, exist_ok=True)
        text = flush_table(int(os.environ.get("BENCH_RUNS", "7")))
        with open(os.path.join(out_dir, "flush.md"), "w") as f:
            f.write(text + "\n")
        print(text)
        return
    BUILD, build32, exe, out_dir = sys.argv[1:5]
    before_dir = sys.argv[5] if len(sys.argv) > 6 else None
    before_label = sys.argv[6] if len(sys.argv) > 6 else None
    doc = sys.argv[7] if len(sys.argv) > 7 else None
    WORK = os.environ.get("BENCH_DIR", "/dev/shm/tarnvel-bench")
    size = int(os.environ.get("BENCH_SIZE_MIB", "256")) * MIB
    runs = int(os.environ.get("BENCH_RUNS", "7"))
    slow_runs = int(os.environ.get("BENCH_SLOW_RUNS", "3"))
    sweep_max = int(os.environ.get("BENCH_SWEEP_MAX_MIB", "1024"))
    # One core for everything: the goals are for one core, and a fixed one steadies the runs.
    cpu = int(os.environ.get("BENCH_CPU", max(os.sched_getaffinity(0))))
    os.sched_setaffinity(0, {cpu})
    os.makedirs(WORK, exist_ok=True)
    os.makedirs(out_dir, exist_ok=True)
    # The tools are given the folder's own path: past a symbolic link the repair walks the path a name at
    # a time, some microseconds a name, a cost of each file that only the smallest ones would show.
    WORK = os.path.realpath(WORK)
    started = datetime.datetime.now(datetime.timezone.utc)
    load_start = os.getloadavg()[0]
    cli = os.path.join(BUILD, "bin", "tarnvel-cli")
    cli32 = os.path.join(build32, "bin", "tarnvel-cli")
    counter = os.path.join(BUILD, "bin", "line_count")
    limits = os.path.join(BUILD, "bin", "limits")
    has_wine = os.path.exists(exe) and shutil.which("wine") is not None
    mib = size // MIB

    files = [(f"{mib} MiB CR LF, 0 % bad", generate(f"clean-{mib}.dns", size, "--crlf"), "clean"),
             (f"{mib} MiB CR LF, 5 % bad", generate(f"bad5-{mib}.dns", size, "--crlf", "--bad", "0.05"), "bad5"),
             (f"{mib} MiB LF, 5 % bad", generate(f"bad5lf-{mib}.dns", size, "--lf", "--bad", "0.05"), "bad5lf"),
             (f"{mib} MiB growth-heavy", generate(f"growth-{mib}.dns", size, "--mixed", "--growth", "0.3"), "growth")]
    work = os.path.join(WORK, "work.dns")
    # The build before is given the file through a link: it refused every path under /dev for writing,
    # where the later builds refuse only /dev itself and /proc.
    link = os.path.join(out_dir, "ram")
    if not os.path.islink(link):
        os.symlink(WORK, link)
    before_work = os.path.join(link, "work.dns")
    rows = []  # (file, tool, seconds, counter, read, move, size, memory)
    against_before = []  # (file, build, time / time before)
    wine_start = []  # the median of `tarnvel-cli.exe --version` under Wine, file by file
    for label, original, kind in files:
        real_size = os.path.getsize(original)
        restore = f"cp {shlex.quote(original)} {shlex.quote(work)}"
        # Every tool reads a copy just made, as the repairs do: a file's pages read again and again
        # (the original's) were seen to cost the counter twice as much as a fresh copy's.
        tools = [[COUNTER, [counter, work], restore, runs, None],
                 [READ_LIMIT, [limits, "read", work], restore, runs, None],
                 [MOVE_LIMIT, [limits, "move", work], restore, runs, None],
                 ["wc -l", ["wc", "-l", work], restore, runs, None]]
        if before_dir:
            tools.append([f"tarnvel-cli, 64-bit, before ({before_label})",
                          [os.path.join(before_dir, "build", "bench", "bin", "tarnvel-cli"), before_work], restore, runs, None])
        tools.append(["tarnvel-cli, 64-bit", [cli, work], restore, runs, None])
        if before_dir:
            tools.append([f"tarnvel-cli, 32-bit, before ({before_label})",
                          [os.path.join(before_dir, "build", "bench-i686", "bin", "tarnvel-cli"), before_work], restore, runs, None])
        tools.append(["tarnvel-cli, 32-bit", [cli32, work], restore, runs, None])
        if kind in ("clean", "bad5"):
            tools += [["LC_ALL=C grep -c -E", ["env", "LC_ALL=C", "grep", "-c", "-E", GOOD_ERE, work], restore, runs, None],
                      ["LC_ALL=C grep -c -P", ["env", "LC_ALL=C", "grep", "-c", "-P", GOOD_PCRE, work], restore, runs, None]]
        if kind == "bad5":
            tools += [["LC_ALL=C sed -E -i", ["env", "LC_ALL=C", "sed", "-E", "-i", SED_SCRIPT, work], restore, slow_runs, None],
                      ["Python repair", [sys.executable, os.path.join(HERE, "repair.py"), work], restore, slow_runs, None]]
        tools = [t for t in tools if os.path.exists(t[1][0]) or shutil.which(t[1][0]) is not None]
        # The tools of the full count, the limits and both builds of tarnvel-cli among them, in turns.
        turns = [t for t in tools if t[3] == runs]
        turn_times = dict(zip([t[0] for t in turns], interleaved([t[1] for t in turns], runs, restore)))
        for t in turns:
            t[4] = statistics.median(turn_times[t[0]])
        # Each build against itself at the commit before: the median of the turns' own ratios of time.
        for arch in ("64-bit", "32-bit"):
            now, then = turn_times.get(f"tarnvel-cli, {arch}"), turn_times.get(f"tarnvel-cli, {arch}, before ({before_label})")
            if now and then:
                against_before.append((label, arch, paired_median(now, then)))
        base, read, move = tools[0][4], tools[1][4], tools[2][4]
        for tool, command, prepare, count, known in tools:
            seconds = known if known is not None else hyperfine(command, count, prepare, warmup=0)
            mapped = work if prepare else original
            memory = peak_private_mib(command, mapped, prepare)
            rows.append((label, tool, seconds, base, read, move, real_size, memory))
            print(f"  {label}: {tool}: {seconds:.3f} s", file=sys.stderr)
        if has_wine:
            whole, start = wine_whole_seconds(exe, work, original, min(runs, 5))
            wine_start.append(start)
            rows.append((label, "tarnvel-cli.exe under Wine, whole process less Wine's start-up", whole - start, base,
                         read, move, real_size, None))
            seconds = wine_pass_seconds(exe, work, original, min(runs, 5))
            if seconds:
                rows.append((label, "tarnvel-cli.exe under Wine (its own pass time)", seconds, base, read, move,
                             real_size, None))

    # Inside one process, so that the start of a program does not weigh on small files: the pass against
    # file size, and against the share of bad lines; and the peak private memory against file size.
    sweep, growth_memory = [], []
    mib_size = 1
    while mib_size <= sweep_max:
        for name, options in (("clean", ["--crlf"]), ("bad5", ["--crlf", "--bad", "0.05"])):
            path = generate(f"sweep-{name}-{mib_size}.dns", mib_size * MIB, *options)
            for arch, build in (("64-bit", BUILD), ("32-bit", build32)):
                result = pass_bench(build, path, sweep_runs(mib_size))
                if result:
                    real, repair, count, ratio, repair_faults, count_faults = result
                    sweep.append((mib_size, name, arch, real / repair / 1e9, real / count / 1e9, ratio,
                                  repair_faults, count_faults))
            if name == "bad5":
                shutil.copyfile(path, work)
                memory = peak_private_mib([cli, work], work)
                growth_memory.append((mib_size, "5 % bad", 0, memory))
            os.remove(path)
        path = generate(f"sweep-growth-{mib_size}.dns", mib_size * MIB, "--mixed", "--growth", "0.3")
        shutil.copyfile(path, work)
        memory = peak_private_mib([cli, work], work)
        growth_memory.append((mib_size, "growth-heavy", os.path.getsize(work) - os.path.getsize(path), memory))
        os.remove(path)
        mib_size *= 4

    many = many_files_rows(os.path.abspath(cli), os.path.abspath(counter), runs)

    flushes = flush_table(runs)

    shares = []
    for percent in (0, 1, 2, 5, 10, 20, 50):
        options = ["--crlf"] + (["--bad", str(percent / 100)] if percent else [])
        path = generate(f"share-{percent}.dns", 64 * MIB, *options)
        for arch, build in (("64-bit", BUILD), ("32-bit", build32)):
            result = pass_bench(build, path, 7)
            if result:
                real, repair, count, ratio, _, _ = result
                shares.append((percent, arch, real / repair / 1e9, real / count / 1e9, ratio))
        os.remove(path)

    check_rows = []
    check_bench = os.path.join(BUILD, "bin", "line_check_bench")
    if os.path.exists(check_bench):
        out = run([check_bench, "--benchmark_min_time=0.3", "--benchmark_format=json"], capture_output=True,
                  text=True).stdout
        for b in json.loads(out)["benchmarks"]:
            check_rows.append((b["name"], b["bytes_per_second"] / 1e9))

    load_end = os.getloadavg()[0]
    finished = datetime.datetime.now(datetime.timezone.utc)
    results = dict(rows=rows, against_before=against_before, wine_start=wine_start, many=many, flushes=flushes, sweep=sweep, shares=shares, growth_memory=growth_memory, check_rows=check_rows,
                   started=started.isoformat(), finished=finished.isoformat(), load=(load_start, load_end),
                   machine=machine(), scan_builds=scan_builds(), cpu=cpu, size_mib=mib, runs=runs, slow_runs=slow_runs,
                   before=before_label, has_wine=has_wine)
    with open(os.path.join(out_dir, "results.json"), "w") as f:
        json.dump(results, f, indent=1)
    write_plots(out_dir, sweep, shares)
    page = render(results)
    with open(os.path.join(out_dir, "performance.md"), "w") as f:
        f.write(page)
    print(page)
    if doc:
        with open(doc, "w") as f:
            f.write(page)
        for png in ("performance-size.png", "performance-bad-share.png"):
            if os.path.exists(os.path.join(out_dir, png)):
                shutil.copyfile(os.path.join(out_dir, png), os.path.join(os.path.dirname(doc), png))
        print(f"\nwritten: {doc}", file=sys.stderr)


def write_plots(out_dir, sweep, shares):
    with open(os.path.join(out_dir, "size.dat"), "w") as f:
        for arch in ("64-bit", "32-bit"):
            for name in ("clean", "bad5"):
                f.write(f"# {arch} {name}: MiB, x counter\n")
                for m, n, a, _, _, x, _, _ in sweep:
                    if a == arch and n == name:
                        f.write(f"{m} {x:.4f}\n")
                f.write("\n\n")
    with open(os.path.join(out_dir, "share.dat"), "w") as f:
        for arch in ("64-bit", "32-bit"):
            f.write(f"# {arch}: per cent bad, x counter\n")
            for p, a, _, _, x in shares:
                if a == arch:
                    f.write(f"{p} {x:.4f}\n")
            f.write("\n\n")
    if shutil.which("gnuplot"):
        for script, data, png in (("size.gp", "size.dat", "performance-size.png"),
                                  ("bad_share.gp", "share.dat", "performance-bad-share.png")):
            run(["gnuplot", "-e", f"data='{os.path.join(out_dir, data)}'; out='{os.path.join(out_dir, png)}'",
                 os.path.join(HERE, script)])


def find(rows, label, tool):
    for row in rows:
        if row[0] == label and row[1] == tool:
            return row
    return None


def render(r):
    rows = r["rows"]
    mib = r["size_mib"]
    date = r["started"][:10]
    lines = []
    add = lines.append
    add("# Performance")
    add("")
    add(f"Written by `make bench` from its run of {date} ({r['started'][11:16]} to {r['finished'][11:16]} UTC), on")
    add(f"{r['machine']}; the fast scan's builds this processor chooses: {r['scan_builds'][0]} in the 64-bit programs,")
    add(f"{r['scan_builds'][1]} in the 32-bit ones.")
    add(f"Every figure on this page comes from that one run, one core (number {r['cpu']}), files in `/dev/shm`")
    add(f"(RAM, so no disk is timed); the load average of the machine was {r['load'][0]:.1f} as the run began and")
    add(f"{r['load'][1]:.1f} as it ended. This machine's speed drifts from minute to minute (other work on it):")
    add("the tools of one row are timed in turns, each once a turn on the same core, so that a drift weighs on")
    add("them alike; between rows, and between runs of `make bench`, it shows as noise.")
    add("")
    add("`make bench` builds the release programs (presets `bench`, 64-bit, and `bench-i686`, the 32-bit x86 code")
    add("generation of the Windows build: `-m32 -march=i686 -msse2`), the Windows build where mingw-w64 is there,")
    add(f"and tarnvel-cli as it was at commit `{r['before']}` (`BENCH_BEFORE`), the last before the scan of many lines at once; generates")
    add("the files with `bench/dns_gen` (fixed seed); times each tool with hyperfine on a copy of the file made afresh")
    add("before each run; and writes this page (`bench/run_bench.py`). Sizes and counts can be changed:")
    add("`BENCH_SIZE_MIB`, `BENCH_RUNS`, `BENCH_SLOW_RUNS`, `BENCH_SWEEP_MAX_MIB`, `BENCH_DIR`, `BENCH_CPU`. Nothing in")
    add("`bench/` asserts anything; the correctness of the fast paths is the tests' and the fuzzers' job.")
    add("")

    # The goals first, from the rows below.
    def ratio(label, tool, column=3):
        row = find(rows, label, tool)
        return None if row is None else row[column] / row[2]

    clean = f"{mib} MiB CR LF, 0 % bad"
    bad5 = f"{mib} MiB CR LF, 5 % bad"
    bad5lf = f"{mib} MiB LF, 5 % bad"
    add("## The goals")
    add("")
    add("| goal | measured in this run | holds? |")
    add("|---|---|---|")

    def goal(text, values, target):
        shown = [v for v in values if v is not None]
        if not shown:
            return
        measured = ", ".join(f"{v:.2f} x" for v in shown)
        add(f"| {text} | {measured} | {'yes' if min(shown) >= target else 'no'} |")

    shares = {(p, a): x for p, a, _, _, x in r["shares"]}
    growth = f"{mib} MiB growth-heavy"
    whole = "tarnvel-cli.exe under Wine, whole process less Wine's start-up"
    goal("64-bit, 0 % bad: >= 1.5 x the counter", [ratio(clean, "tarnvel-cli, 64-bit")], 1.5)
    goal("64-bit, 5 % bad: >= 1.0 x the counter (CR LF, LF)",
         [ratio(bad5, "tarnvel-cli, 64-bit"), ratio(bad5lf, "tarnvel-cli, 64-bit")], 1.0)
    goal("64-bit, 20 % bad: >= 0.6 x the counter (64 MiB, inside one process, below)", [shares.get((20, "64-bit"))], 0.6)
    goal("64-bit, growth-heavy: >= 0.5 x the counter", [ratio(growth, "tarnvel-cli, 64-bit")], 0.5)
    goal("32-bit, 0 % bad: >= 1.0 x the counter", [ratio(clean, "tarnvel-cli, 32-bit")], 1.0)
    goal("32-bit, 5 % bad: >= 0.7 x the counter (CR LF, LF)",
         [ratio(bad5, "tarnvel-cli, 32-bit"), ratio(bad5lf, "tarnvel-cli, 32-bit")], 0.7)
    befores = [x for _, a, x in r.get("against_before", []) if a == "32-bit"]
    if befores:
        add(f"| 32-bit: no file more than 2 % slower than at `{r['before']}` (paired medians of the time, every file) | "
            + ", ".join(f"{x:.3f}" for x in befores) + f" | {'yes' if max(befores) <= 1.02 else 'no'} |")
    goal("tarnvel-cli.exe under Wine, whole process less Wine's start-up: >= 0.8 x the counter, 0 % bad",
         [ratio(clean, whole)], 0.8)
    goal("tarnvel-cli.exe under Wine, whole process less Wine's start-up: >= 0.5 x the counter, 5 % bad (CR LF, LF)",
         [ratio(bad5, whole), ratio(bad5lf, whole)], 0.5)
    goal("10,000 files of 4 KiB in one invocation: >= 0.7 x the counter over the same files (0 %, 5 % bad)",
         [x for *_, x in r.get("many", [])], 0.7)
    sweep = r["sweep"]
    for arch in ("64-bit", "32-bit"):
        for name, text in (("clean", "0 %"), ("bad5", "5 %")):
            values = [(x, m) for m, n, a, _, _, x, _, _ in sweep if a == arch and n == name]
            if values:
                (low, at_low), (high, at_high) = min(values), max(values)
                spread = (high - low) / high
                add(f"| linear, {arch} {text} bad: x counter within 15 % from 1 MiB to {sweep_top(sweep)} MiB | "
                    f"{low:.2f} x ({at_low} MiB) to {high:.2f} x ({at_high} MiB): the lowest {100 * spread:.0f} % under "
                    f"the highest | {'yes' if spread <= 0.15 else 'no'} |")
    memories = [m for _, _, _, m in r["growth_memory"]] + [row[7] for row in rows if row[1].startswith("tarnvel-cli,") and row[7] is not None]
    if memories:
        add(f"| private memory under 8 MiB for any file | at most {max(memories):.1f} MiB (tarnvel-cli, every file of this run) | "
            f"{'yes' if max(memories) < 8 else 'no'} |")
    add("")
    add("Reported, with no goal of their own: the 32-bit build "
        + ", ".join(f"{fmt_ratio(ratio(l, 'tarnvel-cli, 32-bit'))} x ({t})" for l, t in ((clean, "0 %"), (bad5, "5 % CR LF"), (bad5lf, "5 % LF")))
        + "; tarnvel-cli.exe under Wine "
        + ", ".join(f"{fmt_ratio(ratio(l, 'tarnvel-cli.exe under Wine (its own pass time)'))} x ({t})" for l, t in ((clean, "0 %"), (bad5, "5 % CR LF"), (bad5lf, "5 % LF")))
        + " (the pass's own time, against the native counter).")
    add("")

    if r.get("against_before"):
        add(f"### Against the build at `{r['before']}`")
        add("")
        add(f"Each build's time over its own time at commit `{r['before']}`, the last before the scan of many lines at")
        add("once: the median of the turns' own ratios in the table's runs (below 1: faster now).")
        add("")
        add("| file | build | time / time before |")
        add("|---|---|---:|")
        for label, arch, x in r["against_before"]:
            add(f"| {label} | {arch} | {x:.3f} |")
        add("")

    if r.get("many"):
        add("### Many small files")
        add("")
        add("10,000 files of about 4 KiB (cut at line ends from one generated file) in one invocation, each turn")
        add(f"on fresh copies, the counter (`line_count` over the same names) and the repair in turns, {r['runs']} turns")
        add("after one not counted; timed from the start of each process to its end. *x counter* is the median of")
        add("the turns' own ratios.")
        add("")
        add("| files | tool | median s | µs a file | counter median s | x counter |")
        add("|---|---|---:|---:|---:|---:|")
        for label, tool, seconds, base, x in r["many"]:
            add(f"| {label} | {tool} | {seconds:.3f} | {seconds / 10000 * 1e6:.1f} | {base:.3f} | {x:.2f} |")
        add("")

    add("## The table")
    add("")
    add(f"{mib} MiB files; medians of {r['runs']} turns after one not counted (of {r['slow_runs']} runs for sed and Python,")
    add("after the turns). *x counter*, *x read* and *x move* are the tool's speed as a share of the counter's,")
    add("the read limit's and the memmove limit's, from the same file in the same run (above 1: faster than it).")
    add("")
    add("| file | tool | median s | GB/s | x counter | x read | x move | peak private MiB |")
    add("|---|---|---:|---:|---:|---:|---:|---:|")
    for label, tool, seconds, base, read, move, real_size, memory in rows:
        mem = "" if memory is None else f"{memory:.1f}"
        add(f"| {label} | {tool} | {seconds:.3f} | {real_size / seconds / 1e9:.2f} | {base / seconds:.2f} | "
            f"{read / seconds:.2f} | {move / seconds:.2f} | {mem} |")
    add("")
    add("- *memchr line counter* (`bench/line_count.cpp`) maps the file and counts its LFs with `memchr`, one call")
    add("  per line: the yardstick of the goals. It is not the limit of the machine; the next two rows are.")
    add("- *read limit* (`bench/limits.cpp read`) maps the file the same way and reads every byte once, with no")
    add("  decision in it: what any pass over the mapping costs at least (the page faults included).")
    add("- *memmove limit* (`bench/limits.cpp move`) maps the file for writing and moves all of it down by 64")
    add("  bytes with one `memmove`: what a repair costs at least once an early line is dropped, since every")
    add("  byte after it is then read and written once.")
    add("- *tarnvel-cli* repairs the file: every line checked, bad lines logged (to `/dev/null`) and salvaged or")
    add("  dropped, good lines moved down over the room the removed ones left, the progress titles, the cut; the")
    add(f"  rows *before* are the same program at commit `{r['before']}`, built and timed in this run.")
    add("- *grep* only counts the good lines, with the good-line grammar as a regular expression in the C locale;")
    add("  it repairs nothing. *sed* does the salvage in place; *Python repair* (`bench/repair.py`) reads the whole")
    add("  file, a regular expression per line, and writes it back. Both approximate the rules (a lone CR, the LFs")
    add("  that go with a bad line and zero bytes are not handled alike), which makes them faster, if anything.")
    add("- *peak private memory*: what the process held alone at its peak, sampled every millisecond from")
    add("  `/proc/PID/smaps` (`Private_Clean` + `Private_Dirty`), without the DNS file's own mapping.")
    add("- *growth-heavy*: 30 % of the lines have an empty or one-byte name before a line end or a lone CR, so")
    add("  that their salvaged line is longer than the line, and no line is dropped.")
    add("- *tarnvel-cli.exe under Wine*: the Windows build (mingw-w64, i686 with SSE2, static) run by Wine, its")
    add("  ratios to the native counter and limits. *Whole process less Wine's start-up*: the whole run of")
    add("  `wine tarnvel-cli.exe FILE`, in turns with `wine tarnvel-cli.exe --version` (Wine's start-up and the")
    add("  program's own, with no file), the median of 5 of each less the other's")
    if r.get("wine_start"):
        add("  (`--version` took " + ", ".join(f"{1000 * t:.0f}" for t in r["wine_start"]) + " ms, file by file);")
    else:
        add("  ;")
    add("  *its own pass time*: from its `Finished. ..., Nms` line (median of 5).")
    add("")

    add("## Between the pass and the limits")
    add("")
    for label in (clean, bad5, bad5lf):
        row = find(rows, label, "tarnvel-cli, 64-bit")
        if row is None:
            continue
        _, _, seconds, base, read, move, real_size, _ = row
        limit, name = (read, "read limit") if label == clean else (move, "memmove limit")
        add(f"- *{label}*: the 64-bit pass takes {seconds:.3f} s, {seconds / read:.2f} x the read limit's time and "
            f"{seconds / move:.2f} x the memmove limit's; {1000 * (seconds - limit):.0f} ms above the {name}.")
    add("")
    add("What stands between them, as the profile of the pass shows it (`perf record` of tarnvel-cli on these")
    add("files): on a clean file, the look for a zero byte before the pass (a read of the whole file, which")
    add("also takes the page faults), the unmapping of the view at the end, and the check itself. The scan")
    add("classifies every byte into seven masks (with AVX2 some 60 instructions for each 64-byte block, two")
    add("loads, four byte shuffles and fourteen mask extractions among them; with AVX-512 one load, two shuffles")
    add("and seven comparisons straight into masks) and decides the lines of the block with some 90 operations on")
    add("the masks; in long runs of good lines four blocks share those operations (four segments side by side in")
    add("the lanes of a 256-bit register).")
    add("With bad lines, each bad line costs more than its bytes: the lane that met it hands it over and starts")
    add("afresh after it, the step-by-step check judges it again (the only source of reasons and excerpts), its")
    add("log line is built and written, and the run of good lines before it is moved with one `memmove`; at 5 %")
    add("that is one bad line every 20 lines or so.")
    add("Before the pass, the look for zero bytes that tells text from other files reads the whole file once")
    add("more (the scan's own loop, AVX2 where the scan is, SSE2 otherwise; never the C runtime's `memchr`): it")
    add("must end before the first title and the first write, so it cannot ride along with the scan; it takes")
    add("the page faults of the whole file, and the file is then read again from memory by the scan.")
    add("The process's start, the mapping and the page faults weigh the same on the pass and the limits.")
    add("")

    add("## Flushing, on its own")
    add("")
    add("A repair ends by putting the file on the disk: `msync` of the view before the cut, `fsync` of the")
    add("file after it (both are in the tarnvel-cli rows above, where the file is in RAM). Here `pass_bench`")
    add("times the repair with its flushes, and the flushes alone over a view whose every page was written,")
    add(f"as a repair that moves every line leaves it; {os.environ.get('BENCH_FLUSH_MIB', '64')} MiB files, in RAM and in a folder on the")
    add("disk (`BENCH_DISK_DIR`), medians of the same runs:")
    add("")
    add(r["flushes"])
    add("")

    add("## Against file size")
    add("")
    add("![x counter against file size](performance-size.png)")
    add("")
    add("Inside one process (`bench/pass_bench.cpp`), so that the start of a program does not weigh on the small")
    add("files. In each run the repair and the counter start alike: each on a fresh copy of the file of its own,")
    add("in the page cache and mapped afresh by the one that reads it, after pass_bench has written and read")
    add("back other data, four times the last-level cache and at least 64 MiB, so that no byte of the file is")
    add("left in the processor's caches (a copy made just before would have left a small file there whole);")
    add("the page faults of the two are counted and shown. `RepairFile` runs as shipped: the walk of the path,")
    add("the locks and the lease, the zero scan and the byte-order mark test, the stop checks, the look that")
    add("the path still names the file and the flushes (`msync`, `fsync`), which in RAM cost a few")
    add("microseconds; on a disk they are timed on their own above. The counter is `line_count`'s: `open`,")
    add("a read-only `mmap`, the `memchr` count, `munmap`. *x counter* is the median of the runs' own ratios")
    sizes = sorted({m for m, *_ in sweep})
    add("(the counter's time over the repair's in the same run); the GB/s columns are the medians of each;")
    add(", ".join(f"{sweep_runs(m)} runs at {m} MiB" for m in sizes) + ". Each build is compared with a counter of")
    add("its own word size.")
    add("")
    add("| MiB | bad | build | repair GB/s | counter GB/s | x counter | page faults, repair / counter |")
    add("|---:|---|---|---:|---:|---:|---:|")
    for m, n, a, rr, c, x, rf, cf in sweep:
        add(f"| {m} | {'5 %' if n == 'bad5' else '0 %'} | {a} | {rr:.2f} | {c:.2f} | {x:.2f} | {rf} / {cf} |")
    add("")

    add("## Against the share of bad lines")
    add("")
    add("![x counter against the share of bad lines](performance-bad-share.png)")
    add("")
    add("64 MiB CR LF files, inside one process as above, 7 runs each.")
    add("")
    add("| bad lines | build | repair GB/s | counter GB/s | x counter |")
    add("|---:|---|---:|---:|---:|")
    for p, a, rr, c, x in r["shares"]:
        add(f"| {p} % | {a} | {rr:.2f} | {c:.2f} | {x:.2f} |")
    add("")

    add("## Memory")
    add("")
    add("The pass holds no buffer of the file's size: the file is mapped, read once from the front and rewritten")
    add("behind the reading position in the same memory. When salvaged lines would make the output overtake the")
    add("input, the pass first reads the rest to learn by how much, has the file made that much longer and")
    add("moves the unread input up, so nothing is held in memory then either. Peak private memory of")
    add("tarnvel-cli (64-bit), the mapped file excluded:")
    add("")
    add("| MiB | file | output grown by MiB | peak private MiB |")
    add("|---:|---|---:|---:|")
    for m, kind, grown, memory in r["growth_memory"]:
        add(f"| {m} | {kind} | {grown / MIB:.2f} | {memory:.1f} |")
    add("")

    add("## How the pass goes fast")
    add("")
    add("The step-by-step `CheckRecordLine` stays the only judge of a bad line: it alone gives reasons, name")
    add("starts and excerpts. In front of it sits the fast scan (`repair/fast_scan/`), which only ever accepts:")
    add("")
    add("- *Blocks of masks, in order.* From a line's first byte the data is read one block at a time (64 bytes")
    add("  on 64-bit builds, 32 on 32-bit ones, where a mask is one register), and each block is classified into")
    add("  one bit per byte for digits, dots, the common DNS-name characters, the mark `*`, CR, LF and word bytes")
    add("  (neither blank, CR nor LF). The lax set's rarer `#`, `@`, `_`, `~` are classified only for a block")
    add("  whose names hold a byte outside the common set.")
    add("- *Every line of the block at once.* Line starts are the bits after LFs. A line holds exactly three")
    add("  words: adding each line's first bit to the complement of the stops (the other word starts and the LFs)")
    add("  carries it to the next stop, which finds each line's second and then third word, or its LF when it has")
    add("  fewer; a word start that neither carry reached is a fourth word. The bits a carry ran over are its")
    add("  word and the blanks after it, so the bytes of every line's number, IP number and name are masked out")
    add("  at once and checked against their classes; three more carries, from the IP number's start, find its")
    add("  three dots. A CR must be followed by an LF, a line must start with a digit unless it is empty. Every")
    add("  fault leaves an error bit in its own line, and a carry or shift only disturbs bits above it, so all")
    add("  lines that end below the lowest error bit are good: they are passed over together, counted with one")
    add("  population count.")
    add("- *Carried from block to block.* What a line that runs on past a block needs of it (the top bit of a")
    add("  mask shifted by one, whether a carry runs on) goes to the next block as one bit each, so no load waits")
    add("  on a check, every byte is classified once and a line of any length is decided the same way; the last,")
    add("  shorter block is copied into zero bytes. The scan decides exactly what `CheckRecordLine` decides, and")
    add("  stops only at a bad line (the tests and the fuzzers hold every build of it to that).")
    add("- *Segments side by side, past bad lines.* After the first 4 KiB of each stretch the pass hands the scan,")
    add("  the rest is checked as segments side by side, each beginning at a line start, 64 bytes of each in one")
    add("  64-bit lane of the vector registers, with the same mask arithmetic: four at a time with AVX2 and")
    add("  AVX-512 on 64-bit x86, two with SSE2, SSSE3, and AVX2 on 32-bit x86. A lane that meets a bad line")
    add("  hands it to the step-by-step check and starts afresh where the line after it begins (after its first CR or LF, with the LFs right after")
    add("  it), so a file with bad lines keeps its lanes. Segments are 16 KiB long; where the first 4 KiB held a")
    add("  bad line every 256 bytes or more often, or a lane's room for 128 of them filled, the stretch goes one")
    add("  block at a time, as lanes that start afresh every few lines do not pay. One block at a time, a bad line")
    add("  whose end and the line after it the block's masks show is handed over there and the scan goes on in")
    add("  the same block, its bytes up to that line taken as LFs that end no line and its carries as at a start.")
    add("- *SSE2, and more where it pays.* SSE2 is the baseline of every x86 the program runs on, 32-bit Windows")
    add("  included. Wider builds of the same kernel are chosen at run time when the processor has what they")
    add("  need: on 64-bit x86 AVX2 with BMI, POPCNT and LZCNT, and AVX-512 (F, BW and VL) beside them; on")
    add("  32-bit x86 SSSE3 with POPCNT, and AVX2 with BMI and POPCNT (its blocks of 32 bytes one vector each, where")
    add("  the system saves the AVX registers, which Windows XP does not). They classify the bytes by two table")
    add("  lookups (a byte shuffle by each half of the")
    add("  byte) into one class byte, from which the masks are read (with AVX-512, a whole block's mask of a class")
    add("  by one comparison); SSE2 alone compares each byte with every class's bounds.")
    add("- *One move per run of good lines*, a clean file never written; *progress as an offset*: the scan runs")
    add("  to the next tenth and the stop checks; bad lines' log lines put together directly.")
    add("- *Output that runs ahead for a few lines is held back.* A salvaged line can be longer than the line it")
    add("  replaces; where a removed line soon gives the room back (within 16 KiB), the output in between waits")
    add("  in a 32 KiB buffer instead of the file being grown and all the rest moved up.")
    add("")
    if r["check_rows"]:
        add("### The line check alone")
        add("")
        add("`line_check_bench` (Google Benchmark) walks 16 MiB of lines in memory (the argument is the share of")
        add("bad lines in per cent), with the step-by-step check alone and with each build of the fast scan:")
        add("")
        add("| benchmark | GB/s |")
        add("|---|---:|")
        for name, gbs in r["check_rows"]:
            add(f"| {name} | {gbs:.2f} |")
        add("")
    add("## The windows")
    add("")
    add("The Linux window and `Tarnvel.exe` under Wine on a large drop are timed by `bench/window_bench.sh`,")
    add("in a run of its own: [performance-windows.md](performance-windows.md).")
    add("")
    return "\n".join(lines) + "\n"


def sweep_top(sweep):
    return max(m for m, *_ in sweep) if sweep else 0


if __name__ == "__main__":
    main()
