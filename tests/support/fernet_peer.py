#!/usr/bin/env python3
"""Independent Fernet peer for tests, built on Python's `cryptography`.

  make-files KEYFILE PWFILE [--reuse-key]
      Reads a JSON list of [site, password] pairs from standard input and writes a key file
      (a new key, 44 bytes, no line end; with --reuse-key the key already in KEYFILE) and a
      password file: json.dump of site -> token with indent 4, as the vault lays it out.
  decrypt-all KEYFILE PWFILE
      Prints the password file's entries, decrypted, as a JSON list of [site, password]
      pairs in file order (ASCII JSON).
"""
import json
import sys

from cryptography.fernet import Fernet


def make_files(key_path, password_path, reuse_key):
    entries = json.load(sys.stdin)
    if reuse_key:
        with open(key_path, "rb") as f:
            key = f.read()
    else:
        key = Fernet.generate_key()
        with open(key_path, "wb") as f:
            f.write(key)
    fernet = Fernet(key)
    tokens = {site: fernet.encrypt(password.encode("utf-8")).decode("ascii")
              for site, password in entries}
    with open(password_path, "w", encoding="ascii", newline="\n") as f:
        json.dump(tokens, f, indent=4)


def decrypt_all(key_path, password_path):
    with open(key_path, "rb") as f:
        fernet = Fernet(f.read())
    with open(password_path, "rb") as f:
        tokens = json.load(f)
    entries = [[site, fernet.decrypt(token.encode("ascii")).decode("utf-8")]
               for site, token in tokens.items()]
    json.dump(entries, sys.stdout)


def main(argv):
    if len(argv) >= 3 and argv[0] == "make-files" and argv[3:] in ([], ["--reuse-key"]):
        make_files(argv[1], argv[2], argv[3:] == ["--reuse-key"])
    elif len(argv) == 3 and argv[0] == "decrypt-all":
        decrypt_all(argv[1], argv[2])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv[1:])
