#!/usr/bin/env python3
"""A writer's day, compressed: the server holds a 100-chapter manuscript (manuscript mode, the
extended features) while a client types into three open chapters at 20 changes a second, with
outline, completion and hover requests in between; meanwhile, on disk, the bibliography is
rewritten by a temporary file renamed over it every 3 seconds (now and then with a key added or
removed), chapters are changed, deleted, made again and renamed, and a git checkout swaps 30
chapters at once. After each change on disk, the next diagnostics of an open chapter must name
exactly the citations and cross-references that the files say are undefined at that moment.
The checker's manuscript mode runs in a loop beside it with the same checks.

    bench/soak.py --server build/gcc/orvel-lsp/orvel-lsp --checker build/gcc/orvel-check/orvel-check
                  [--minutes 1] [--report FILE]

Exits 1 on a mismatch, a crash, a line on standard error, a request left unanswered, or
resident memory that grows more than 10 % after the first minute."""

import argparse
import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

CHAPTERS = 100
OPEN = (0, 1, 2)
SWAPPED = range(40, 70)  # the 30 chapters another branch holds otherwise


def chapter_name(i):
    return f"ch{i:03d}.md"


def chapter_text(i, variant=""):
    """Chapter i: its label, a reference to the next chapter's label and a citation."""
    return (f"# Chapter {i} {{#sec:c{i:03d}{variant}}}\n\n"
            f"As @sec:c{(i + 1) % CHAPTERS:03d} shows, waves come back [@k{i:03d}].\n")


def bib_text(keys):
    return "".join(f"@book{{{k}, title = {{Title {k}}}}}\n" for k in sorted(keys))


class Server:
    """The server over its pipes; a reader thread sorts what it writes."""

    def __init__(self, command, cwd):
        self.proc = subprocess.Popen(command, cwd=cwd, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.lock = threading.Condition()
        self.replies = {}
        self.diagnostics = {}  # uri -> (sequence, diagnostics)
        self.sequence = 0
        self.stderr = []
        self.next_id = 1
        self.pending = set()
        threading.Thread(target=self._read, daemon=True).start()
        threading.Thread(target=self._read_stderr, daemon=True).start()

    def _read(self):
        out = self.proc.stdout
        while True:
            length = None
            while True:
                line = out.readline()
                if not line:
                    with self.lock:
                        self.lock.notify_all()
                    return
                line = line.strip()
                if not line:
                    break
                if line.lower().startswith(b"content-length:"):
                    length = int(line.split(b":")[1])
            body = json.loads(out.read(length))
            with self.lock:
                if "id" in body and "method" not in body:
                    self.replies[body["id"]] = body
                    self.pending.discard(body["id"])
                elif body.get("method") == "textDocument/publishDiagnostics":
                    self.sequence += 1
                    p = body["params"]
                    self.diagnostics[p["uri"]] = (self.sequence, p["diagnostics"])
                self.lock.notify_all()

    def _read_stderr(self):
        for line in self.proc.stderr:
            self.stderr.append(line.decode(errors="replace"))

    def send(self, message):
        data = json.dumps(message).encode()
        self.proc.stdin.write(b"Content-Length: %d\r\n\r\n" % len(data) + data)
        self.proc.stdin.flush()

    def request(self, method, params):
        with self.lock:
            i = self.next_id
            self.next_id += 1
            self.pending.add(i)
        self.send({"jsonrpc": "2.0", "id": i, "method": method, "params": params})
        return i

    def wait_reply(self, i, timeout=30):
        with self.lock:
            self.lock.wait_for(lambda: i in self.replies or self.proc.poll() is not None, timeout)
            return self.replies.pop(i, None)

    def notify(self, method, params):
        self.send({"jsonrpc": "2.0", "method": method, "params": params})

    def rss_kb(self):
        with open(f"/proc/{self.proc.pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        return 0


def undefined(text, keys, labels):
    """The findings' keys the files call for: undefined citations and cross-references."""
    out = set()
    for m in re.finditer(r"@((?:sec|fig|tbl|eq|lst):[A-Za-z0-9_:-]*[A-Za-z0-9_]|k\d+[a-z]*)", text):
        key = m.group(1)
        if key.startswith("k"):
            if key not in keys:
                out.add(("citation", key))
        elif key not in labels:
            out.add(("cross-reference", key))
    return out


def published(diagnostics):
    out = set()
    for d in diagnostics:
        m = re.match(r"undefined (citation|cross-reference) @(\S+)", d["message"])
        if m:
            out.add((m.group(1), m.group(2)))
    return out


class Book:
    """The manuscript on disk, and what it defines."""

    def __init__(self, root):
        self.root = root
        self.keys = {f"k{i:03d}" for i in range(CHAPTERS)}

    def write(self, name, text):
        path = os.path.join(self.root, name)
        with open(path, "w") as f:
            f.write(text)

    def labels(self, open_texts):
        labels = set()
        for name in os.listdir(self.root):
            if not name.endswith(".md"):
                continue
            text = open_texts.get(name)
            if text is None:
                try:
                    with open(os.path.join(self.root, name)) as f:
                        text = f.read()
                except OSError:
                    continue
            labels.update(re.findall(r"\{#((?:sec|fig|tbl|eq|lst):[^}\s]+)\}", text))
        return labels

    def disk_keys(self):
        """The keys refs.bib holds now (a checkout may have put another version in place)."""
        with open(os.path.join(self.root, "refs.bib")) as f:
            self.keys = set(re.findall(r"@book\{([^,]+),", f.read()))
        return self.keys

    def rewrite_bib(self, rng):
        self.disk_keys()
        if rng.random() < 0.5:
            key = f"k{rng.randrange(CHAPTERS):03d}"
            if key in self.keys:
                self.keys.discard(key)
            else:
                self.keys.add(key)
        temp = os.path.join(self.root, ".refs.bib.tmp")
        with open(temp, "w") as f:
            f.write(bib_text(self.keys))
        os.replace(temp, os.path.join(self.root, "refs.bib"))


def git(root, *args):
    subprocess.run(["git", "-C", root, *args], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


def make_book(root):
    book = Book(root)
    book.write("orvel.toml", '[project]\nbibliography = "refs.bib"\n'
               '[check]\ncross_references = "manuscript"\n')
    book.write("refs.bib", bib_text(book.keys))
    for i in range(CHAPTERS):
        book.write(chapter_name(i), chapter_text(i))
    git(root, "init", "-q", "-b", "main")
    git(root, "-c", "user.email=soak@example.org", "-c", "user.name=soak", "add", "-A")
    git(root, "-c", "user.email=soak@example.org", "-c", "user.name=soak", "commit", "-qm", "a")
    git(root, "checkout", "-q", "-b", "other")
    for i in SWAPPED:
        book.write(chapter_name(i), chapter_text(i, "x"))
    git(root, "-c", "user.email=soak@example.org", "-c", "user.name=soak", "commit", "-qam", "b")
    git(root, "checkout", "-q", "main")
    return book


def uri_of(root, name):
    return "file://" + os.path.join(root, name)


def run_checker(checker, root, book, failures):
    """The checker's manuscript mode on the same files: the same findings."""
    r = subprocess.run([checker, "--format", "json", "."], cwd=root, capture_output=True,
                       text=True)
    if r.returncode not in (0, 1) or r.stderr.strip():
        failures.append(f"checker: status {r.returncode}: {r.stderr[:300]}")
        return
    labels = book.labels({})
    keys = book.disk_keys()
    for f in json.loads(r.stdout)["files"]:
        with open(os.path.join(root, f["path"])) as fh:
            want = undefined(fh.read(), keys, labels)
        got = published(f["diagnostics"])
        if got != want:
            failures.append(f"checker {f['path']}: {sorted(got)} != {sorted(want)}")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--server", required=True)
    ap.add_argument("--checker", required=True)
    ap.add_argument("--minutes", type=float, default=1.0)
    ap.add_argument("--report")
    ap.add_argument("--seed", type=int, default=1)
    args = ap.parse_args()
    rng = random.Random(args.seed)
    root = tempfile.mkdtemp(prefix="orvel-soak-")
    failures = []
    figures = {"disk_changes": 0, "edits": 0, "requests": 0, "diagnostic_checks": 0,
               "checker_runs": 0, "rss_kb": {}}
    try:
        book = make_book(root)
        server = Server([os.path.abspath(args.server)], root)
        server.wait_reply(server.request("initialize", {
            "processId": None, "rootUri": uri_of(root, ""), "capabilities": {},
            "initializationOptions": {"extended": True}}))
        server.notify("initialized", {})
        texts = {}
        for i in OPEN:
            name = chapter_name(i)
            with open(os.path.join(root, name)) as f:
                texts[name] = f.read()
            server.notify("textDocument/didOpen", {"textDocument": {
                "uri": uri_of(root, name), "languageId": "markdown", "version": 1,
                "text": texts[name]}})
        version = 1
        start = time.monotonic()
        end = start + args.minutes * 60
        next_bib = start + 3
        next_disk = start + 1
        next_checkout = start + 20
        next_checker = start + 5
        on_other = False
        next_edit = start
        marks = [1, 10, 30]
        while time.monotonic() < end and not failures:
            now = time.monotonic()
            minute = (now - start) / 60
            if marks and minute >= marks[0]:
                figures["rss_kb"][marks.pop(0)] = server.rss_kb()
            disk_changed = False
            if now >= next_bib:
                book.rewrite_bib(rng)
                next_bib += 3
                disk_changed = True
            if now >= next_disk:
                i = rng.choice([j for j in range(3, CHAPTERS) if j not in SWAPPED])
                name = chapter_name(i)
                path = os.path.join(root, name)
                what = rng.randrange(4)
                if what == 0 or not os.path.exists(path):  # changed, or made again
                    book.write(name, chapter_text(i, rng.choice(["", "", "y"])))
                elif what == 1:
                    os.remove(path)
                elif what == 2:  # renamed away and back later (made again)
                    os.replace(path, os.path.join(root, f"moved-{name}"))
                else:
                    moved = os.path.join(root, f"moved-{name}")
                    book.write(name, chapter_text(i))
                    if os.path.exists(moved):
                        os.remove(moved)
                next_disk += 1
                disk_changed = True
            if now >= next_checkout:
                git(root, "checkout", "-q", "-f", "main" if on_other else "other")
                on_other = not on_other
                next_checkout += 20
                disk_changed = True
            if disk_changed:
                figures["disk_changes"] += 1
                # Let the file system settle, then the next change of an open chapter must see it.
                time.sleep(0.05)
                name = chapter_name(rng.choice(OPEN))
                uri = uri_of(root, name)
                i = int(name[2:5])
                refs = " ".join(f"@sec:c{rng.randrange(CHAPTERS):03d} [@k{rng.randrange(CHAPTERS):03d}]"
                                for _ in range(6))
                texts[name] = chapter_text(i) + "\nSee " + refs + ".\n"
                with server.lock:
                    seen = server.sequence
                version += 1
                server.notify("textDocument/didChange", {
                    "textDocument": {"uri": uri, "version": version},
                    "contentChanges": [{"text": texts[name]}]})
                figures["edits"] += 1
                # The server handles messages in order and answers hover at once: once this
                # answer is in, the last diagnostics of the chapter are those of the change (the
                # typing's earlier changes may still have been publishing when it was sent).
                barrier = server.request("textDocument/hover", {
                    "textDocument": {"uri": uri}, "position": {"line": 0, "character": 0}})
                figures["requests"] += 1
                if server.wait_reply(barrier) is None:
                    failures.append(f"no answer to hover of {name}")
                    break
                with server.lock:
                    seq, diags = server.diagnostics.get(uri, (0, None))
                if diags is None or seq <= seen:
                    failures.append(f"no diagnostics for {name} after a change on disk")
                    break
                want = undefined(texts[name], book.disk_keys(), book.labels(texts))
                got = published(diags)
                figures["diagnostic_checks"] += 1
                if got != want:
                    failures.append(f"{name}: published {sorted(got - want)} more and "
                                    f"{sorted(want - got)} fewer than the files say")
            # Typing: one change of an open chapter, then now and then a request.
            name = chapter_name(rng.choice(OPEN))
            uri = uri_of(root, name)
            texts[name] += rng.choice(["w", "a", "v", "e", " ", ".", "\n"])
            version += 1
            server.notify("textDocument/didChange", {
                "textDocument": {"uri": uri, "version": version},
                "contentChanges": [{"text": texts[name]}]})
            figures["edits"] += 1
            if rng.random() < 0.3:
                lines = texts[name].count("\n")
                pos = {"line": rng.randrange(lines + 1), "character": rng.randrange(40)}
                method = rng.choice(["textDocument/documentSymbol", "textDocument/completion",
                                     "textDocument/hover"])
                params = {"textDocument": {"uri": uri}}
                if method != "textDocument/documentSymbol":
                    params["position"] = pos
                server.request(method, params)
                figures["requests"] += 1
            if now >= next_checker:
                run_checker(os.path.abspath(args.checker), root, book, failures)
                figures["checker_runs"] += 1
                next_checker += 5
            # 20 changes a second: kept to the clock, so that a slow step is caught up after.
            next_edit += 0.05
            time.sleep(max(0.0, next_edit - time.monotonic()))
            if server.proc.poll() is not None:
                failures.append(f"the server ended with status {server.proc.returncode}")
        figures["rss_kb"]["end"] = server.rss_kb()
        # Every request answered.
        with server.lock:
            server.lock.wait_for(lambda: not server.pending, 30)
            unanswered = sorted(server.pending)
        if unanswered:
            failures.append(f"{len(unanswered)} requests left without an answer")
        server.wait_reply(server.request("shutdown", None))
        server.notify("exit", None)
        server.proc.wait(timeout=30)
        time.sleep(0.2)
        if server.stderr:
            failures.append("standard error: " + "".join(server.stderr)[:500])
        rss = figures["rss_kb"]
        later = [v for k, v in rss.items() if k != 1]
        if 1 in rss and later and max(later) > rss[1] * 1.10:
            failures.append(f"resident memory grew past 10 %: {rss}")
    finally:
        shutil.rmtree(root, ignore_errors=True)
    figures["failures"] = failures
    text = json.dumps(figures, indent=2)
    print(text)
    if args.report:
        with open(args.report, "w") as f:
            f.write(text + "\n")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
