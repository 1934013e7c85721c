"""ocutrax-data-convert FILE...: a tracker's data file as tab-separated tables.

For each FILE it writes FILE.samples.tsv, FILE.events.tsv, FILE.messages.tsv and
FILE.recordings.tsv beside it, one header row of column names and one row per line of the file
(the columns of ocutrax.datafile). A value the file does not have is an empty cell, which R
(read.delim), MATLAB (readtable) and spreadsheets read as missing; a text with a double quote
is quoted, with the quote doubled. A file with a bad line is reported with the line's number and
nothing is written for it.

    python3 -m ocutrax.convert FILE...
"""

import argparse
import csv
import math
import os
import sys

from . import datafile


def _cell(value):
    if isinstance(value, float):
        if math.isnan(value):
            return ""
        if value.is_integer():
            return str(int(value))
        return repr(value)
    return str(value)


def write_table(array, path):
    """Writes a structured array as a tab-separated table; the file appears whole or not at
    all."""
    temporary = f"{path}.partial"
    try:
        with open(temporary, "w", encoding="utf-8", newline="") as f:
            writer = csv.writer(f, dialect="excel-tab", lineterminator="\n")
            writer.writerow(array.dtype.names)
            for row in array.tolist():
                writer.writerow([_cell(v) for v in row])
        os.replace(temporary, path)
    except BaseException:
        if os.path.exists(temporary):
            os.unlink(temporary)
        raise


def convert(path):
    """Reads the data file and writes its tables beside it; returns the paths written."""
    data = datafile.read(path)
    written = []
    for name in datafile.TABLES:
        out = f"{path}.{name}.tsv"
        write_table(getattr(data, name), out)
        written.append(out)
    return written


def main(argv=None):
    parser = argparse.ArgumentParser(
        prog="ocutrax-data-convert",
        description="Writes a tracker's data file as tab-separated tables beside it: "
        "FILE.samples.tsv, FILE.events.tsv, FILE.messages.tsv and FILE.recordings.tsv.",
    )
    parser.add_argument("files", nargs="+", metavar="FILE", help="a data file copied home")
    arguments = parser.parse_args(argv)
    failed = False
    for path in arguments.files:
        try:
            for out in convert(path):
                print(out)
        except (datafile.DataFileError, OSError) as error:
            print(f"ocutrax-data-convert: {error}", file=sys.stderr)
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
