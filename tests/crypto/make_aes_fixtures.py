#!/usr/bin/env python3
# make_aes_fixtures.py - builds the cipher test fixtures into a folder: archives made by
# zip and 7z, AES entries (valid, tampered and malformed) written here with an independent
# implementation (hashlib/hmac for PBKDF2 and the MAC, `openssl enc -aes-N-ecb` over the
# little-endian counter blocks for the keystream), and PBKDF2 expected values.
#
# Usage: make_aes_fixtures.py <output folder>
# Writes manifest.txt, one line per fixture:
#   <file> <password hex> <expected result> <plain file or -> <description ...>
import hashlib
import hmac
import os
import random
import shutil
import struct
import subprocess
import sys
import zlib

OUT = sys.argv[1]
TMP = os.path.join(OUT, "work")


def run(cmd, **kw):
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, **kw)


def plain_data():
    # Incompressible bytes followed by text, so Deflate really compresses part of it; the
    # odd length leaves a partial last AES block.
    r = random.Random(1951)
    return bytes(r.getrandbits(8) for _ in range(20011)) + b"The quick brown fox. " * 1500


def keystream(key, blocks):
    counters = b"".join(i.to_bytes(16, "little") for i in range(1, blocks + 1))
    res = subprocess.run(
        ["openssl", "enc", "-aes-%d-ecb" % (len(key) * 8), "-nopad", "-K", key.hex()],
        input=counters, check=True, capture_output=True)
    assert len(res.stdout) == len(counters)
    return res.stdout


def aes_entry_data(password, strength, salt, data):
    key_len = 8 * strength + 8
    derived = hashlib.pbkdf2_hmac("sha1", password, salt, 1000, 2 * key_len + 2)
    aes_key, mac_key, verifier = derived[:key_len], derived[key_len:2 * key_len], derived[-2:]
    ks = keystream(aes_key, (len(data) + 15) // 16) if data else b""
    cipher = bytes(a ^ b for a, b in zip(data, ks))
    mac = hmac.new(mac_key, cipher, hashlib.sha1).digest()[:10]
    return salt, verifier, cipher, mac


def write_zip(path, name, method, extra, payload, crc, usize, flags=1, dos_time=0x6000, dos_date=0x5A21):
    """One entry, local header + data + central directory + end record."""
    name_b = name.encode()
    local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 51, flags, method, dos_time, dos_date, crc,
                        len(payload), usize, len(name_b), len(extra)) + name_b + extra
    central = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 0x033F, 51, flags, method, dos_time,
                          dos_date, crc, len(payload), usize, len(name_b), len(extra), 0, 0, 0,
                          0o100644 << 16, 0) + name_b + extra
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 1, 1, len(central), len(local) + len(payload), 0)
    with open(path, "wb") as f:
        f.write(local + payload + central + end)


def aes_extra(strength, method, version=2, vendor=b"AE"):
    return struct.pack("<HHH2sBH", 0x9901, 7, version, vendor, strength, method)


def main():
    shutil.rmtree(OUT, ignore_errors=True)
    os.makedirs(TMP)
    data = plain_data()
    with open(os.path.join(OUT, "plain.bin"), "wb") as f:
        f.write(data)
    shutil.copy(os.path.join(OUT, "plain.bin"), os.path.join(TMP, "plain.bin"))
    lines = []

    # Traditional cipher: Info-ZIP always writes a data descriptor for encrypted entries;
    # 7z does not. The unencrypted twins carry the same compressed bytes.
    run(["zip", "-q", "-0", "-P", "secret", "../zip_stored.zip", "plain.bin"], cwd=TMP)
    run(["zip", "-q", "-9", "-P", "secret", "../zip_deflate.zip", "plain.bin"], cwd=TMP)
    run(["zip", "-q", "-9", "../zip_deflate_plain.zip", "plain.bin"], cwd=TMP)
    with open(os.path.join(OUT, "zip_piped.zip"), "wb") as out:
        subprocess.run(["zip", "-q", "-0", "-P", "pw", "-", "-"], input=data, stdout=out, check=True)
    run(["7z", "a", "-tzip", "-mx0", "-mem=ZipCrypto", "-psecret", "../7z_zipcrypto.zip", "plain.bin"], cwd=TMP)
    lines += ["zip_stored.zip %s ok plain.bin zip -0 -P, data descriptor" % b"secret".hex(),
              "zip_deflate.zip %s ok zip_deflate_plain.zip zip -9 -P, data descriptor" % b"secret".hex(),
              "zip_piped.zip %s ok plain.bin zip from a pipe" % b"pw".hex(),
              "7z_zipcrypto.zip %s ok plain.bin 7z ZipCrypto, no data descriptor" % b"secret".hex()]

    # AES by 7z: stored and Deflate for each strength; the Deflate twins without a
    # password have the same compressed stream.
    for bits in (128, 192, 256):
        pw = "Pa55-%d" % bits
        run(["7z", "a", "-tzip", "-mx0", "-mem=AES%d" % bits, "-p" + pw, "../7z_aes%d_stored.zip" % bits,
             "plain.bin"], cwd=TMP)
        run(["7z", "a", "-tzip", "-mx5", "-mem=AES%d" % bits, "-p" + pw, "../7z_aes%d_deflate.zip" % bits,
             "plain.bin"], cwd=TMP)
        lines.append("7z_aes%d_stored.zip %s ok plain.bin 7z AES stored" % (bits, pw.encode().hex()))
        lines.append("7z_aes%d_deflate.zip %s ok 7z_deflate_plain.zip 7z AES Deflate" % (bits, pw.encode().hex()))
    run(["7z", "a", "-tzip", "-mx5", "../7z_deflate_plain.zip", "plain.bin"], cwd=TMP)

    # AES entries written here. Non-ASCII passwords are given as UTF-8.
    r = random.Random(2104)
    utf8 = "pässwörd€".encode("utf-8")
    ascii_pw = b"correct horse"
    crc = zlib.crc32(data)
    for strength in (1, 2, 3):
        salt = bytes(r.getrandbits(8) for _ in range(4 * strength + 4))
        s, v, c, m = aes_entry_data(utf8, strength, salt, data)
        write_zip(os.path.join(OUT, "py_ae2_s%d.zip" % strength), "plain.bin", 99, aes_extra(strength, 0),
                  s + v + c + m, 0, len(data))
        lines.append("py_ae2_s%d.zip %s ok plain.bin AE-2 stored, UTF-8 password" % (strength, utf8.hex()))

    salt = bytes(r.getrandbits(8) for _ in range(16))
    s, v, c, m = aes_entry_data(ascii_pw, 3, salt, data)
    write_zip(os.path.join(OUT, "py_ae1_s3.zip"), "plain.bin", 99, aes_extra(3, 0, version=1),
              s + v + c + m, crc, len(data))
    lines.append("py_ae1_s3.zip %s ok plain.bin AE-1 with its CRC-32" % ascii_pw.hex())
    write_zip(os.path.join(OUT, "py_ae1_badcrc.zip"), "plain.bin", 99, aes_extra(3, 0, version=1),
              s + v + c + m, crc ^ 1, len(data))
    lines.append("py_ae1_badcrc.zip %s crc plain.bin AE-1, code matches but the CRC-32 does not" % ascii_pw.hex())

    tampered = bytearray(c)
    tampered[5000] ^= 0x01
    write_zip(os.path.join(OUT, "py_tampered.zip"), "plain.bin", 99, aes_extra(3, 0),
              s + v + bytes(tampered) + m, 0, len(data))
    lines.append("py_tampered.zip %s mac plain.bin one ciphertext byte changed" % ascii_pw.hex())

    bad_code = bytearray(m)
    bad_code[9] ^= 0x80
    write_zip(os.path.join(OUT, "py_badcode.zip"), "plain.bin", 99, aes_extra(3, 0),
              s + v + c + bytes(bad_code), 0, len(data))
    lines.append("py_badcode.zip %s mac plain.bin last byte of the authentication code changed" % ascii_pw.hex())

    for strength in (0, 4):
        write_zip(os.path.join(OUT, "py_strength%d.zip" % strength), "plain.bin", 99, aes_extra(strength, 0),
                  s + v + c + m, 0, len(data))
        lines.append("py_strength%d.zip %s strength - strength byte %d" % (strength, ascii_pw.hex(), strength))

    # Salt, verifier and five bytes: too short to hold the authentication code.
    short = b"12345"
    s1 = bytes(r.getrandbits(8) for _ in range(8))
    s, v, c, m = aes_entry_data(ascii_pw, 1, s1, short)
    write_zip(os.path.join(OUT, "py_short.zip"), "short.txt", 99, aes_extra(1, 0), s + v + c[:5], 0, 5)
    lines.append("py_short.zip %s short - entry shorter than its authentication code" % ascii_pw.hex())

    # An empty AE-2 entry: salt, verifier and the code of no data.
    s, v, c, m = aes_entry_data(ascii_pw, 2, bytes(r.getrandbits(8) for _ in range(12)), b"")
    write_zip(os.path.join(OUT, "py_empty.zip"), "empty.txt", 99, aes_extra(2, 0), s + v + m, 0, 0)
    lines.append("py_empty.zip %s ok - empty entry" % ascii_pw.hex())

    with open(os.path.join(OUT, "manifest.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")

    # PBKDF2 expected values for output lengths of the AES entries and beyond eight
    # blocks, computed by hashlib.
    vec = []
    cases = [(b"password", b"salt", 1), (b"password", b"salt", 2), (b"password", b"salt", 4096),
             (b"passwordPASSWORDpassword", b"saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096),
             (b"pass\0word", b"sa\0lt", 4096), (utf8, bytes(range(16)), 1000),
             (b"k" * 100, b"s" * 70, 3)]
    for pw, salt_v, it in cases:
        for n in (1, 20, 34, 50, 66, 100, 165, 200):
            out = hashlib.pbkdf2_hmac("sha1", pw, salt_v, it, n)
            vec.append("%s %s %d %d %s" % (pw.hex(), salt_v.hex(), it, n, out.hex()))
    with open(os.path.join(OUT, "pbkdf2.txt"), "w") as f:
        f.write("\n".join(vec) + "\n")
    shutil.rmtree(TMP)


if __name__ == "__main__":
    main()
