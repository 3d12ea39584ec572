# test_silent_runs.py - the Windows module run silently (-s1, -s2, -d, -p) on archives of every
# kind the engine reads extracts the same tree as `7z x` (names, bytes, modification times
# under TZ=UTC) with exit code 0; a damaged entry, a wrong -p password and a run with a
# question show the windows they must and end with their one right exit code.
import io
import os
import random
import shutil
import struct
import subprocess
import unicodedata
import unittest
import zipfile
import zlib
from typing import Callable, NamedTuple, Optional

import wintest
from wintest import ID, PASSWORD_TITLE, REPLACE_TITLE, STARTDLG_TITLE, q, wine_path

PASSWORD = "s3cret pass"  # a blank, so the -p token is quoted
STAMP = 1_600_000_000  # 2020-09-13


def make_payload(base):
    """Files of every size class (empty, small, over the preallocation limit, repeats farther
    apart than Deflate's window), nested and empty folders, each file with its own time
    (100 ns steps, so NTFS times show any rounding)."""
    rng = random.Random(20240601)
    block = rng.randbytes(40_000)
    wintest.write_tree(base, {
        "readme.txt": "hello\r\n",
        "empty.bin": b"",
        "name with blanks.txt": "blanks\n",
        "docs/manual.txt": "".join("line %d of the manual\n" % i for i in range(60_000)),
        "docs/deep/er/table.dat": bytes(range(256)) * 300,
        "random.bin": rng.randbytes(1_200_000),
        "far-repeats.bin": block * 3,
        "folder-only/": "",
    })
    files = sorted(os.path.relpath(os.path.join(d, f), base) for d, _, fs in os.walk(base) for f in fs)
    for i, rel in enumerate(files):
        t = (STAMP + 2 * i) * 10**9 + 123_456_700
        os.utime(os.path.join(base, rel), ns=(t, t))


def tool(cmd, cwd):
    subprocess.run(cmd, cwd=cwd, env=wintest.fixed_env(), check=True, capture_output=True, timeout=300)


def piped_zip(options):
    """Info-ZIP writing to a pipe: it cannot seek back, so every entry has a data descriptor."""
    def build(src, out):
        with open(out, "wb") as f:
            subprocess.run(["zip", "-q", "-r"] + options + ["-", "."], cwd=src, env=wintest.fixed_env(),
                           stdout=f, check=True, timeout=300)
    return build


class _Unseekable(io.RawIOBase):
    def __init__(self, f):
        self.f = f

    def writable(self):
        return True

    def write(self, b):
        return self.f.write(b)


def python_zip(streamed=False, zip64=False):
    """Python's zipfile: DOS times only; streamed to an unseekable file it writes data
    descriptors; with zip64 every entry carries ZIP64 size fields."""
    def build(src, out):
        with open(out, "wb") as raw:
            target = _Unseekable(raw) if streamed else raw
            with zipfile.ZipFile(target, "w", compression=zipfile.ZIP_DEFLATED) as zf:
                for dirpath, dirnames, filenames in os.walk(src):
                    for name in sorted(dirnames + filenames):
                        path = os.path.join(dirpath, name)
                        info = zipfile.ZipInfo.from_file(path, os.path.relpath(path, src))
                        if info.is_dir():
                            zf.writestr(info, b"")
                            continue
                        info.compress_type = zipfile.ZIP_DEFLATED
                        with open(path, "rb") as f, zf.open(info, "w", force_zip64=zip64) as dst:
                            shutil.copyfileobj(f, dst)
    return build


class _RawName(zipfile.ZipInfo):
    """A ZipInfo whose name is written in a chosen 8-bit code page without the UTF-8 flag."""
    encoding = "ascii"

    def _encodeFilenameFlags(self):
        return self.filename.encode(self.encoding), self.flag_bits


NAMES_OEM = ["naïve-über/Größe.txt", "ñandú ½.txt", "café.txt"]  # each in code page 437 and 1252
NAMES_ANSI = ["café-€uro.txt", "Ærø/naïve.txt"]
NAMES_UNICODE = ["Ünïcødé/日本語.txt", "Ελληνικά.txt", "emoji-😀.txt", "e\u0301-composed.txt"]


def coded_names(names, encoding, host, version):
    """Entries named in one code page; the host and version decide how the name is read."""
    def build(src, out):
        with zipfile.ZipFile(out, "w") as zf:
            for i, name in enumerate(names):
                info = _RawName(name, date_time=(2020, 9, 13, 12, 26, 40 + 2 * i))
                info.encoding, info.create_system, info.create_version = encoding, host, version
                zf.writestr(info, ("data of " + name).encode())
    return build


def unicode_flag_names(src, out):
    with zipfile.ZipFile(out, "w") as zf:
        for i, name in enumerate(NAMES_UNICODE):
            zf.writestr(zipfile.ZipInfo(name, date_time=(2020, 9, 13, 12, 26, 40 + 2 * i)), ("data of " + name).encode())


def unix_utf8_names(src, out):
    """Info-ZIP on Linux keeps the UTF-8 bytes of the names and sets no flag (host Unix)."""
    tree = os.path.join(os.path.dirname(out), "unix-names")
    wintest.write_tree(tree, {name: "data of " + name for name in NAMES_UNICODE})
    tool(["zip", "-q", "-r", out, "."], tree)


def unicode_path_field(src, out):
    """An ASCII stand-in name with the real name in a Unicode path field (0x7075)."""
    with zipfile.ZipFile(out, "w") as zf:
        for i, (raw, real) in enumerate([("_-path.txt", "日本-path.txt"), ("dir/_.txt", "dir/Ü.txt")]):
            info = zipfile.ZipInfo(raw, date_time=(2020, 9, 13, 12, 26, 40 + 2 * i))
            utf8 = real.encode()
            info.extra = struct.pack("<HHBI", 0x7075, 5 + len(utf8), 1, zlib.crc32(raw.encode())) + utf8
            zf.writestr(info, ("data of " + real).encode())


def cli(*cmd):
    def build(src, out):
        tool([c.replace("{out}", out) for c in cmd], src)
    return build


class Case(NamedTuple):
    label: str
    build: Callable
    password: Optional[str] = None
    reference_names: Optional[Callable] = None  # how to read the raw names 7z leaves undecoded
    dest: str = "ours dir"  # with a blank: the -d token is quoted


def cp(page):
    return lambda raw: raw.decode(page)


def composed(raw):
    """UTF-8 names come out in precomposed form; 7z keeps combining characters apart."""
    return unicodedata.normalize("NFC", raw.decode("utf-8"))


CASES = [
    Case("zip stored, DOS times", cli("zip", "-q", "-r", "-0", "-X", "{out}", ".")),
    Case("zip deflate, Unix times", cli("zip", "-q", "-r", "-9", "{out}", ".")),
    Case("7z stored, NTFS times", cli("7z", "a", "-tzip", "-bd", "-mm=Copy", "{out}", ".")),
    Case("7z deflate, NTFS times", cli("7z", "a", "-tzip", "-bd", "-mm=Deflate", "-mx9", "{out}", ".")),
    Case("7z deflate64", cli("7z", "a", "-tzip", "-bd", "-mm=Deflate64", "-mx9", "{out}", ".")),
    Case("zip64 forced by zip -fz", cli("zip", "-q", "-r", "-fz", "{out}", ".")),
    Case("zip64 fields from zipfile", python_zip(zip64=True)),
    Case("data descriptors, zip to a pipe", piped_zip([])),
    Case("data descriptors, zipfile streamed", python_zip(streamed=True)),
    Case("traditional encryption, zip -P", cli("zip", "-q", "-r", "-P", PASSWORD, "{out}", "."), PASSWORD),
    Case("traditional encryption with data descriptors", piped_zip(["-P", PASSWORD]), PASSWORD),
    Case("traditional encryption, 7z", cli("7z", "a", "-tzip", "-bd", "-mem=ZipCrypto", "-p" + PASSWORD, "{out}", "."),
         PASSWORD),
    Case("AES-256 deflate", cli("7z", "a", "-tzip", "-bd", "-mem=AES256", "-mx5", "-p" + PASSWORD, "{out}", "."), PASSWORD),
    Case("AES-192 deflate", cli("7z", "a", "-tzip", "-bd", "-mem=AES192", "-mx5", "-p" + PASSWORD, "{out}", "."), PASSWORD),
    Case("AES-128 stored", cli("7z", "a", "-tzip", "-bd", "-mem=AES128", "-mx0", "-p" + PASSWORD, "{out}", "."), PASSWORD),
    Case("split volumes", cli("zip", "-q", "-r", "-s", "256k", "{out}", ".")),
    Case("UTF-8 names with the flag", unicode_flag_names, reference_names=composed, dest="names"),
    Case("UTF-8 names from Unix without the flag", unix_utf8_names, reference_names=composed, dest="names"),
    Case("OEM names", coded_names(NAMES_OEM, "cp437", 0, 20), reference_names=cp("cp437"), dest="names"),
    Case("ANSI names", coded_names(NAMES_ANSI, "cp1252", 11, 25), reference_names=cp("cp1252"), dest="names"),
    Case("Unicode path field", unicode_path_field, dest="names"),
]


class Prepared(NamedTuple):
    case: Case
    archive: str
    installer: str
    dest: str


class SilentRuns(wintest.WineTestCase):
    def prepare(self, case, src, index):
        """Builds the archive and its installer (with the other volumes of a split archive
        beside it, named after the installer)."""
        folder = self.path("case-%02d" % index)
        os.makedirs(os.path.join(folder, "installer"))
        archive = os.path.join(folder, "arch.zip")
        case.build(src, archive)
        installer = wintest.make_installer(archive, os.path.join(folder, "installer", "setup.exe"))
        for name in os.listdir(folder):
            stem, ext = os.path.splitext(name)
            if stem == "arch" and ext.lower().startswith(".z") and ext.lower() != ".zip":
                shutil.copy(os.path.join(folder, name), os.path.join(folder, "installer", "setup" + ext))
        return Prepared(case, archive, installer, os.path.join(folder, case.dest))

    def test_archives_extract_like_7z(self):
        src = self.path("src")
        make_payload(src)
        prepared = [self.prepare(case, src, i) for i, case in enumerate(CASES)]
        split = next(p for p in prepared if p.case.label == "split volumes")
        self.assertTrue(os.path.exists(os.path.join(os.path.dirname(split.installer), "setup.z03")),
                        "the split case has fewer than four volumes")

        def job(p):
            args = ["-s1", "-d" + wine_path(p.dest)]
            if p.case.password:
                args.append("-p" + p.case.password)
            return lambda: wintest.run_installer(p.installer, args)

        runs = wintest.run_parallel([job(p) for p in prepared])
        for p, future in zip(prepared, runs):
            with self.subTest(p.case.label):
                run = future.result()
                self.assertEqual(run.exit_code, 0, run.output)
                ref = p.dest + "-7z"
                self.assertEqual(wintest.extract_with_7z(p.archive, ref, p.case.password), 0)
                self.assertTreesEqual(p.dest, ref, p.case.reference_names)

    def test_silent_switch_spellings(self):
        # -s is -s1; the letters may be upper case and the switch may start with "/"; -s3
        # is no silent switch at all, so the dialog waits with the destination from -d.
        src = self.path("src")
        wintest.write_tree(src, {"a.txt": "a\n", "sub/b.txt": "b\n"})
        p = self.prepare(Case("switches", cli("zip", "-q", "-r", "{out}", ".")), src, 0)
        ref = self.path("ref")
        self.assertEqual(wintest.extract_with_7z(p.archive, ref), 0)
        spellings = ["-s", "/S1", "-S2", "/s2"]
        dests = [self.path("dest %d" % i) for i in range(len(spellings) + 1)]
        jobs = [lambda s=s, d=d: wintest.run_installer(p.installer, [s, "-d" + wine_path(d)])
                for s, d in zip(spellings, dests)]
        jobs.append(lambda: wintest.run_installer(p.installer, ["-s3", "-d" + wine_path(dests[-1])], steps=[
            "wait title=%s visible" % q(STARTDLG_TITLE),
            "text %d equals %s" % (ID["IDC_DESTEDIT"], q(wine_path(dests[-1]))),
            "text 1 equals Extract",
            "state %d enabled visible" % ID["IDC_DESTEDIT"],
            "click 2",
        ]))
        runs = wintest.run_parallel(jobs)
        for spelling, dest, future in zip(spellings, dests, runs):
            with self.subTest(spelling):
                run = future.result()
                self.assertEqual(run.exit_code, 0, run.output)
                self.assertTreesEqual(dest, ref)
        with self.subTest("-s3"):
            run = runs[-1].result()
            self.assertEqual(run.exit_code, 255, run.output)  # cancelled before anything was done
            self.assertFalse(os.path.exists(dests[-1]))

    def test_question_shows_the_dialog_only_with_s2(self):
        # An existing file asks REPLACEFILEDLG in both modes; behind it the start dialog is
        # hidden with -s1, and shown with -s2 with its destination box disabled.
        src = self.path("src")
        wintest.write_tree(src, {"a.txt": "new\n", "b.txt": "b\n"})
        p = self.prepare(Case("question", cli("zip", "-q", "-r", "{out}", ".")), src, 0)
        expectations = {
            "-s1": ["gone title=%s visible" % q(STARTDLG_TITLE), "wait title=%s" % q(STARTDLG_TITLE),
                    "state %d enabled hidden" % ID["IDC_DESTEDIT"]],
            "-s2": ["wait title=%s visible" % q(STARTDLG_TITLE), "state %d disabled hidden" % ID["IDC_DESTEDIT"],
                    "state %d hidden" % ID["IDC_CHANGEDIR"], "text 1 equals Pause"],
        }
        jobs = []
        for mode, checks in expectations.items():
            dest = self.path("dest " + mode)
            wintest.write_tree(dest, {"a.txt": "old\n"})
            jobs.append(lambda mode=mode, dest=dest, checks=checks: wintest.run_installer(
                p.installer, [mode, "-d" + wine_path(dest)], steps=[
                    "wait title=%s visible" % q(REPLACE_TITLE),
                    "text %d contains a.txt" % ID["IDC_OWRPATH"],
                    *checks,
                    "wait title=%s visible" % q(REPLACE_TITLE),
                    "click %d" % ID["IDC_OWRYES"],
                    "gone title=%s" % q(REPLACE_TITLE),
                    "exit 0",
                ]))
        for mode, future in zip(expectations, wintest.run_parallel(jobs)):
            with self.subTest(mode):
                future.result()
                dest = self.path("dest " + mode)
                for name, text in (("a.txt", "new\n"), ("b.txt", "b\n")):
                    with open(os.path.join(dest, name)) as f:
                        self.assertEqual(f.read(), text)

    def test_damaged_entry_ends_with_3(self):
        # A stored entry with one byte changed fails its checksum: an error line in bold dark
        # red, the summary box, Close, exit code 3, and the damaged file is not left behind.
        src = self.path("src")
        make_payload(src)
        p = self.prepare(Case("crc", cli("zip", "-q", "-r", "-0", "-X", "{out}", ".")), src, 0)
        good = self.path("good.zip")
        shutil.copy(p.archive, good)
        with zipfile.ZipFile(good) as zf:
            info = zf.getinfo("random.bin")
        with open(p.archive, "r+b") as f:
            f.seek(info.header_offset + 26)
            name_len, extra_len = struct.unpack("<HH", f.read(4))
            at = info.header_offset + 30 + name_len + extra_len + 1000
            f.seek(at)
            byte = f.read(1)[0]
            f.seek(at)
            f.write(bytes([byte ^ 0x55]))
        installer = wintest.make_installer(p.archive, p.installer)
        line = "Checksum error in random.bin"
        run = wintest.run_installer(installer, ["-s1", "-d" + wine_path(p.dest)], steps=[
            *wintest.dismiss_box(
                "Some installation files are corrupt.\nPlease download a fresh copy and retry the installation"),
            "wait title=%s visible" % q(STARTDLG_TITLE),
            "text 1 equals Close",
            "text %d contains %s" % (ID["IDC_MESSAGES"], q(line)),
            "format %d %s bold color=160,0,0" % (ID["IDC_MESSAGES"], q(line)),
            "click 1",
            "exit 3",
        ])
        self.assertEqual(run.exit_code, 3)
        ref = self.path("ref")
        self.assertEqual(wintest.extract_with_7z(good, ref), 0)
        os.remove(os.path.join(ref, "random.bin"))
        self.assertTreesEqual(p.dest, ref)

    def test_wrong_password_switch_tells_and_asks(self):
        # A wrong -p password in -s1 mode: "Incorrect password for data.bin", then the password
        # dialog. The right password there finishes the run (0); Cancel ends it (255) with
        # the entry before the encrypted one kept.
        src = self.path("src")
        wintest.write_tree(src, {"0-plain-first.txt": "comes first\n", "data.bin": os.urandom(70_000)})
        archive = self.path("mixed.zip")
        tool(["zip", "-q", "-X", archive, "0-plain-first.txt"], src)
        tool(["zip", "-q", "-X", "-P", PASSWORD, archive, "data.bin"], src)
        installer = wintest.make_installer(archive, self.path("setup.exe"))
        answers = {"right password": (["settext %d %s" % (ID["IDC_PASSWORD"], q(PASSWORD)), "click 1"], 0),
                   "cancel": (["click 2"], 255)}
        jobs = []
        for label, (answer, code) in answers.items():
            dest = self.path(label)
            jobs.append(lambda dest=dest, answer=answer, code=code: wintest.run_installer(
                installer, ["-s1", "-d" + wine_path(dest), "-pwrong"], steps=[
                    *wintest.dismiss_box("Incorrect password for data.bin"),
                    "wait title=%s visible" % q(PASSWORD_TITLE),
                    "text %d equals data.bin" % ID["IDC_PASSWORDFILE"],
                    *answer,
                    "exit %d" % code,
                ]))
        runs = dict(zip(answers, wintest.run_parallel(jobs)))
        with self.subTest("right password"):
            runs["right password"].result()
            ref = self.path("ref")
            self.assertEqual(wintest.extract_with_7z(archive, ref, PASSWORD), 0)
            self.assertTreesEqual(self.path("right password"), ref)
        with self.subTest("cancel"):
            runs["cancel"].result()
            self.assertTrue(os.path.isfile(self.path("cancel", "0-plain-first.txt")))
            self.assertFalse(os.path.exists(self.path("cancel", "data.bin")))


if __name__ == "__main__":
    unittest.main()
