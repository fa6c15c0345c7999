#!/usr/bin/env python3
"""Turn the raw records of a benchmark run into the table of figures.

Reads, from the run folder given as the only argument:
  cmds.tsv    id, label, input bytes, memory target (factor or -), accepted exit statuses, command
  times.tsv   id, round, seconds, exit status           (own timing loop)
  hyperfine.json                                         (when hyperfine did the timing)
  mem.tsv     id, maximum resident set (KiB), exit status (from /usr/bin/time -v)
  ratios.tsv  label, numerator id, denominator id, target (upper bound or -)
  checks.tsv  id, result                                 (optional)
Prints the tables and writes summary.json beside the records. Exit status 0 when every
command ran without trouble, 1 otherwise (a missed target is not trouble).
"""

import json
import os
import statistics
import sys


def read_tsv(path):
    if not os.path.exists(path):
        return []
    with open(path) as f:
        return [line.rstrip("\n").split("\t") for line in f if line.strip()]


def accepted(status, allowed):
    for part in allowed.split(","):
        if "-" in part:
            lo, hi = part.split("-")
            if int(lo) <= status <= int(hi):
                return True
        elif status == int(part):
            return True
    return False


def fmt_s(x):
    return "-" if x is None else f"{x:.3f}"


def parse_mem_target(text):
    """'-', a factor F of the inputs, or 'F|G*ID': the larger of F times the inputs and
    G times the peak of command ID (for a search whose inputs are smaller than its line
    index, where the plain search's peak is the fairer yardstick)."""
    if text == "-":
        return None
    factor, _, other = text.partition("|")
    target = {"factor": float(factor), "of": None}
    if other:
        times, _, cid = other.partition("*")
        target["of"] = (float(times), cid)
    return target


def mem_limit_bytes(c, cmds):
    t = c["mem_target"]
    limit = t["factor"] * c["input_bytes"]
    if t["of"]:
        times, cid = t["of"]
        other = cmds.get(cid, {}).get("rss_kib")
        if other:
            limit = max(limit, times * other * 1024)
    return limit


def mem_target_text(t):
    if t is None:
        return "-"
    text = f"<= {t['factor']:g}"
    if t["of"]:
        text += f" or {t['of'][0]:g}x {t['of'][1]}"
    return text


def main(run_dir):
    cmds = {}
    order = []
    for row in read_tsv(os.path.join(run_dir, "cmds.tsv")):
        cid, label, in_bytes, mem_target, ok, command = row
        cmds[cid] = {
            "label": label,
            "input_bytes": int(in_bytes),
            "mem_target": parse_mem_target(mem_target),
            "ok": ok,
            "command": command,
            "times": [],
            "statuses": [],
        }
        order.append(cid)
    for cid, _round, secs, status in read_tsv(os.path.join(run_dir, "times.tsv")):
        cmds[cid]["times"].append(float(secs))
        cmds[cid]["statuses"].append(int(status))
    hf = os.path.join(run_dir, "hyperfine.json")
    if os.path.exists(hf):
        with open(hf) as f:
            for res in json.load(f)["results"]:
                c = cmds[res["command"]]
                c["times"] = list(res["times"])
                c["statuses"] = list(res.get("exit_codes") or [])
    for cid, rss, status in read_tsv(os.path.join(run_dir, "mem.tsv")):
        cmds[cid]["rss_kib"] = int(rss) if rss != "-" else None
        cmds[cid]["statuses"].append(int(status))
    for cid, result in read_tsv(os.path.join(run_dir, "checks.tsv")):
        cmds[cid]["check"] = result

    trouble = False
    rows = []
    for cid in order:
        c = cmds[cid]
        t = c["times"]
        c["median_s"] = statistics.median(t) if t else None
        bad = sorted({s for s in c["statuses"] if not accepted(s, c["ok"])})
        c["trouble"] = bad
        trouble |= bool(bad) or not t
        rss = c.get("rss_kib")
        factor = rss * 1024 / c["input_bytes"] if rss and c["input_bytes"] else None
        c["rss_per_input"] = factor
        verdict = "-"
        if bad:
            verdict = "TROUBLE exit " + ",".join(map(str, bad))
        elif c["mem_target"] is not None and factor is not None:
            verdict = "ok" if rss * 1024 <= mem_limit_bytes(c, cmds) else "MISSED"
        rows.append(
            [
                cid,
                c["label"],
                fmt_s(c["median_s"]),
                fmt_s(min(t) if t else None),
                fmt_s(max(t) if t else None),
                str(len(t)),
                "-" if rss is None else f"{rss / 1024:.1f}",
                "-" if factor is None else f"{factor:.2f}",
                mem_target_text(c["mem_target"]),
                verdict,
                c.get("check", "-"),
            ]
        )
    print_table(
        ["id", "command", "median s", "min s", "max s", "runs", "peak RSS MiB", "RSS/inputs", "mem target", "mem", "output check"],
        rows,
    )

    ratio_rows = []
    ratios = []
    for label, num, den, target in read_tsv(os.path.join(run_dir, "ratios.tsv")):
        a, b = cmds[num]["median_s"], cmds[den]["median_s"]
        value = a / b if a is not None and b else None
        tgt = None if target == "-" else float(target)
        verdict = "-"
        if value is not None and tgt is not None:
            verdict = "ok" if value <= tgt else "MISSED"
        if cmds[num]["trouble"] or cmds[den]["trouble"]:
            verdict = "TROUBLE"
        ratios.append({"label": label, "numerator": num, "denominator": den, "value": value, "target": tgt, "verdict": verdict})
        ratio_rows.append([label, f"{num} / {den}", "-" if value is None else f"{value:.3f}", "-" if tgt is None else f"<= {tgt:g}", verdict])
    if ratio_rows:
        print()
        print_table(["ratio of medians", "ids", "value", "target", "verdict"], ratio_rows)

    summary = {"commands": {cid: {k: v for k, v in cmds[cid].items()} for cid in order}, "ratios": ratios}
    with open(os.path.join(run_dir, "summary.json"), "w") as f:
        json.dump(summary, f, indent=2)
    return 1 if trouble else 0


def print_table(header, rows):
    widths = [max(len(str(x)) for x in col) for col in zip(header, *rows)]
    line = lambda r: "  ".join(str(x).ljust(w) for x, w in zip(r, widths)).rstrip()
    print(line(header))
    print("  ".join("-" * w for w in widths))
    for r in rows:
        print(line(r))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        sys.exit(2)
    sys.exit(main(sys.argv[1]))
