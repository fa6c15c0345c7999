#!/usr/bin/env python3
"""The peak resident memory of one command, split into anonymous pages (fresh memory the
process took) and file pages (the page cache it mapped), sampled from /proc every
millisecond while it runs; /usr/bin/time's maximum resident set counts both:

  bench/rss_split.py [-n RUNS] -- COMMAND [ARG]...

Prints, for each run, the wall time and the peaks of RssAnon, RssFile and their sum, in
MiB (a sampled peak may miss a spike shorter than the interval), then the medians.
"""

import statistics
import subprocess
import sys
import time


def fields(pid):
    out = {}
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith(("RssAnon:", "RssFile:", "RssShmem:")):
                    name, value, _ = line.split()
                    out[name[:-1]] = int(value)
    except OSError:
        pass
    return out


def one(argv):
    start = time.perf_counter()
    p = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    anon = file = both = 0
    while p.poll() is None:
        f = fields(p.pid)
        if f:
            anon = max(anon, f.get("RssAnon", 0))
            file = max(file, f.get("RssFile", 0))
            both = max(both, f.get("RssAnon", 0) + f.get("RssFile", 0))
        time.sleep(0.001)
    return time.perf_counter() - start, anon / 1024, file / 1024, both / 1024


def main():
    args = sys.argv[1:]
    runs = 5
    if args[:1] == ["-n"]:
        runs = int(args[1])
        args = args[2:]
    if args[:1] == ["--"]:
        args = args[1:]
    if not args:
        print(__doc__)
        return 2
    rows = []
    for _ in range(runs):
        rows.append(one(args))
        print("wall %.3f s  anon %.1f  file %.1f  both %.1f MiB" % rows[-1])
    cols = list(zip(*rows))
    print("median: wall %.3f s  anon %.1f  file %.1f  both %.1f MiB"
          % tuple(statistics.median(c) for c in cols))
    return 0


if __name__ == "__main__":
    sys.exit(main())
