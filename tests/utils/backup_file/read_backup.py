#!/usr/bin/env python3
# An independent reader of a Quorvant backup file, written from docs/backup-format.md alone:
# prints the decrypted JSON. Usage: read_backup.py FILE PASSWORD
import hashlib
import sys

from cryptography.hazmat.primitives.ciphers.aead import AESGCM

data = open(sys.argv[1], "rb").read()
password = sys.argv[2].encode()
assert data[:8] == b"QVBACKUP", "magic"
assert data[8] == 1 and data[9] == 1, "version 1, scrypt"
log2n, r, p = data[10], data[11], data[12]
salt, nonce = data[13:29], data[29:41]
verifier, check = data[41:57], data[57:65]
header = data[:65]
assert hashlib.sha256(header[:57]).digest()[:8] == check, "header check"
derived = hashlib.scrypt(password, salt=salt, n=1 << log2n, r=r, p=p, dklen=48,
                         maxmem=256 * 1024 * 1024 + 2 * 1024 * 1024)
assert derived[32:] == verifier, "verifier"
plain = AESGCM(derived[:32]).decrypt(nonce, data[65:], header)
sys.stdout.write(plain.decode("utf-8"))
