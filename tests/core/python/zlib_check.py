"""zlib-format compression done by Python's own zlib, for the payload compression tests.

  zlib_check.py compress INPUT OUTPUT_PREFIX   writes OUTPUT_PREFIX.<level> for levels 0, 1, 6, 9
  zlib_check.py decompress INPUT OUTPUT        inflates a zlib stream
"""
import sys
import zlib


def main():
    mode, source, target = sys.argv[1:4]
    data = open(source, "rb").read()
    if mode == "compress":
        for level in (0, 1, 6, 9):
            open(f"{target}.{level}", "wb").write(zlib.compress(data, level))
    else:
        open(target, "wb").write(zlib.decompress(data))


if __name__ == "__main__":
    main()
