"""Orca, the desktop's screen reader, on the session's accessibility bus, with
what it would speak written to its debug log instead of a voice: the lines
"SPEECH OUTPUT: '...'" of that log are what a user would hear."""

import os
import re
import subprocess
import tempfile
import time

# The utterance, without the voice settings Orca logs after it.
SPOKEN = re.compile(r"SPEECH OUTPUT: '(.*?)'\s*(?:\{.*)?$")

# Orca writes its debug log through a buffer it flushes only now and then: it
# is started with the log opened line by line, so each utterance can be read
# as it is said.
LINE_BUFFERED_ORCA = """
import builtins, runpy, sys
log = sys.argv[sys.argv.index("--debug-file") + 1]
real_open = builtins.open
def open_log(file, mode="r", *args, **kwargs):
    if file == log and "w" in mode:
        return real_open(file, mode, buffering=1, encoding="utf-8")
    return real_open(file, mode, *args, **kwargs)
builtins.open = open_log
sys.argv[0] = "/usr/bin/orca"
runpy.run_path("/usr/bin/orca", run_name="__main__")
"""


class OrcaSpeech:
    def __init__(self, drain, timeout):
        self._drain = drain
        self._timeout = timeout
        self._folder = tempfile.mkdtemp(prefix="orca-")
        self.log_path = os.path.join(self._folder, "orca.log")
        self._process = None
        self._read = 0
        self._heard = []

    def start(self):
        # No voice, no braille, no windows of its own: only what it says, into the log.
        command = ["/usr/bin/python3", "-c", LINE_BUFFERED_ORCA, "--debug", "--debug-file", self.log_path, "-u", os.path.join(self._folder, "prefs"),
                   "-d", "speech", "-d", "braille", "-d", "braille-monitor"]
        self._process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.wait_for_log("Orca to start", lambda text: "ORCA: Starting registry" in text)

    def wait_for_log(self, what, test):
        deadline = time.monotonic() + self._timeout
        while time.monotonic() < deadline:
            self._drain()
            if self._process.poll() is not None:
                raise RuntimeError("Orca ended (exit status %s)" % self._process.returncode)
            try:
                with open(self.log_path, encoding="utf-8", errors="replace") as log:
                    if test(log.read()):
                        return
            except FileNotFoundError:
                pass
            time.sleep(0.05)
        raise RuntimeError("waited %d s for %s" % (self._timeout, what))

    def _take_in(self):
        try:
            with open(self.log_path, encoding="utf-8", errors="replace") as log:
                log.seek(self._read)
                text = log.read()
                self._read = log.tell()
        except FileNotFoundError:
            return
        for line in text.splitlines():
            match = SPOKEN.search(line)
            if match:
                self._heard.append(match.group(1))

    def mark(self):
        """Where the speech heard from now on starts."""
        self._take_in()
        return len(self._heard)

    def heard_since(self, mark):
        self._take_in()
        return self._heard[mark:]

    def wait_heard(self, mark, what, *fragments):
        """Waits until one utterance since `mark` holds every fragment; that utterance."""
        deadline = time.monotonic() + self._timeout
        while time.monotonic() < deadline:
            self._drain()
            for utterance in self.heard_since(mark):
                if all(fragment.lower() in utterance.lower() for fragment in fragments):
                    return utterance
            time.sleep(0.05)
        raise RuntimeError("Orca never said %s (%s); it said: %s"
                           % (what, " + ".join(fragments), " | ".join(self.heard_since(mark)) or "nothing"))

    def stop(self):
        if self._process and self._process.poll() is None:
            self._process.terminate()
            try:
                self._process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self._process.kill()
                self._process.wait()
