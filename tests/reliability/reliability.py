#!/usr/bin/env python3
"""Reliability harnesses: kill -9 during store writes, play and shop selections; a full
disk; determinism across builds and display rates; the driver fed random and mutated
commands. Each check prints one line with its figures and fails loudly.

  reliability.py [--short|--long] [--bin LIFESPAN] [--asan-bin LIFESPAN] [--jobs N] [CHECK...]

Checks: kill-store kill-play kill-shop full-disk determinism replay driver-fuzz (default: all).
--short is the CI form (50 kills), --long the figures of the README (1,000 kills).
"""
import argparse
import concurrent.futures
import json
import os
import random
import re
import resource
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TEMP_NAME = re.compile(r"^\.tmp-\d+-\d+$")


class Failed(Exception):
    pass


def check(cond, what):
    if not cond:
        raise Failed(what)


def game(binary, data_dir, *args, **kw):
    return subprocess.Popen([binary, "--headless", "--data-dir", data_dir, *args], stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, **kw)


def driver_run(binary, data_dir, commands, **kw):
    """Runs a whole script; returns the answers as parsed JSON."""
    p = game(binary, data_dir, "--script", "-", **kw)
    out, _ = p.communicate("\n".join(json.dumps(c) for c in commands) + "\n", timeout=120)
    return [json.loads(line) for line in out.splitlines() if line.strip()]


def stored_values(binary, data_dir):
    answers = driver_run(binary, data_dir, [{"do": "store"}, {"do": "quit"}])
    check(answers and answers[0].get("ok"), "the store could not be read after the kill: %r" % answers[:1])
    return answers[0]["values"]


def integrity(data_dir):
    db = os.path.join(data_dir, "store.db")
    if not os.path.exists(db):
        return
    con = sqlite3.connect(db)
    try:
        result = con.execute("PRAGMA integrity_check").fetchone()[0]
    finally:
        con.close()
    check(result == "ok", "integrity check of %s: %s" % (db, result))


def stray_temporaries(data_dir):
    return [n for n in os.listdir(data_dir) if TEMP_NAME.match(n)]


def human_whole(values):
    keys = [k for k in ("Familie", "Gender", "Age") if k in values]
    check(len(keys) in (0, 3), "a half-written human: only %s stored" % keys)


# ---- kill -9

def kill_store(args, kills):
    """Acknowledged store_set answers survive a kill at any moment."""
    rng = random.Random(args.seed)
    with tempfile.TemporaryDirectory() as d:
        acked = {}
        counter = 0
        for _ in range(kills):
            p = game(args.bin, d, "--script", "-")
            deadline = time.monotonic() + rng.uniform(0.01, 0.15)
            pending = []
            try:
                while time.monotonic() < deadline:
                    counter += 1
                    key = "K%d" % (counter % 5)
                    p.stdin.write(json.dumps({"do": "store_set", "key": key, "value": counter}) + "\n")
                    p.stdin.flush()
                    pending.append((key, counter))
                    answer = json.loads(p.stdout.readline())
                    k, v = pending.pop(0)
                    if answer.get("ok"):
                        acked[k] = max(acked.get(k, 0), v)
            except (BrokenPipeError, ValueError):
                pass
            p.send_signal(signal.SIGKILL)
            p.wait()
            integrity(d)
        values = stored_values(args.bin, d)
        for k, v in acked.items():
            check(values.get(k, -1) >= v, "acknowledged %s=%d lost (stored %r)" % (k, v, values.get(k)))
        check(not stray_temporaries(d), "stray temporaries: %s" % stray_temporaries(d))
        return "%d kills, %d acknowledged writes, all present, integrity ok" % (kills, counter)


def kill_play(args, kills):
    """The bot plays; a kill mid-level leaves the human whole and the store healthy."""
    rng = random.Random(args.seed + 1)
    with tempfile.TemporaryDirectory() as d:
        levels = 0
        for _ in range(kills):
            p = game(args.bin, d, "--autoplay", "--levels", "100000")
            time.sleep(rng.uniform(0.02, 0.4))
            p.send_signal(signal.SIGKILL)
            out, _ = p.communicate()
            levels += sum(1 for line in out.splitlines() if line.startswith("level "))
            integrity(d)
            human_whole(stored_values(args.bin, d))
        check(not stray_temporaries(d), "stray temporaries: %s" % stray_temporaries(d))
        return "%d kills during play (%d levels finished), the human whole each time, integrity ok" % (kills, levels)


def kill_shop(args, kills):
    """Selections written over and over; a kill leaves the old file or the new one."""
    rng = random.Random(args.seed + 2)
    hats = "Canvas/Screen/Shop/List/Hats/"
    with tempfile.TemporaryDirectory() as d:
        driver_run(args.bin, d, [{"do": "store_set", "key": "SHOP_Cap", "value": 1}, {"do": "frames", "n": 1},
                                 {"do": "quit"}])
        good = {'{"ShopCategoryItem":1,"SavedItemID":"%s"}' % i for i in ("NoHat", "Cap")}
        for _ in range(kills):
            # Answers are not read, so they go nowhere rather than fill a pipe.
            p = subprocess.Popen([args.bin, "--headless", "--data-dir", d, "--script", "-"], stdin=subprocess.PIPE,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, text=True)
            try:
                p.stdin.write(json.dumps({"do": "frames", "n": 1}) + "\n")
                for i in range(400):
                    item = "Cap" if i % 2 else "NoHat"
                    p.stdin.write(json.dumps({"do": "invoke", "path": hats + item, "component": "ShopItem",
                                              "method": "Select"}) + "\n")
                p.stdin.flush()
            except BrokenPipeError:
                pass
            time.sleep(rng.uniform(0.02, 0.15))
            p.send_signal(signal.SIGKILL)
            p.wait()
            with open(os.path.join(d, "HAT")) as f:
                text = f.read()
            check(any(g in text for g in good) and len(text) < 400, "a torn selection file: %r" % text[:200])
        # The next start sweeps what the kills left beside the files.
        driver_run(args.bin, d, [{"do": "quit"}])
        check(not stray_temporaries(d), "stray temporaries after a restart: %s" % stray_temporaries(d))
        return "%d kills during shop selections, every file whole, no temporaries after a restart" % kills


# ---- a full disk

def full_disk(args):
    """Writes on a file-size limit: none reported done that was not, the old save readable."""
    with tempfile.TemporaryDirectory() as d:
        driver_run(args.bin, d, [{"do": "store_set", "key": "Saved", "value": 42}, {"do": "quit"}])
        size = sum(os.path.getsize(os.path.join(d, n)) for n in os.listdir(d))
        limit = size + 64 * 1024

        def limited():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

        # Enough to fill the limit in the store's journal of sets (some 20 bytes a set),
        # not only in the database it applies them to.
        n = 6000
        cmds = [{"do": "store_set", "key": "F%d" % i, "value": i} for i in range(n)]
        cmds += [{"do": "store", "key": "F%d" % (n - 1)}, {"do": "quit"}]
        answers = driver_run(args.bin, d, cmds, preexec_fn=limited)
        check(len(answers) == len(cmds), "the driver stopped after %d answers" % len(answers))
        ok = [i for i in range(n) if answers[i].get("ok")]
        refused = n - len(ok)
        values = stored_values(args.bin, d)
        lost = [i for i in ok if values.get("F%d" % i) != i]
        check(not lost, "%d writes answered ok were not saved (first F%d)" % (len(lost), lost[0] if lost else 0))
        check(refused > 0, "the limit was never reached (raise n)")
        check(answers[n].get("value") == n - 1, "a failed write is not readable while the game runs: %r" % answers[n])
        check(values.get("Saved") == 42, "the previous save is gone: %r" % values.get("Saved"))
        integrity(d)
        return "%d writes on a %d KiB limit: %d saved and answered ok, %d answered ok:false, none lost" % (
            n, limit // 1024, len(ok), refused)


# ---- determinism

SCRIPT = [{"do": "frames", "n": 30}, {"do": "frames", "n": 1, "press": True}] + [
    {"do": "frames", "n": 20, "drag": d} for d in (0.3, -0.6, 0.4, 0.0, -0.2, 0.5, -0.5)] + [
    {"do": "store"}, {"do": "object", "path": "Runner"}, {"do": "events"}, {"do": "logs"}, {"do": "quit"}]


def determinism(args):
    """Same seed and script: byte-identical answers in every build; same outcomes at any rate."""
    outputs = {}
    with tempfile.TemporaryDirectory() as top:
        # Every run starts from the same directory (its path is in the log) holding the
        # same ad settings (a first launch draws a fresh key from the system).
        d = os.path.join(top, "data")
        driver_run(args.bin, d, [{"do": "quit"}])
        with open(os.path.join(d, "ads.json")) as f:
            settings = f.read()
        for name, binary in (("release", args.bin), ("sanitizer", args.asan_bin), ("debug", args.debug_bin)):
            if not binary or not os.path.exists(binary):
                continue
            for run in range(2):
                subprocess.run(["rm", "-rf", d], check=True)
                os.makedirs(d)
                with open(os.path.join(d, "ads.json"), "w") as f:
                    f.write(settings)
                os.chmod(os.path.join(d, "ads.json"), 0o600)
                p = game(binary, d, "--seed", "7", "--script", "-")
                out, _ = p.communicate("\n".join(json.dumps(c) for c in SCRIPT) + "\n", timeout=300)
                outputs["%s#%d" % (name, run)] = out
    first = next(iter(outputs.values()))
    for k, v in outputs.items():
        check(v == first, "answers of %s differ from %s" % (k, next(iter(outputs))))
    rates = {}
    for fps in (30, 60, 120, 240):
        with tempfile.TemporaryDirectory() as d:
            out = subprocess.run([args.bin, "--headless", "--autoplay", "--levels", "8", "--dt", repr(1.0 / fps),
                                  "--data-dir", d], capture_output=True, text=True, timeout=600).stdout
            rates[fps] = [re.sub(r" in [0-9.]+ s", "", l) for l in out.splitlines() if l.startswith("level ")]
    for fps, lines in rates.items():
        check(lines == rates[60], "at %d fps the runs differ from 60 fps: %s vs %s" % (fps, lines, rates[60]))
    return "%d runs byte-identical (%s); 8 levels alike at 30/60/120/240 fps" % (
        len(outputs), ", ".join(sorted({k.split('#')[0] for k in outputs})))


def replay_check(args, levels):
    """The bot's levels recorded in one file replay headless step by step to the same states."""
    with tempfile.TemporaryDirectory() as d:
        rec = os.path.join(d, "bot.rec")
        played = subprocess.run([args.bin, "--headless", "--autoplay", "--levels", str(levels), "--seed", "5",
                                 "--data-dir", os.path.join(d, "data"), "--record", rec],
                                capture_output=True, text=True, timeout=1800)
        check(played.returncode == 0, "the recorded bot exited with %d" % played.returncode)
        won = sum(1 for l in played.stdout.splitlines() if l.startswith("level ") and ": won" in l)
        size = os.path.getsize(rec)
        replayed = subprocess.run([args.bin, "--headless", "--replay", rec], capture_output=True, text=True,
                                  timeout=1800)
        check(replayed.returncode == 0 and "steps match the recording" in replayed.stdout,
              "the replay differs: %s" % (replayed.stdout.strip() or replayed.stderr.strip()))
        steps = replayed.stdout.split()[1]
        return "%d levels (%d won) recorded in %.1f MB, all %s steps replayed alike" % (levels, won, size / 1e6, steps)


# ---- the driver fuzzed

def mutate(rng, line):
    b = bytearray(line, "utf-8")
    for _ in range(rng.randint(1, 4)):
        op = rng.randint(0, 3)
        pos = rng.randint(0, max(0, len(b) - 1))
        if op == 0 and b:
            del b[pos]
        elif op == 1:
            b.insert(pos, rng.randint(0, 255))
        elif op == 2 and b:
            b[pos] = rng.choice(b'{}[]",:0123456789-e.ntfalsru\\')
        else:
            b[pos:pos] = rng.choice([b'"n":1e999', b'"path":""', b'[[[[', b'"\\ud800"', b'null', b'-0', b'99999999999'])
    return b.decode("utf-8", "replace")


def fuzz_lines(rng, count):
    seeds = [json.dumps(c) for c in SCRIPT[:-1]] + [
        '{"do":"click","path":"Canvas/Screen/Title/Shop"}', '{"do":"get","path":"Runner","component":"PlayerControlleur","field":"speed"}',
        '{"do":"set","path":"Runner","component":"PlayerControlleur","field":"speed","value":3}',
        '{"do":"invoke","path":"GameController","component":"LevelManager","method":"LevelUp"}',
        '{"do":"store_set","key":"LM_CurrentLevel","value":2147483647}', '{"do":"store_set","key":"Age","value":7}',
        '{"do":"load","scene":"Game"}', '{"do":"file","name":"HAT"}', '{"do":"ads"}', '{"do":"ad_faults","plan":{"noFill":true}}']
    batch = []
    while len(batch) < count:
        r = rng.random()
        if r < 0.05:  # random bytes, JSON-flavoured
            line = bytes(rng.choice(b'{}[]":,0123456789-.eEnulltrue\\ \tdo') if rng.random() < 0.8 else rng.randint(1, 255)
                         for _ in range(rng.randint(0, 80))).decode("utf-8", "replace")
        else:
            line = rng.choice(seeds)
            if r < 0.7:
                line = mutate(rng, line)
        line = line.replace("\n", " ").replace("\r", " ")
        # Most quits and frame counts are passed over: a quit ends a batch early and a
        # mutated count can ask for a million frames.
        if ('"quit"' in line or '"n":' in line) and rng.random() >= 0.1:
            continue
        batch.append(line)
    return batch


def fuzz_batch(binary, lines, timeout):
    """Feeds lines to one driver process after another until each nonblank line is
    answered (a quit among them ends a process early; the next one goes on after it).
    Returns (answers, processes)."""
    answered, processes = 0, 0
    nonblank = [l for l in lines if l.strip(" \t\r")]
    with tempfile.TemporaryDirectory() as d:
        while answered < len(nonblank):
            p = game(binary, d, "--script", "-")
            processes += 1
            out, _ = p.communicate("\n".join(nonblank[answered:]) + "\n", timeout=timeout)
            check(p.returncode == 0, "the driver exited with %d after %d lines of a batch" % (p.returncode, answered))
            answers = [l for l in out.splitlines() if l.strip()]
            for a in answers:
                json.loads(a)
            check(answers, "no answer to %r" % nonblank[answered][:200])
            check(len(answers) <= len(nonblank) - answered, "more answers than lines")
            answered += len(answers)
    return answered, processes


def driver_fuzz(args, lines):
    """Random and mutated commands under the sanitizer build: an answer to each, no crash.
    The lines go in batches, each to a driver process of its own, run by parallel workers."""
    binary = args.asan_bin if args.asan_bin and os.path.exists(args.asan_bin) else args.bin
    batch = fuzz_lines(random.Random(args.seed + 3), lines)
    # Enough batches to keep every worker busy, none so long that a process grows old.
    size = args.fuzz_batch or max(250, min(2500, -(-len(batch) // args.jobs)))
    chunks = [batch[i:i + size] for i in range(0, len(batch), size)]
    workers = max(1, min(args.jobs, len(chunks)))
    with concurrent.futures.ThreadPoolExecutor(workers) as pool:
        results = list(pool.map(lambda c: fuzz_batch(binary, c, 1800), chunks))
    answered = sum(r[0] for r in results)
    processes = sum(r[1] for r in results)
    return "%d fuzzed lines through %s: %d answered, each by one JSON line, no crash (%d processes, %d workers)" % (
        len(batch), os.path.relpath(binary, ROOT), answered, processes, workers)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--long", action="store_true")
    ap.add_argument("--short", action="store_true")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--bin", default=os.path.join(ROOT, "build", "lifespan"))
    ap.add_argument("--asan-bin", default=os.path.join(ROOT, "build-asan", "lifespan"))
    ap.add_argument("--debug-bin", default="")
    ap.add_argument("--jobs", type=int, default=max(1, min(8, (os.cpu_count() or 2) // 2)),
                    help="parallel workers of driver-fuzz (default: half the cores, at most 8)")
    ap.add_argument("--fuzz-batch", type=int, default=0,
                    help="driver-fuzz lines per process (default: spread over the workers, 250 to 2500)")
    ap.add_argument("checks", nargs="*")
    args = ap.parse_args()
    kills = 1000 if args.long else 50
    lines = 150000 if args.long else 5000
    checks = {
        "kill-store": lambda: kill_store(args, kills),
        "kill-play": lambda: kill_play(args, kills),
        "kill-shop": lambda: kill_shop(args, kills),
        "full-disk": lambda: full_disk(args),
        "determinism": lambda: determinism(args),
        "replay": lambda: replay_check(args, 200 if args.long else 5),
        "driver-fuzz": lambda: driver_fuzz(args, lines),
    }
    failed = 0
    for name in args.checks or list(checks):
        if name not in checks:
            sys.exit("unknown check %s (known: %s)" % (name, ", ".join(checks)))
        start = time.monotonic()
        try:
            print("%-12s ok    %s (%.0f s)" % (name, checks[name](), time.monotonic() - start), flush=True)
        except (Failed, subprocess.TimeoutExpired, OSError, ValueError) as e:
            failed += 1
            print("%-12s FAIL  %s (%.0f s)" % (name, e, time.monotonic() - start), flush=True)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
