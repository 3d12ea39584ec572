"""test_interactive_runs.py - the Windows module driven through its dialogs as a user does:
the start dialog's buttons, each answer of the replace question (Rename with RENAMEDLG and
back), the password dialog with a wrong and then the right password, the licence, Pause and
Continue, Cancel inside a large entry, and a damaged archive's error line and summary."""
import os
import shutil
import subprocess
import unittest
import zipfile

from wintest import (IDCANCEL, IDOK, ID, LICENSE_TITLE, MSGBOX_CLASS, PASSWORD_TITLE, RENAME_TITLE,
                     REPLACE_TITLE, STARTDLG_TITLE, WineTestCase, dismiss_box, extract_with_7z,
                     have, make_installer, q, run_installer, wine_path, write_tree)

START = "wait title=%s visible" % q(STARTDLG_TITLE)
REPLACE = "wait title=%s visible" % q(REPLACE_TITLE)
RENAME = "wait title=%s visible" % q(RENAME_TITLE)
PASSWORD = "wait title=%s visible" % q(PASSWORD_TITLE)


def zip_folder(source, archive, comment=None, extra=()):
    """Info-ZIP zip of the folder's files in name order, with the script as the archive
    comment."""
    names = sorted(os.path.relpath(os.path.join(folder, name), source)
                   for folder, _, files in os.walk(source) for name in files)
    subprocess.run(["zip", "-q", "-X", *extra, archive, "-@"], cwd=source, check=True,
                   input="\n".join(names).encode())
    if comment is not None:
        subprocess.run(["zip", "-q", "-z", archive], input=comment.encode(), check=True)
    return archive


def read(path):
    with open(path, "rb") as f:
        return f.read()


class StartDialogTest(WineTestCase):
    def setUp(self):
        super().setUp()
        write_tree(self.path("payload"), {"readme.txt": "hello\n", "docs/manual.txt": "manual\n"})
        self.archive = zip_folder(self.path("payload"), self.path("a.zip"))

    def test_extract_button_extracts_into_the_typed_destination(self):
        exe = make_installer(self.archive, self.path("setup.exe"))
        dest = self.path("typed dest")
        run = run_installer(exe, [], cwd=self.path(), steps=[
            START,
            "text %d equals Extract" % IDOK,              # no Setup in the script
            "text %d equals %s" % (ID["IDC_PROGRESSBARTITLE"], q("Extraction progress")),
            "text %d equals %s" % (ID["IDC_DESTEDIT"], q(wine_path(self.path()))),
            "settext %d %s" % (ID["IDC_DESTEDIT"], q(wine_path(dest))),
            "click %d" % IDOK,
            "exit 0"])
        self.assertEqual(run.exit_code, 0)
        extract_with_7z(self.archive, self.path("reference"))
        self.assertTreesEqual(dest, self.path("reference"))

    def test_browse_cancelled_keeps_the_destination_and_cancel_ends_with_255(self):
        exe = make_installer(self.archive, self.path("setup.exe"))
        run = run_installer(exe, ["-d" + wine_path(self.path("chosen"))], cwd=self.path(), steps=[
            START,
            "click %d" % ID["IDC_CHANGEDIR"],
            "wait class=%s title~=%s visible" % (MSGBOX_CLASS, q("Browse")),
            "click %d" % IDCANCEL,
            "gone",
            START,
            "text %d equals %s" % (ID["IDC_DESTEDIT"], q(wine_path(self.path("chosen")))),
            "click %d" % IDCANCEL,
            "exit 255"])
        self.assertEqual(run.exit_code, 255)
        self.assertFalse(os.path.exists(self.path("chosen")))

    def test_script_title_and_text_replace_caption_and_introduction(self):
        archive = zip_folder(self.path("payload"), self.path("b.zip"),
                             comment="Title=Demo Suite 2.0\nText\n{\nWelcome to <b>Demo</b>.\n}\n")
        exe = make_installer(archive, self.path("setup.exe"))
        run_installer(exe, [], cwd=self.path(), steps=[
            "wait title=%s visible" % q("Demo Suite 2.0"),
            # No HTML view under Wine: the introduction is the plain-text form in control 104.
            "text %d equals %s" % (ID["IDC_MESSAGES"], q("Welcome to Demo. ")),
            "click %d" % IDCANCEL,
            "exit 255"])


class ReplaceQuestionTest(WineTestCase):
    """Two existing files (a.txt, b.txt) meet the archive's a.txt, b.txt and c.txt."""

    def setUp(self):
        super().setUp()
        write_tree(self.path("payload"), {"a.txt": "new a\n", "b.txt": "new b\n", "c.txt": "new c\n"})
        self.exe = make_installer(zip_folder(self.path("payload"), self.path("a.zip")), self.path("setup.exe"))

    def run_with_answers(self, answer_steps, exit_code):
        dest = self.path("dest")
        shutil.rmtree(dest, ignore_errors=True)
        write_tree(dest, {"a.txt": "old a\n", "b.txt": "old b\n"})
        run_installer(self.exe, ["-d" + wine_path(dest)], cwd=self.path(), steps=[
            START, "click %d" % IDOK, *answer_steps, "exit %d" % exit_code])
        return {name: read(os.path.join(dest, name)) for name in sorted(os.listdir(dest))}

    def test_each_answer(self):
        yes, no, rename, all_, none, cancel = (ID[n] for n in (
            "IDC_OWRYES", "IDC_OWRNO", "IDC_OWRRENAME", "IDC_OWRALL", "IDC_OWRNOALL", "IDC_OWRCANCEL"))
        ask = lambda button: [REPLACE, "click %d" % button, "gone"]
        cases = [
            ("yes then no", ask(yes) + ask(no), 0,
             {"a.txt": b"new a\n", "b.txt": b"old b\n", "c.txt": b"new c\n"}),
            ("yes to all asks once", ask(all_), 0,
             {"a.txt": b"new a\n", "b.txt": b"new b\n", "c.txt": b"new c\n"}),
            ("no to all asks once", ask(none), 0,
             {"a.txt": b"old a\n", "b.txt": b"old b\n", "c.txt": b"new c\n"}),
            # Nothing was extracted when the run stopped: "nothing extracted" outranks the cancel.
            ("cancel stops the run", ask(cancel), 10,
             {"a.txt": b"old a\n", "b.txt": b"old b\n"}),
            ("rename, cancel, rename", [
                REPLACE, "click %d" % rename, RENAME,
                "text %d equals a.txt" % ID["IDC_RENAMEOLD"], "click %d" % IDCANCEL, "gone",
                REPLACE, "text %d equals a.txt" % ID["IDC_OWRPATH"], "click %d" % rename, RENAME,
                "settext %d a-kept.txt" % ID["IDC_RENAMENEW"], "click %d" % IDOK, "gone",
                REPLACE, "click %d" % no, "gone"], 0,
             {"a-kept.txt": b"new a\n", "a.txt": b"old a\n", "b.txt": b"old b\n", "c.txt": b"new c\n"}),
        ]
        for name, steps, exit_code, expected in cases:
            with self.subTest(name):
                self.assertEqual(self.run_with_answers(steps, exit_code), expected)

    def test_question_shows_both_files(self):
        self.run_with_answers([
            REPLACE,
            "text %d equals a.txt" % ID["IDC_OWRPATH"],
            "text %d equals %s" % (ID["IDC_OWROLDSIZE"], q("6 bytes")),
            "text %d prefix %s" % (ID["IDC_OWROLDTIME"], q("modified on ")),
            "text %d equals %s" % (ID["IDC_OWRNEWSIZE"], q("6 bytes")),
            "text %d prefix %s" % (ID["IDC_OWRNEWTIME"], q("modified on ")),
            "click %d" % ID["IDC_OWRNOALL"]], 0)


class PasswordAndLicenseTest(WineTestCase):
    def test_wrong_password_is_told_then_the_right_one_extracts(self):
        if not have("7z"):
            self.skipTest("7z is not installed")
        write_tree(self.path("payload"), {"secret.txt": "classified\n" * 100})
        archive = self.path("aes.zip")
        subprocess.run(["7z", "a", "-tzip", "-mem=AES256", "-pright horse", archive, "secret.txt"],
                       cwd=self.path("payload"), check=True, capture_output=True)
        exe = make_installer(archive, self.path("setup.exe"))
        dest = self.path("dest")
        run_installer(exe, ["-d" + wine_path(dest)], cwd=self.path(), steps=[
            START, "click %d" % IDOK,
            PASSWORD, "text %d equals secret.txt" % ID["IDC_PASSWORDFILE"],
            "settext %d wrong" % ID["IDC_PASSWORD"], "click %d" % IDOK, "gone",
            *dismiss_box(text="Incorrect password for secret.txt"),
            PASSWORD, "settext %d %s" % (ID["IDC_PASSWORD"], q("right horse")), "click %d" % IDOK, "gone",
            "exit 0"])
        extract_with_7z(archive, self.path("reference"), password="right horse")
        self.assertTreesEqual(dest, self.path("reference"))

    def test_license_declined_ends_the_run_and_accepted_goes_on(self):
        write_tree(self.path("payload"), {"app.txt": "app\n"})
        script = "License=Licence agreement\n{\nYou accept the terms.\n}\n"
        exe = make_installer(zip_folder(self.path("payload"), self.path("l.zip"), comment=script),
                             self.path("setup.exe"))
        for answer, exit_code, extracted in ((IDCANCEL, 255, False), (IDOK, 0, True)):
            with self.subTest(answer=answer):
                dest = self.path("dest%d" % answer)
                steps = ["wait title=%s visible" % q("Licence agreement"),
                         "text %d contains %s" % (ID["IDC_LICENSETEXT"], q("You accept the terms.")),
                         "text %d equals Accept" % IDOK, "click %d" % answer, "gone"]
                if extracted:
                    steps += [START, "click %d" % IDOK]
                run_installer(exe, ["-d" + wine_path(dest)], cwd=self.path(), steps=steps + ["exit %d" % exit_code])
                self.assertEqual(os.path.exists(os.path.join(dest, "app.txt")), extracted)


class LongRunTest(WineTestCase):
    def test_pause_holds_the_engine_until_continue(self):
        # Many small files: each one is a file creation under Wine, so the run lasts seconds.
        files = {"f/%04d.txt" % i: "file %d\n" % i for i in range(4000)}
        write_tree(self.path("payload"), files)
        archive = zip_folder(self.path("payload"), self.path("many.zip"), extra=["-0"])
        exe = make_installer(archive, self.path("setup.exe"))
        dest = self.path("dest")
        run = run_installer(exe, ["-d" + wine_path(dest)], cwd=self.path(), timeout=300, steps=[
            START, "click %d" % IDOK,
            "text %d prefix %s" % (ID["IDC_DESTEDITTITLE"], q("Extracting f\\0")),
            "text %d equals Pause" % IDOK, "click %d" % IDOK,
            "text %d equals Continue" % IDOK,
            "sleep 300", "print %d" % ID["IDC_DESTEDITTITLE"],
            "sleep 700", "print %d" % ID["IDC_DESTEDITTITLE"],
            "click %d" % IDOK, "text %d equals Pause" % IDOK,
            "exit 0"])
        shown = run.values
        self.assertEqual(len(shown), 2)
        self.assertEqual(shown[0], shown[1], "the current file moved on while paused")
        self.assertEqual(len(os.listdir(os.path.join(dest, "f"))), 4000)

    def test_cancel_inside_a_large_entry_removes_the_partial_file(self):
        # One gigabyte of zeros deflates to about a megabyte; the run is cancelled long
        # before it could finish.
        archive = self.path("big.zip")
        with zipfile.ZipFile(archive, "w", compression=zipfile.ZIP_DEFLATED, compresslevel=1) as z:
            z.writestr("first.txt", "first\n")
            with z.open("big.bin", "w", force_zip64=True) as out:
                block = bytes(1 << 20)
                for _ in range(1024):
                    out.write(block)
        exe = make_installer(archive, self.path("setup.exe"))
        dest = self.path("dest")
        run_installer(exe, ["-d" + wine_path(dest)], cwd=self.path(), steps=[
            START, "click %d" % IDOK,
            "text %d equals %s" % (ID["IDC_DESTEDITTITLE"], q("Extracting big.bin")),
            "click %d" % IDCANCEL,
            "exit 3"])  # the cut entry fails its check silently: the archive result is "damaged"
        self.assertEqual(sorted(os.listdir(dest)), ["first.txt"])


class DamagedArchiveTest(WineTestCase):
    def test_bad_checksum_shows_its_error_line_and_summary_and_ends_with_3(self):
        write_tree(self.path("payload"), {"good.txt": "good\n", "bad.txt": "this text will be damaged\n"})
        archive = zip_folder(self.path("payload"), self.path("a.zip"), extra=["-0"])
        data = bytearray(read(archive))
        at = data.index(b"this text will be damaged")
        data[at] ^= 0x20
        with open(archive, "wb") as f:
            f.write(data)
        exe = make_installer(archive, self.path("setup.exe"))
        dest = self.path("dest")
        run = run_installer(exe, ["-d" + wine_path(dest)], cwd=self.path(), steps=[
            START, "click %d" % IDOK,
            *dismiss_box(contains="Some installation files are corrupt."),
            START,
            "format %d %s bold color=160,0,0" % (ID["IDC_MESSAGES"], q("Checksum error in bad.txt")),
            "format %d %s plain auto" % (ID["IDC_MESSAGES"], q("Extracting from setup.exe")),
            "text %d equals Close" % IDOK,
            "click %d" % IDOK,
            "exit 3"])
        self.assertEqual(run.exit_code, 3)
        self.assertEqual(read(os.path.join(dest, "good.txt")), b"good\n")


if __name__ == "__main__":
    unittest.main()
