"""The error that the Tracker raises when a call of the library fails."""

from . import capi


def result_text(code):
    """The library's short English text for a result code (ocutrax_result_text)."""
    return capi.library().ocutrax_result_text(int(code)).decode("utf-8", "replace")


class OcutraxError(Exception):
    """A call of the library failed.

    code is the library's result code (a negative code, 1000 for no answer in time, or a
    Windows Sockets error number above 10000), text the library's text for it, call what was
    asked, and detail what the tracker said about it, when it said anything.
    """

    def __init__(self, code, call, detail=""):
        self.code = int(code)
        self.call = call
        self.text = result_text(self.code)
        self.detail = detail
        message = f"{call}: {self.text} ({self.code})"
        if detail:
            message += f": {detail}"
        super().__init__(message)
