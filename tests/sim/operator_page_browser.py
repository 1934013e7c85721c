#!/usr/bin/python3
"""The operator page in a real browser: headless Chromium opens the page of a running
ocutrax-tracker-sim while a display computer (libocutrax, called here through ctypes) connects,
enters setup, calibrates and records, and the page shows each step and acts as the operator.

  operator_page_browser.py SIMULATOR LIBOCUTRAX SCRIPTS_DIR

It opens sockets and a browser, so it runs only inside a private network namespace
(tests/net/isolated), as CTest runs it.
"""
import ctypes
import json
import os
import subprocess
import sys
import tempfile
import time
import unittest

SIMULATOR, LIBRARY, SCRIPTS = sys.argv[1:4] if len(sys.argv) >= 4 else (None, None, None)
if SCRIPTS:
    sys.path.insert(0, SCRIPTS)

BUTTON_CODE = 0xFF00
OPEN_SUCCESS = -1
LINK_SAMPLES, LINK_EVENTS = 0x0004, 0x0008
SETUP_MENU, CALIBRATION, USER_MENU_1, RECORDING = 3, 11, 5, 14


def wait_until(what, check, timeout=10.0):
    """The first true value of check() within timeout seconds; fails the test otherwise."""
    deadline = time.monotonic() + timeout
    while True:
        value = check()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(0.02)


def load_library(path):
    lib = ctypes.CDLL(path)
    i16, u16, p = ctypes.c_int16, ctypes.c_uint16, ctypes.POINTER
    signatures = {
        "open_ocutrax_system": (i16, [u16, ctypes.c_char_p]),
        "close_ocutrax_system": (None, []),
        "ocutrax_open": (i16, []),
        "ocutrax_start_setup": (i16, []),
        "ocutrax_wait_for_mode_ready": (i16, [ctypes.c_uint32]),
        "ocutrax_tracker_mode": (i16, []),
        "ocutrax_data_start": (i16, [u16, i16]),
        "ocutrax_flush_keybuttons": (i16, [i16]),
        "ocutrax_read_keybutton": (u16, [p(u16), p(i16), p(u16), p(ctypes.c_uint32)]),
        "ocutrax_target_check": (i16, [p(i16), p(i16)]),
        "ocutrax_user_menu_selection": (i16, []),
    }
    for name, (result, arguments) in signatures.items():
        function = getattr(lib, name)
        function.restype = result
        function.argtypes = arguments
    return lib


class OperatorPageInBrowser(unittest.TestCase):
    """One session, step by step, as an operator would see it."""

    @classmethod
    def setUpClass(cls):
        if os.environ.get("OCUTRAX_NETNS") != "1":
            raise RuntimeError("refusing to open sockets outside a private network namespace: "
                               "run it through tests/net/isolated")
        from headless_chromium import Browser
        cls.sim = subprocess.Popen([SIMULATOR, "--http", "127.0.0.1:0", "--settle-ms", "5"],
                                   stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        # Stopped also when a later step of the set-up fails (tearDownClass then never runs), so
        # that no simulator outlives the test.
        cls.addClassCleanup(cls.stop_simulator)
        cls.url = None
        deadline = time.monotonic() + 10
        while cls.url is None and time.monotonic() < deadline:
            line = cls.sim.stdout.readline()
            if not line:
                break
            if "operator page at " in line:
                cls.url = line.split("operator page at ", 1)[1].strip()
        if cls.url is None:
            raise RuntimeError("the simulator did not print its operator page's address")
        cls.lib = load_library(LIBRARY)
        cls.browser = Browser()
        cls.driver = cls.browser.driver

    @classmethod
    def tearDownClass(cls):
        cls.lib.close_ocutrax_system()
        cls.browser.quit()

    @classmethod
    def stop_simulator(cls):
        cls.sim.terminate()
        try:
            cls.sim.wait(10)
        except subprocess.TimeoutExpired:
            cls.sim.kill()
            cls.sim.wait()

    # ---- Helpers ---------------------------------------------------------------------------

    def text(self, element_id):
        return self.driver.find_element("id", element_id).text

    def shows(self, element_id, words):
        return wait_until(f"#{element_id} to show {words!r} (it shows {self.text(element_id)!r})",
                          lambda: words in self.text(element_id))

    def fetch(self, method, path, body=None, content_type="application/json"):
        """A request from the page itself: (status, JSON answer)."""
        result = self.driver.execute_async_script(
            """
            const [method, path, body, type, done] = arguments;
            const init = {method, headers: {"Content-Type": type}};
            if (body !== null) init.body = body;
            fetch(path, init).then(async (r) => done([r.status, await r.text()]))
                             .catch((e) => done([0, String(e)]));
            """, method, path, body, content_type)
        status, text = result
        return status, json.loads(text) if text.startswith("{") else text

    def state(self):
        status, frame = self.fetch("GET", "/api/state")
        self.assertEqual(status, 200)
        return frame["state"]

    def read_buttons(self, count, timeout=5.0):
        """The next count button events the library queued: (button, state) pairs."""
        events = []
        deadline = time.monotonic() + timeout
        while len(events) < count and time.monotonic() < deadline:
            modifier, state = ctypes.c_uint16(), ctypes.c_int16()
            code = self.lib.ocutrax_read_keybutton(ctypes.byref(modifier), ctypes.byref(state),
                                                   None, None)
            if code == BUTTON_CODE:
                events.append((modifier.value, state.value))
            elif code == 0:
                time.sleep(0.01)
        return events

    # ---- The session, in order ---------------------------------------------------------------

    def test_a_session_seen_and_operated_from_the_page(self):
        d = self.driver
        d.get(self.url)
        self.shows("mode", "idle")
        self.shows("link", "live")
        self.assertEqual(self.text("display-computer"), "none")

        # The library connects and enters setup: the page follows.
        self.assertEqual(self.lib.open_ocutrax_system(0, None), OPEN_SUCCESS)
        self.assertEqual(self.lib.ocutrax_open(), 0)
        self.shows("display-computer", "127.0.0.1:")
        self.assertEqual(self.lib.ocutrax_start_setup(), 0)
        self.assertEqual(self.lib.ocutrax_wait_for_mode_ready(2000), 1)
        self.shows("mode", "setup menu (3)")
        self.shows("log", "setup_menu_mode")

        # The operator starts a calibration with the C key and accepts the first target.
        d.find_element("css selector", 'button.key[data-key="0x0063"]').click()
        self.shows("targets-line", "calibration: target 1 of 9")
        first = wait_until("the library to see a target", self.target)
        d.find_element("id", "accept").click()
        self.shows("targets-line", "target 2 of 9")
        wait_until("the library to see the second target",
                   lambda: (t := self.target()) and t != first)
        d.find_element("css selector", 'button.key[data-key="0x001B"]').click()
        self.shows("mode", "setup menu (3)")
        self.shows("result-line", "calibration aborted")

        # Recording: both eyes' cursors move over the display area.
        self.lib.ocutrax_flush_keybuttons(1)
        self.assertEqual(self.lib.ocutrax_data_start(LINK_SAMPLES | LINK_EVENTS, 1), 0)
        self.assertEqual(self.lib.ocutrax_wait_for_mode_ready(2000), 1)
        self.shows("mode", "recording (14)")
        positions = set()
        deadline = time.monotonic() + 1.5
        while time.monotonic() < deadline:
            cursor = d.find_element("id", "gaze-0")
            if cursor.get_attribute("hidden") is None:
                positions.add((cursor.get_attribute("cx"), cursor.get_attribute("cy")))
            time.sleep(0.03)
        self.assertGreater(len(positions), 5, "the gaze cursor did not move")
        self.assertIsNone(d.find_element("id", "gaze-1").get_attribute("hidden"))

        # A click on response button 3 is a press and a release the library reads.
        d.find_element("id", "button-3").click()
        self.assertEqual(self.read_buttons(2), [(3, 10), (3, -1)])
        self.shows("log", "button 3 released")

        # Malformed actions are refused and change nothing.
        before = self.state()
        for body, content_type, status in [
            ('{"command": "press", "arguments": [3]}', "application/json", 400),
            ('{"command": "press"', "application/json", 400),
            ('["press", "3"]', "application/json", 400),
            ('{"command": "press", "arguments": ["3"], "then": "more"}', "application/json", 400),
            ('{"command": "press", "arguments": ["16"]}', "application/json", 400),
            ('{"command": "quit"}', "application/json", 400),
            ('{"command": "press", "arguments": ["3"]}', "text/plain", 415),
            ('{"command": "press", "arguments": ["' + "3" * 2000 + '"]}', "application/json",
             413),
        ]:
            got, answer = self.fetch("POST", "/api/action", body, content_type)
            self.assertEqual(got, status, f"{body[:60]} as {content_type}: {answer}")
        self.assertEqual(self.fetch("PUT", "/api/action", "{}")[0], 405)
        after = self.state()
        for field in ["mode", "buttons", "faults", "input", "connection"]:
            self.assertEqual(after[field], before[field], field)
        self.assertEqual(self.read_buttons(1, timeout=0.3), [])

        # The operator aborts the recording; record exit is locked, so the user menu opens, and
        # a key typed on the page's keyboard selects in it.
        d.find_element("id", "abort").click()
        self.shows("mode", "user menu 1 (5)")
        wait_until("the library to see the user menu",
                   lambda: self.lib.ocutrax_tracker_mode() == USER_MENU_1)
        d.find_element("id", "keyboard").send_keys("2")
        wait_until("the menu selection", lambda: self.lib.ocutrax_user_menu_selection() == 2)

        # A fault set on the page is the tracker's.
        d.find_element("id", "fault-busy").click()
        self.shows("faults", "busy")
        self.assertTrue(self.state()["faults"]["busy"])

    def test_the_screenshot_script_saves_the_page(self):
        with tempfile.TemporaryDirectory() as work:
            out = os.path.join(work, "page.png")
            done = subprocess.run([os.path.join(SCRIPTS, "operator-page-screenshot"), self.url,
                                   out, "--size", "800x600", "--settle-ms", "0"],
                                  capture_output=True, text=True, timeout=60)
            self.assertEqual(done.returncode, 0, done.stderr)
            with open(out, "rb") as f:
                png = f.read()
        self.assertEqual(png[:8], b"\x89PNG\r\n\x1a\n")
        self.assertEqual(int.from_bytes(png[16:20], "big"), 800)

    def target(self):
        x, y = ctypes.c_int16(), ctypes.c_int16()
        if self.lib.ocutrax_target_check(ctypes.byref(x), ctypes.byref(y)) != 1:
            return None
        return (x.value, y.value)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
