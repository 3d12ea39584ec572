"""test_temp_folder.py - TempMode's folder under Wine, as a normal user: made private
(an access list for the user only, which Wine maps onto the Unix mode: nothing for
others) as soon as its name is chosen, so it stands while the start dialog waits; names
another user holds (a world-writable folder, a link Wine cannot see, a link to a folder)
are skipped and left as they are; the question answered No or Yes; and the folder is gone
after success, a damaged archive, Cancel and a killed setup program, with a deep tree, a
trailing-dot name and a read-only file inside. Links placed inside are never followed:
what they point at survives."""
import concurrent.futures
import os
import pwd
import re
import shutil
import stat
import subprocess
import time
import zipfile

import recorder
import wintest
from recorder import copy_recorder, helper, read_records, user_temp_folder, wait_for_records, zip_folder
from wintest import IDCANCEL, IDOK, MSGBOX_CLASS, MSGBOX_TEXT, STARTDLG_TITLE, dismiss_box, q, wine_path

IDYES, IDNO = 6, 7
START = "wait title=%s visible" % q(STARTDLG_TITLE)


def sddl_aces(sddl):
    """(type, SID) of each entry of the access list in an SDDL text."""
    dacl = sddl[sddl.index("D:"):] if "D:" in sddl else ""
    return [(m.group(1), m.group(2)) for m in re.finditer(r"\((\w*);[^;]*;[^;]*;[^;]*;[^;]*;([^)]*)\)", dacl)]


class TempFolder(recorder.RecorderTestCase):
    def setUp(self):
        super().setUp()
        self.user = self.normal_user()
        self.work = self.user_folder(self.user, "work")
        self.temp = user_temp_folder(self.user)
        self.uid = pwd.getpwnam(self.user).pw_uid if self.user else os.geteuid()
        self.clear_temp()
        self.addCleanup(self.clear_temp)

    def clear_temp(self):
        for name in os.listdir(self.temp):
            if name.lower().startswith("qalsfx"):
                path = os.path.join(self.temp, name)
                if os.path.islink(path) or not os.path.isdir(path):
                    os.remove(path)
                else:
                    shutil.rmtree(path)

    def temp_names(self):
        return sorted(n for n in os.listdir(self.temp) if n.lower().startswith("qalsfx"))

    def assertTempEmpty(self):
        left = [os.path.relpath(os.path.join(d, n), self.temp) for name in self.temp_names()
                for d, dirs, files in os.walk(os.path.join(self.temp, name)) for n in dirs + files]
        self.assertEqual(self.temp_names(), [], left)

    def installer(self, comment, damaged=False):
        src = os.path.join(self.work, "src")
        shutil.rmtree(src, ignore_errors=True)
        copy_recorder(src, "app.exe")
        wintest.write_tree(src, {"payload.txt": "payload " * 200})
        archive = zip_folder(src, os.path.join(self.work, "a.zip"), comment)
        if damaged:
            subprocess.run(["zip", "-q", "-0", "-X", archive, "payload.txt"], cwd=src, check=True)
            with zipfile.ZipFile(archive) as zf:
                info = zf.getinfo("payload.txt")
            with open(archive, "r+b") as f:
                f.seek(info.header_offset + 30 + len("payload.txt") + 100)
                f.write(b"#")  # the stored bytes no longer match the checksum
        exe = wintest.make_installer(archive, os.path.join(self.work, "setup.exe"))
        record = exe + ".record.txt"
        if os.path.exists(record):
            os.remove(record)
        return exe

    def in_background(self, exe, args=(), steps=()):
        pool = concurrent.futures.ThreadPoolExecutor(max_workers=1)
        self.addCleanup(pool.shutdown)
        return pool.submit(wintest.run_installer, exe, list(args), steps=list(steps), user=self.user)

    def host_made(self, path):
        """Hands what the host made to the user, so that the run may delete it."""
        if self.user:
            for folder, dirs, files in os.walk(path):
                for name in [folder] + [os.path.join(folder, n) for n in dirs + files]:
                    os.lchown(name, self.uid, -1)

    def assert_private(self, record):
        folder = os.path.join(self.temp, "QalSFX0")
        self.assertTrue(record["cwd"].lower().endswith("\\temp\\qalsfx0"), record["cwd"])
        st = os.lstat(folder)
        self.assertTrue(stat.S_ISDIR(st.st_mode))
        self.assertEqual(st.st_uid, self.uid)
        # Wine keeps no access list of its own: it maps the one given onto the mode, and
        # an access list without Everyone leaves others nothing. Read back, the list
        # grants the user and Wine's own SYSTEM entry, nobody else.
        self.assertEqual(stat.S_IMODE(st.st_mode) & 0o007, 0, oct(st.st_mode))
        aces = sddl_aces(record["cwd_security"])
        self.assertIn(("A", record["user"]), aces, record["cwd_security"])
        self.assertEqual(set(aces) - {("A", record["user"]), ("A", "SY")}, set(), record["cwd_security"])

    def test_folder_is_private_and_everything_in_it_goes(self):
        release = os.path.join(self.work, "release")
        exe = self.installer("TempMode\nSetup=app.exe --wait-for=%s\n" % wine_path(release))
        future = self.in_background(exe)
        record = wait_for_records(exe + ".record.txt", 1)[0]
        self.assert_private(record)
        # While the setup program runs, things a shell delete has trouble with appear in
        # the folder: a tree deeper than MAX_PATH, a name ending in a dot, a read-only file.
        folder = os.path.join(self.temp, "QalSFX0")
        deep = os.path.join(folder, *(["d" * 40] * 8))
        os.makedirs(deep)
        wintest.write_tree(folder, {"dotted./inner.txt": "x", "readonly.txt": "r"})
        with open(os.path.join(deep, "leaf.txt"), "w") as f:
            f.write("leaf")
        os.chmod(os.path.join(folder, "readonly.txt"), 0o444)
        self.host_made(folder)
        open(release, "w").close()
        run = future.result()
        self.assertEqual(run.exit_code, 0, run.output)
        self.assertTempEmpty()

    def test_links_inside_are_never_followed(self):
        # Unix links made from the host: Wine shows a link to a folder as a reparse point
        # and a link to a file as a plain file, and deleting either through Windows calls
        # would delete what it points at. The links stay (Wine gives no way to remove a
        # link itself); everything else goes and the targets are untouched.
        outside = self.path("outside")  # the user's own files elsewhere, which the user may delete
        wintest.write_tree(outside, {"keep.txt": "keep\n", "sub/also.txt": "also\n"})
        self.host_made(outside)
        release = os.path.join(self.work, "release")
        exe = self.installer("TempMode\nSetup=app.exe --wait-for=%s\n" % wine_path(release))
        future = self.in_background(exe)
        wait_for_records(exe + ".record.txt", 1)
        folder = os.path.join(self.temp, "QalSFX0")
        os.makedirs(os.path.join(folder, "inner"))
        os.symlink(outside, os.path.join(folder, "inner", "folder-link"))
        os.symlink(os.path.join(outside, "keep.txt"), os.path.join(folder, "file-link"))
        wintest.write_tree(folder, {"inner/plain.txt": "p"})
        self.host_made(folder)
        open(release, "w").close()
        run = future.result()
        self.assertEqual(run.exit_code, 0, run.output)
        with open(os.path.join(outside, "keep.txt")) as f:
            self.assertEqual(f.read(), "keep\n")
        with open(os.path.join(outside, "sub", "also.txt")) as f:
            self.assertEqual(f.read(), "also\n")
        left = sorted(os.path.relpath(os.path.join(d, n), folder) for d, dirs, files in os.walk(folder)
                      for n in dirs + files)
        self.assertEqual(left, ["file-link", "inner", os.path.join("inner", "folder-link")])

    def test_names_others_hold_are_never_used(self):
        # Another user's world-writable folder, a link Wine cannot see (to a folder that
        # does not exist yet) and a link to another user's folder take the first names.
        taken = os.path.join(self.temp, "QalSFX0")
        os.makedirs(taken)
        wintest.write_tree(taken, {"planted.txt": "theirs\n"})
        os.chmod(taken, 0o777)
        os.symlink(self.path("trap-to-be"), os.path.join(self.temp, "QalSFX1"))
        trap = self.path("trap")
        os.makedirs(trap)
        os.chmod(trap, 0o777)
        os.symlink(trap, os.path.join(self.temp, "QalSFX2"))
        exe = self.installer("TempMode\nSetup=app.exe\n")
        run = wintest.run_installer(exe, [], user=self.user)
        self.assertEqual(run.exit_code, 0, run.output)
        record = read_records(exe + ".record.txt")[0]
        self.assertTrue(record["cwd"].lower().endswith("\\temp\\qalsfx3"), record["cwd"])
        self.assertEqual(self.temp_names(), ["QalSFX0", "QalSFX1", "QalSFX2"])
        self.assertEqual(os.listdir(taken), ["planted.txt"])
        self.assertEqual(os.readlink(os.path.join(self.temp, "QalSFX1")), self.path("trap-to-be"))
        self.assertFalse(os.path.exists(self.path("trap-to-be")))
        self.assertEqual(os.listdir(trap), [])

    def test_question_answered_no_then_yes(self):
        exe = self.installer("TempMode=Install now?@Setup\nSetup=app.exe\n")
        question = ["wait class=%s title=Setup visible" % MSGBOX_CLASS, "text %d equals %s" % (MSGBOX_TEXT, q("Install now?"))]
        run = wintest.run_installer(exe, [], user=self.user, steps=[*question, "click %d" % IDNO, "exit 255"])
        self.assertEqual(run.exit_code, 255)
        self.assertEqual(read_records(exe + ".record.txt"), [])
        self.assertEqual(self.temp_names(), [])
        run = wintest.run_installer(exe, [], user=self.user, steps=[*question, "click %d" % IDYES, "exit 0"])
        self.assertEqual(run.exit_code, 0)
        self.assertTrue(read_records(exe + ".record.txt")[0]["cwd"].lower().endswith("\\temp\\qalsfx0"))
        self.assertEqual(self.temp_names(), [])

    def test_folder_stands_while_the_dialog_waits_and_cancel_removes_it(self):
        # Regression: the name used to be chosen by a does-not-exist check and the folder
        # made only when Install was pressed, so another user could make it in between.
        go = os.path.join(self.work, "go")
        exe = self.installer("TempMode\nSilent=0\nSetup=app.exe\n")
        future = self.in_background(exe, steps=[START, "waitfile %s" % wine_path(go),
                                                "click %d" % IDCANCEL, "exit 255"])
        folder = os.path.join(self.temp, "QalSFX0")
        deadline = time.time() + 60
        while not os.path.isdir(folder) and not future.done() and time.time() < deadline:
            time.sleep(0.1)
        made = os.path.isdir(folder)
        mode = stat.S_IMODE(os.lstat(folder).st_mode) if made else None
        open(go, "w").close()
        run = future.result()
        self.assertTrue(made, "no folder while the dialog waits:\n" + run.output)
        self.assertEqual(mode & 0o007, 0)
        self.assertEqual(run.exit_code, 255)
        self.assertEqual(self.temp_names(), [])

    def test_folder_goes_after_a_damaged_archive_and_a_killed_setup(self):
        exe = self.installer("TempMode\nSetup=app.exe\n", damaged=True)
        run = wintest.run_installer(exe, [], user=self.user, steps=[
            *dismiss_box(contains="Some installation files are corrupt."),
            START, "text 1 equals Close", "click %d" % IDOK, "exit 3"])
        self.assertEqual(run.exit_code, 3)
        self.assertEqual(read_records(exe + ".record.txt"), [])  # no setup after errors
        self.assertEqual(self.temp_names(), [])

        exe = self.installer("TempMode\nSetup=app.exe --wait-for=%s\n" % wine_path(self.path("never")))
        future = self.in_background(exe)
        record = wait_for_records(exe + ".record.txt", 1)[0]
        helper(["--kill", record["begin"]], user=self.user)
        run = future.result()
        self.assertEqual(run.exit_code, 0, run.output)
        self.assertEqual(self.temp_names(), [])


if __name__ == "__main__":
    import unittest
    unittest.main()
