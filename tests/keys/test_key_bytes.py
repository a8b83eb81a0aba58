#!/usr/bin/env python3
"""Whether files hold the public PIN pad test keys in any form: their bytes, their hexadecimal
text in either case, UTF-16, base64, and each key's 8-byte parts, which a triple-length key is
sent and kept as. A release must hold none; a build for tests shows that the search finds them.

  test_key_bytes.py none|some <file>...
"""
import base64
import sys

KEYS = [b"TVDXMK01", b"TVDXMK01TVDXMK01", b"KQZW_7TRP_VAULTBOXMNQRSX"]


def forms(key):
    for part in [key] + [key[i:i + 8] for i in range(0, len(key), 8)]:
        yield part
        yield part.hex().encode()
        yield part.hex().upper().encode()
        yield part.decode("ascii").encode("utf-16-le")
        yield part.hex().upper().encode("utf-16-le")
        yield base64.b64encode(part)


def found(path):
    data = open(path, "rb").read()
    return sorted({form for key in KEYS for form in forms(key) if form in data})


def main():
    expected, files = sys.argv[1], sys.argv[2:]
    status = 0
    for path in files:
        hits = found(path)
        if expected == "none" and hits:
            print(f"{path} holds the public test keys: {len(hits)} forms of them")
            status = 1
        elif expected == "some" and not hits:
            print(f"{path} holds no public test key, though its build has them")
            status = 1
        else:
            print(f"{path}: {'no test key' if not hits else f'{len(hits)} forms of the test keys'}")
    return status


if __name__ == "__main__":
    sys.exit(main())
