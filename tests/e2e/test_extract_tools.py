# test_extract_tools.py - self-extractors made from archives of real tools extract the same
# tree (names, bytes, modification times under TZ=UTC) as `7z x`, with exit code 0.
import os
import zipfile

import sfxtest
from sfxtest import have, run, write_tree, set_mtimes

PAYLOAD = {
    "readme.txt": "hello\n",
    "empty.bin": b"",
    "docs/manual.txt": "line\n" * 2000,
    "docs/deep/er/file.dat": bytes(range(256)) * 300,
    "binary.bin": os.urandom(200_000),
    "folder-only/": None,
    "name with blanks.txt": "blanks\n",
}
STAMP = 1_600_000_000  # 2020-09-13, even seconds


def make_payload(base):
    write_tree(base, {k: v for k, v in PAYLOAD.items() if v is not None or k.endswith("/")})
    set_mtimes(base, STAMP)


# (label, tool, command builder) — each builder gets the source folder and the archive path.
ARCHIVERS = [
    ("zip-stored", "zip", lambda src, out: ["zip", "-q", "-r", "-0", "-X", out, "."]),
    ("zip-deflate", "zip", lambda src, out: ["zip", "-q", "-r", "-9", "-X", out, "."]),
    ("7z-copy", "7z", lambda src, out: ["7z", "a", "-tzip", "-mm=Copy", "-bd", out, "."]),
    ("7z-deflate", "7z", lambda src, out: ["7z", "a", "-tzip", "-mm=Deflate", "-bd", out, "."]),
    ("7z-deflate64", "7z", lambda src, out: ["7z", "a", "-tzip", "-mm=Deflate64", "-bd", out, "."]),
    ("bsdtar-stored", "bsdtar", lambda src, out: ["bsdtar", "--format", "zip", "--options", "zip:compression=store", "-cf", out, "."]),
    ("bsdtar-deflate", "bsdtar", lambda src, out: ["bsdtar", "--format", "zip", "-cf", out, "."]),
    ("zip64", "zip", lambda src, out: ["zip", "-q", "-r", "-fz", "-X", out, "."]),
]


def python_zip(src, out, method):
    with zipfile.ZipFile(out, "w", compression=method) as zf:
        for dirpath, dirnames, filenames in os.walk(src):
            for name in sorted(dirnames + filenames):
                path = os.path.join(dirpath, name)
                zf.write(path, os.path.relpath(path, src))


class ExtractLikeReference(sfxtest.SfxTestCase):
    def check_archive(self, archive, label):
        installer = sfxtest.make_sfx(archive, self.path(label + ".run"))
        ours = self.path(label + "-ours")
        ref = self.path(label + "-7z")
        result = sfxtest.run_sfx(installer, ["-s1", "-d" + ours])
        self.assertEqual(result.returncode, 0, result.stderr.decode(errors="replace"))
        self.assertEqual(sfxtest.extract_with_7z(archive, ref).returncode, 0)
        self.assertTreesEqual(ours, ref)

    def test_real_tools(self):
        src = self.path("src")
        make_payload(src)
        for label, tool, build in ARCHIVERS:
            if not have(tool):
                continue
            with self.subTest(label):
                archive = self.path(label + ".zip")
                run(build(src, archive), cwd=src)
                self.check_archive(archive, label)

    def test_python_zipfile(self):
        src = self.path("src")
        make_payload(src)
        for label, method in [("py-stored", zipfile.ZIP_STORED), ("py-deflate", zipfile.ZIP_DEFLATED)]:
            with self.subTest(label):
                archive = self.path(label + ".zip")
                python_zip(src, archive, method)
                self.check_archive(archive, label)

    def test_offsets_adjusted_by_zip_A(self):
        # zip -A rewrites the offsets to count from the start of the file (module included).
        src = self.path("src")
        make_payload(src)
        archive = self.path("plain.zip")
        run(["zip", "-q", "-r", "-X", archive, "."], cwd=src)
        installer = sfxtest.make_sfx(archive, self.path("adjusted.run"))
        run(["zip", "-q", "-A", installer])
        ours = self.path("ours")
        ref = self.path("ref")
        result = sfxtest.run_sfx(installer, ["-s1", "-d" + ours])
        self.assertEqual(result.returncode, 0, result.stderr.decode(errors="replace"))
        sfxtest.extract_with_7z(archive, ref)
        self.assertTreesEqual(ours, ref)


if __name__ == "__main__":
    import unittest
    unittest.main()
