# test_console_temp_folder.py - TempMode's folder on the console: made private (mode 0700, ours)
# as soon as its name is chosen, so it already stands while the run waits at its first
# prompt; names another user holds (a world-writable folder, a link) are skipped and left
# as they are; an unwritable temporary folder stops the run before anything is written;
# and the folder is gone after every way a run ends. Access-rights cases run as a normal
# user (root passes every permission check).
import os
import pwd
import shutil
import stat
import subprocess
import unittest

import sfxtest
from sfxtest import run, write_tree
from test_terminal import Terminal

TEST_USER = "tobrixtest"

# Records where it ran and what that folder looks like, then ends as its argument says.
SETUP_SH = """#!/bin/sh
{
  printf 'cwd=%s\\n' "$(pwd)"
  printf 'mode=%s\\n' "$(stat -c %a .)"
  printf 'owner=%s\\n' "$(stat -c %u .)"
} > "$TOBRIX_E2E_RESULT"
case "$1" in
  kill) kill -KILL $$ ;;
  fail) exit 3 ;;
esac
exit 0
"""


def normal_user(test):
    """(uid, gid) to run access-rights cases as: the test user when running as root
    (created when missing), else the current user."""
    if os.geteuid() != 0:
        return os.getuid(), os.getgid()
    try:
        entry = pwd.getpwnam(TEST_USER)
    except KeyError:
        made = subprocess.run(["useradd", "--no-create-home", "--shell", "/usr/sbin/nologin", TEST_USER],
                              capture_output=True)
        if made.returncode != 0:
            test.skipTest("running as root and the user %s cannot be created" % TEST_USER)
        entry = pwd.getpwnam(TEST_USER)
    return entry.pw_uid, entry.pw_gid


class TempFolder(sfxtest.SfxTestCase):
    def setUp(self):
        super().setUp()
        os.chmod(self.tmp, 0o755)
        self.uid, self.gid = normal_user(self)
        self.home = self.user_folder("home")
        self.tmpdir = self.user_folder("tmp")
        self.result = os.path.join(self.home, "result.txt")

    def user_folder(self, name, mode=0o755):
        path = self.path(name)
        os.makedirs(path)
        if os.geteuid() == 0:
            os.chown(path, self.uid, self.gid)
        os.chmod(path, mode)
        return path

    def installer(self, script, files=None, damage=False):
        src = self.path("src")
        shutil.rmtree(src, ignore_errors=True)
        write_tree(src, files or {"setup.sh": SETUP_SH, "payload.txt": "payload\n"})
        if os.path.exists(os.path.join(src, "setup.sh")):
            os.chmod(os.path.join(src, "setup.sh"), 0o755)
        archive = self.path("t.zip")
        if os.path.exists(archive):
            os.remove(archive)
        run(["zip", "-q", "-X", "-0", archive] + sorted(os.listdir(src)), cwd=src)
        if damage:
            with open(archive, "r+b") as f:
                data = f.read()
                at = data.index(b"payload\n")
                f.seek(at)
                f.write(b"P")  # stored bytes no longer match the checksum
        run(["zip", "-q", "-z", archive], input=script.encode())
        return sfxtest.make_sfx(archive, os.path.join(self.home, "setup.run"))

    def run_as_user(self, installer, args=(), tmpdir=None):
        cmd = [installer, *args]
        if os.geteuid() == 0:
            cmd = ["setpriv", "--reuid=%d" % self.uid, "--regid=%d" % self.gid, "--clear-groups"] + cmd
        env = dict(os.environ, TZ="UTC", TMPDIR=tmpdir or self.tmpdir, TOBRIX_E2E_RESULT=self.result)
        return subprocess.run(cmd, cwd=self.home, env=env, input=b"", capture_output=True, timeout=120)

    def record(self):
        with open(self.result) as f:
            return dict(line.rstrip("\n").split("=", 1) for line in f)

    def test_folder_is_private_while_the_run_waits_at_its_prompt(self):
        # Regression: the name used to be chosen by a does-not-exist check and the folder
        # made only when extraction started, so another user could make it in between.
        installer = self.installer("TempMode\r\nSilent=0\r\nSetup=setup.sh\r\n")
        term = Terminal([installer], self.home, env={"TMPDIR": self.tmpdir, "TOBRIX_E2E_RESULT": self.result})
        term.expect("[n]o: ")
        folder = os.path.join(self.tmpdir, "QalSFX0")
        st = os.lstat(folder)
        self.assertTrue(stat.S_ISDIR(st.st_mode), "the folder must stand before the user starts the run")
        self.assertEqual(stat.S_IMODE(st.st_mode), 0o700)
        self.assertEqual(st.st_uid, os.geteuid())
        with self.assertRaises(FileExistsError):
            os.mkdir(folder)
        term.send("\r")
        self.assertEqual(term.wait(), 0, term.output)
        self.assertEqual(self.record(), {"cwd": os.path.realpath(folder), "mode": "700", "owner": str(os.geteuid())})
        self.assertEqual(os.listdir(self.tmpdir), [])

    def test_names_another_user_holds_are_skipped_and_left_alone(self):
        # A shared temporary folder (sticky, world-writable) where the first name is a
        # world-writable folder of another user and the second a link to a folder of theirs.
        shared = self.path("shared")
        os.makedirs(shared)
        os.chmod(shared, 0o1777)
        taken = os.path.join(shared, "QalSFX0")
        os.makedirs(taken)
        write_tree(taken, {"planted.txt": "theirs\n"})
        os.chmod(taken, 0o777)
        trap = self.path("trap")
        os.makedirs(trap)
        os.chmod(trap, 0o777)
        os.symlink(trap, os.path.join(shared, "QalSFX1"))
        installer = self.installer("TempMode\r\nSetup=setup.sh\r\n")
        result = self.run_as_user(installer, tmpdir=shared)
        self.assertEqual(result.returncode, 0, result.stderr.decode(errors="replace"))
        self.assertEqual(self.record()["cwd"], os.path.join(os.path.realpath(shared), "QalSFX2"))
        self.assertEqual(sorted(os.listdir(shared)), ["QalSFX0", "QalSFX1"])
        self.assertEqual(os.listdir(taken), ["planted.txt"])
        self.assertTrue(os.path.islink(os.path.join(shared, "QalSFX1")))
        self.assertEqual(os.listdir(trap), [])

    def test_unwritable_temporary_folder_stops_the_run(self):
        locked = self.path("locked")
        os.makedirs(locked)
        os.chmod(locked, 0o555)
        self.addCleanup(os.chmod, locked, 0o755)
        installer = self.installer("TempMode\r\nSetup=setup.sh\r\n")
        result = self.run_as_user(installer, tmpdir=locked)
        stderr = result.stderr.decode(errors="replace")
        self.assertEqual(result.returncode, 1, stderr)
        # (The console prints the box's folder in the engine's form, with backslashes.)
        self.assertIn('locked\\QalSFX0"\nfolder is not accessible', stderr)
        self.assertFalse(os.path.exists(self.result), "the setup program must not run")
        self.assertEqual(os.listdir(locked), [])
        self.assertEqual(sorted(os.listdir(self.home)), ["setup.run"])

    def test_folder_is_gone_after_every_way_out(self):
        cases = [
            # (what, script, damaged archive, exit code, whether the setup program ran)
            ("setup fails", "TempMode\r\nSetup=setup.sh fail\r\n", False, 0, True),
            ("setup killed", "TempMode\r\nSetup=setup.sh kill\r\n", False, 0, True),
            ("damaged entry", "TempMode\r\nSetup=setup.sh\r\n", True, 3, False),
            ("question answered no", "TempMode=Go on?\r\nSetup=setup.sh\r\n", False, 255, False),
            ("licence declined", "License\r\n{\r\nTerms.\r\n}\r\nTempMode\r\nSetup=setup.sh\r\n", False, 255, False),
        ]
        for what, script, damaged, code, setup_runs in cases:
            with self.subTest(what):
                if os.path.exists(self.result):
                    os.remove(self.result)
                installer = self.installer(script, damage=damaged)
                result = self.run_as_user(installer)
                self.assertEqual(result.returncode, code, result.stderr.decode(errors="replace"))
                self.assertEqual(os.path.exists(self.result), setup_runs)
                self.assertEqual(os.listdir(self.tmpdir), [])


if __name__ == "__main__":
    unittest.main()
