"""Headless Chromium driven over the DevTools protocol on a pipe.

No package beyond Python and Debian's chromium: the protocol's messages are
JSON texts ended by a NUL byte, read by Chromium from descriptor 3 and
written by it to descriptor 4 (--remote-debugging-pipe).
"""

import base64
import fcntl
import json
import os
import select
import shutil
import subprocess
import tempfile

# Without the background-networking flags Chromium tries to reach the
# network at every start.
FLAGS = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
         "--disable-background-networking", "--disable-component-update", "--disable-sync",
         "--disable-extensions", "--hide-scrollbars", "--mute-audio"]


def find_chromium():
    """The browser named by QUILLMAR_CHROMIUM, else chromium (or a namesake) on PATH."""
    named = os.environ.get("QUILLMAR_CHROMIUM")
    if named:
        return shutil.which(named)
    for name in ("chromium", "chromium-browser", "google-chrome", "chrome"):
        found = shutil.which(name)
        if found:
            return found
    return None


class BrowserError(Exception):
    pass


class Browser:
    """One headless Chromium with a fresh, empty profile; use it in a with block."""

    def __init__(self, executable, timeout=60):
        self.profile = tempfile.mkdtemp(prefix="quillmar-chromium-")
        to_child_r, self.to_child = os.pipe()
        self.from_child, from_child_w = os.pipe()
        args = [executable] + FLAGS + ["--user-data-dir=" + self.profile,
                                       "--remote-debugging-pipe", "about:blank"]
        # The sandbox refuses to start as root; only then is it turned off.
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            args.append("--no-sandbox")

        def pipes_at_3_and_4():
            # Both ends move above 4 first, so that neither overwrites the other.
            r = fcntl.fcntl(to_child_r, fcntl.F_DUPFD, 10)
            w = fcntl.fcntl(from_child_w, fcntl.F_DUPFD, 10)
            os.dup2(r, 3)
            os.dup2(w, 4)

        # Descriptors 3 and 4 are kept open for Chromium, whatever they held here.
        self.proc = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL, preexec_fn=pipes_at_3_and_4,
                                     pass_fds=(3, 4))
        os.close(to_child_r)
        os.close(from_child_w)
        self.timeout = timeout
        self.buffer = b""
        self.next_id = 0
        self.events = []

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        if self.proc.poll() is None:
            try:
                self.send("Browser.close")
            except (BrowserError, OSError):
                pass
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        for fd in (self.to_child, self.from_child):
            try:
                os.close(fd)
            except OSError:
                pass
        shutil.rmtree(self.profile, ignore_errors=True)

    def _message(self):
        while b"\0" not in self.buffer:
            ready, _, _ = select.select([self.from_child], [], [], self.timeout)
            if not ready:
                raise BrowserError("no answer from Chromium within %d seconds" % self.timeout)
            chunk = os.read(self.from_child, 1 << 20)
            if not chunk:
                raise BrowserError("Chromium ended (exit status %s)" % self.proc.poll())
            self.buffer += chunk
        text, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(text)

    def send(self, method, session=None, **params):
        """Sends one command and returns its result; events that come first are kept."""
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params}
        if session:
            message["sessionId"] = session
        os.write(self.to_child, json.dumps(message).encode() + b"\0")
        while True:
            answer = self._message()
            if answer.get("id") == self.next_id:
                if "error" in answer:
                    raise BrowserError("%s: %s" % (method, answer["error"].get("message")))
                return answer.get("result", {})
            self.events.append(answer)

    def wait_for(self, method, session):
        """Waits for an event of the page, kept or still to come."""
        while True:
            for i, event in enumerate(self.events):
                if event.get("method") == method and event.get("sessionId") == session:
                    return self.events.pop(i)
            self.events.append(self._message())

    def open(self, url, width, height, dark=False):
        """A new page of `width` x `height` CSS pixels as a phone or desktop shows it."""
        target = self.send("Target.createTarget", url="about:blank")["targetId"]
        page = Page(self, self.send("Target.attachToTarget", targetId=target,
                                    flatten=True)["sessionId"])
        # mobile: the page is laid out as a phone does it, by its viewport meta tag.
        page.send("Emulation.setDeviceMetricsOverride", width=width, height=height,
                  deviceScaleFactor=1, mobile=width < 600)
        page.send("Emulation.setEmulatedMedia", features=[
            {"name": "prefers-color-scheme", "value": "dark" if dark else "light"}])
        page.send("Network.enable")
        page.send("Page.enable")
        page.send("Page.navigate", url=url)
        self.wait_for("Page.loadEventFired", page.session)
        return page


class Page:
    def __init__(self, browser, session):
        self.browser = browser
        self.session = session

    def send(self, method, **params):
        return self.browser.send(method, self.session, **params)

    def evaluate(self, expression):
        """The value of a JavaScript expression, passed back as JSON."""
        result = self.send("Runtime.evaluate", expression=expression, returnByValue=True)
        if "exceptionDetails" in result:
            raise BrowserError("script failed: %s" % result["exceptionDetails"])
        return result["result"].get("value")

    def requests(self):
        """The URLs the page asked for so far."""
        return [e["params"]["request"]["url"] for e in self.browser.events
                if e.get("method") == "Network.requestWillBeSent"
                and e.get("sessionId") == self.session]

    def screenshot(self, width, height):
        """PNG bytes of the page's top `width` x `height` CSS pixels, beyond the window too."""
        data = self.send("Page.captureScreenshot", format="png", captureBeyondViewport=True,
                         clip={"x": 0, "y": 0, "width": width, "height": height, "scale": 1})
        return base64.b64decode(data["data"])
