#!/usr/bin/env python3
# Usage: make_low_cost_seeds.py tests/utils/account_files/data fuzz/account_files/corpus
# Low-cost encrypted seeds for the fuzz target, made with Python's cryptography package from the
# real plain exports (same accounts, key derivation costs the fuzz bounds allow).
import json, os, struct, base64, sys
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
from cryptography.hazmat.primitives.kdf.scrypt import Scrypt
from cryptography.hazmat.primitives.kdf.pbkdf2 import PBKDF2HMAC
from cryptography.hazmat.primitives import hashes
src, out = sys.argv[1], sys.argv[2]
pw = b"test"
plain = json.load(open(f"{src}/aegis_plain.json"))
master = os.urandom(32); salt = os.urandom(32); n1 = os.urandom(12); n2 = os.urandom(12)
k = Scrypt(salt=salt, length=32, n=1024, r=8, p=1).derive(pw)
wrapped = AESGCM(k).encrypt(n1, master, None)
db = AESGCM(master).encrypt(n2, json.dumps(plain["db"]).encode(), None)
vault = {"version": 1, "header": {"slots": [{"type": 1, "uuid": "00000000-0000-0000-0000-000000000001",
  "key": wrapped[:-16].hex(), "key_params": {"nonce": n1.hex(), "tag": wrapped[-16:].hex()},
  "n": 1024, "r": 8, "p": 1, "salt": salt.hex(), "repaired": True}],
  "params": {"nonce": n2.hex(), "tag": db[-16:].hex()}}, "db": base64.b64encode(db[:-16]).decode()}
open(f"{out}/aegis_low_cost.json", "w").write(json.dumps(vault, indent=4))
entries = open(f"{src}/andotp_plain.json", "rb").read()
salt = os.urandom(12); nonce = os.urandom(12)
k = PBKDF2HMAC(algorithm=hashes.SHA1(), length=32, salt=salt, iterations=1000).derive(pw)
open(f"{out}/andotp_low_cost.bin", "wb").write(struct.pack(">I", 1000) + salt + nonce + AESGCM(k).encrypt(nonce, entries, None))
