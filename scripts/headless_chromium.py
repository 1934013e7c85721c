"""Headless Chromium under Selenium, for the operator page's browser test and its screenshot.

Chromium is found through OCUTRAX_CHROMIUM (its binary) or on PATH (chromium,
chromium-browser), its driver through OCUTRAX_CHROMEDRIVER or on PATH (chromedriver). Each
browser gets a fresh profile directory, removed when it quits, and the switches that keep it
from reaching out to the network on its own (updates, sync, QUIC). Run it only inside a private
network namespace (tests/net/isolated), like everything else that opens a socket.
"""
import os
import shutil
import tempfile

from selenium import webdriver
from selenium.webdriver.chrome.service import Service


def _find(setting, names, what):
    path = os.environ.get(setting)
    if path:
        if not os.access(path, os.X_OK):
            raise RuntimeError(f"{setting}={path} is not an executable {what}")
        return path
    for name in names:
        found = shutil.which(name)
        if found:
            return found
    raise RuntimeError(f"no {what} found: install Debian's chromium and chromium-driver "
                       f"(scripts/install-deps), or set {setting}")


class Browser:
    """A headless Chromium driven by Selenium; use it in a with statement."""

    def __init__(self, width=1400, height=1000):
        self._profile = tempfile.mkdtemp(prefix="ocutrax-chromium-")
        options = webdriver.ChromeOptions()
        options.binary_location = _find("OCUTRAX_CHROMIUM", ["chromium", "chromium-browser"],
                                        "Chromium")
        for switch in ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                       "--disable-background-networking", "--disable-component-update",
                       "--disable-sync",
                       f"--user-data-dir={self._profile}", f"--window-size={width},{height}"]:
            options.add_argument(switch)
        # Chromium's sandbox refuses to run as root; as anyone else it stays on.
        if os.geteuid() == 0:
            options.add_argument("--no-sandbox")
        # A sanitizer's runtime that the interpreter was started with (LD_PRELOAD, in the tests
        # of a sanitizer build) is for the library it loads, not for the browser.
        environment = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
        service = Service(_find("OCUTRAX_CHROMEDRIVER", ["chromedriver"], "ChromeDriver"),
                          env=environment)
        try:
            self.driver = webdriver.Chrome(service=service, options=options)
        except Exception:
            shutil.rmtree(self._profile, ignore_errors=True)
            raise

    def __enter__(self):
        return self.driver

    def __exit__(self, *exc):
        self.quit()

    def quit(self):
        try:
            self.driver.quit()
        finally:
            shutil.rmtree(self._profile, ignore_errors=True)
