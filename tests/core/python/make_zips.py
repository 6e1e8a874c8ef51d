"""Writes the archives the zip extractor's tests read, with Python's own zipfile module.

Usage: make_zips.py OUTPUT_FOLDER
Each archive's entries hold text made from the entry's name, so a test can rebuild the expected
contents: contents(name) = (name + "\n") * 200.
"""
import io
import os
import sys
import zipfile


def contents(name):
    return ((name + "\n") * 200).encode("utf-8")


class Unseekable(io.RawIOBase):
    """A write-only stream without seek, which makes zipfile use data descriptors."""

    def __init__(self, target):
        self.target = target

    def writable(self):
        return True

    def write(self, data):
        self.target.write(data)
        return len(data)


def write(path, entries, comment=b"", unseekable=False):
    with open(path, "wb") as out:
        stream = Unseekable(out) if unseekable else out
        with zipfile.ZipFile(stream, "w") as archive:
            for name, method in entries:
                archive.writestr(name, contents(name), compress_type=method)
            archive.comment = comment


def main():
    folder = sys.argv[1]
    deflated = zipfile.ZIP_DEFLATED
    write(os.path.join(folder, "py_deflated.zip"),
          [("data/v2/mapconfig.dat", deflated), ("data/v2/beijing.dat", deflated), ("top.txt", deflated)])
    write(os.path.join(folder, "py_stored.zip"),
          [("first.txt", deflated), ("stored.txt", zipfile.ZIP_STORED), ("last.txt", deflated)])
    write(os.path.join(folder, "py_descriptor.zip"),
          [("one.dat", deflated), ("two.dat", deflated)], unseekable=True)
    write(os.path.join(folder, "py_comment.zip"),
          [("commented.txt", deflated)], comment=b"city package, built " + b"x" * 2000)
    write(os.path.join(folder, "py_hostile.zip"),
          [("../escape.txt", deflated), ("/abs/rooted.txt", deflated), ("dir\\back.txt", deflated),
           ("..", deflated), ("sub/.", deflated), ("ok.txt", deflated)])


if __name__ == "__main__":
    main()
