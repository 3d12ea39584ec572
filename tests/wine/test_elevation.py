"""test_elevation.py - a run handed to an elevated copy through the named block, as a normal
user (root passes every permission check).

Under Wine "runas" starts the copy as the same user, without a prompt. The destination is a
folder of that user that is closed for writing: the launching copy's write test fails with
access denied and it hands the run over. The copy makes no write test; its Presetup program
opens the folder (attrib -r, which Wine turns into chmod), standing in for the rights an
elevated copy has on Windows, and the copy extracts. Its Setup program, cmd.exe with the
parameters of -sp, writes the copy's sfx* variables to a file, which shows what the block
carried. An encrypted archive shows that the password arrived (no password dialog). The
launching copy waits for the copy and keeps its own exit code (the copy's comes from
SetupCode). That it waits is seen because the copy asks the replace question first: Wine
counts a process ready for input only once it waits for messages with none pending, so the
launching copy's wait for readiness ends there, and without the wait at exit it would end
before the copy.

A program of our own (tests/handoff/handoff_squatter.cpp) makes the block first, as another
account's program could: the launching copy must write nothing into it, and the copy must not
take it."""
import os
import pwd
import re
import signal
import subprocess
import time
import unittest

import wintest
from wintest import ID, REPLACE_TITLE, ROOT, WineTestCase, make_installer, q, run_installer, wine_path, write_tree

SQUATTER_EXE = os.environ.get("TOBRIX_HANDOFF_SQUATTER_EXE",
                              os.path.join(ROOT, "build", "win64", "tests", "handoff", "handoff_squatter.exe"))
PASSWORD = "h4nd-off"
COPY_EXIT = 5  # SetupCode=5 with cmd.exe ending with 0


def ended_children(run):
    """Exit codes of the processes the installer itself started that had ended when it did
    (Wine's desktop process, when the driver sees it, is still running then)."""
    launcher = re.search(r"^started process (\d+)$", run.output, re.M)
    assert launcher, run.output
    started = re.findall(r"^process (\d+) started by %s$" % launcher.group(1), run.output, re.M)
    return [run.children[int(pid)] for pid in started if run.children.get(int(pid)) is not None]


def read_variables(path):
    """NAME=value lines of `set sfx` as cmd.exe wrote them."""
    with open(path, "rb") as f:
        lines = f.read().decode("cp437").splitlines()
    return dict(line.split("=", 1) for line in lines if "=" in line)


class Elevation(WineTestCase):
    def setUp(self):
        super().setUp()
        self.user = self.normal_user()
        self.work = self.user_folder(self.user, "work")
        self.records = os.path.join(self.work, "sfx-variables.txt")
        self.locked = self.user_folder(self.user, "locked")
        os.chmod(self.locked, 0o555)
        self.addCleanup(os.chmod, self.locked, 0o755)

    def installer(self, password=None):
        src = os.path.join(self.work, "src")
        write_tree(src, {"a.txt": "new contents\n"})
        archive = os.path.join(self.work, "arch.zip")
        subprocess.run(["zip", "-q", "-X"] + (["-P", password] if password else []) + [archive, "a.txt"],
                       cwd=src, check=True, capture_output=True)
        script = 'Presetup=cmd.exe /c attrib -r "%s"\nSetup=cmd.exe\nSetupCode=%d\n' % (wine_path(self.locked), COPY_EXIT)
        subprocess.run(["zip", "-q", "-z", archive], input=script.encode(), check=True)
        return make_installer(archive, os.path.join(self.work, "setup.exe"))

    @staticmethod
    def end_squatter(squatter, done):
        """Lets the squatter write its report and end; a block left behind would spoil the
        next run's hand-off."""
        if squatter.poll() is None:
            with open(done, "w"):
                pass
            try:
                squatter.wait(timeout=60)
            except subprocess.TimeoutExpired:
                os.killpg(squatter.pid, signal.SIGKILL)
                squatter.wait()
        return squatter.returncode

    def switches(self):
        return ["-s1", "-d" + wine_path(self.locked), "-sp/c set sfx> " + wine_path(self.records)]

    def test_the_copy_continues_the_run_with_the_handed_command_line_and_password(self):
        os.chmod(self.locked, 0o755)
        write_tree(self.locked, {"a.txt": "old\n"})
        if self.user:
            entry = pwd.getpwnam(self.user)
            os.chown(os.path.join(self.locked, "a.txt"), entry.pw_uid, entry.pw_gid)
        os.chmod(self.locked, 0o555)
        exe = self.installer(PASSWORD)
        args = self.switches()
        run = run_installer(exe, args[:2] + ["-p" + PASSWORD] + args[2:], user=self.user, step_timeout=60, steps=[
            "wait title=%s visible" % q(REPLACE_TITLE),
            # Time for the copy to wait in the question's loop, which ends the launching
            # copy's wait for readiness; the outcome does not depend on it, only how surely a
            # launching copy that does not wait at exit is caught.
            "sleep 1000",
            "click %d" % ID["IDC_OWRYES"],
            "exit 0"])
        self.assertEqual(run.exit_code, 0, run.output)
        # The launching copy waited: the copy had ended when it did, with its own exit code.
        self.assertEqual(ended_children(run), [COPY_EXIT], run.output)
        with open(os.path.join(self.locked, "a.txt")) as f:
            self.assertEqual(f.read(), "new contents\n")  # decrypted with the handed password
        self.assertEqual(os.listdir(self.locked), ["a.txt"])  # no write-test file left behind

        values = read_variables(self.records)
        published = wintest.command_line(exe, args)  # the launching copy's, without -p
        self.assertEqual(values.get("sfxcmd"), published)
        self.assertEqual(values.get("sfxpar"), published.split(" ", 1)[1])
        self.assertEqual(values.get("sfxname"), wine_path(exe))
        with open(self.records, "rb") as f:
            self.assertNotIn(PASSWORD.encode(), f.read())

    def test_a_block_someone_else_made_first_is_neither_written_nor_taken(self):
        if not os.path.exists(SQUATTER_EXE):
            self.skipTest("not built: " + SQUATTER_EXE)
        exe = self.installer()
        ready, done, report = (os.path.join(self.work, name) for name in ("ready", "done", "report"))
        prefix = wintest.prefix_for(self.user)
        prefix.ensure()
        # Owned by the Users group, as a block of another account would be by that account.
        squatter = subprocess.Popen(prefix.command([wine_path(SQUATTER_EXE), wine_path(ready), wine_path(done),
                                                    wine_path(report), "S-1-5-32-545"]),
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        self.addCleanup(self.end_squatter, squatter, done)
        for _ in range(1200):
            if os.path.exists(ready) or squatter.poll() is not None:
                break
            time.sleep(0.05)
        self.assertTrue(os.path.exists(ready), "the squatter did not make its block")

        args = self.switches()
        run = run_installer(exe, args[:2] + ["-p" + PASSWORD] + args[2:], user=self.user, step_timeout=60,
                            steps=["exit 0"])
        self.assertEqual(self.end_squatter(squatter, done), 0)
        self.assertEqual(run.exit_code, 0, run.output)
        self.assertEqual(ended_children(run), [COPY_EXIT], run.output)
        with open(report) as f:
            self.assertEqual(f.read(), "ack 0\ncommand FORGED\npassword zero\n")
        # The copy ran on without a hand-off: no launching copy's command line, not even the
        # one Wine's plain process start passes on in the environment.
        values = read_variables(self.records)
        self.assertNotIn("sfxcmd", values)
        self.assertNotIn("sfxpar", values)
        self.assertEqual(values.get("sfxname"), wine_path(exe))
        with open(os.path.join(self.locked, "a.txt")) as f:
            self.assertEqual(f.read(), "new contents\n")


if __name__ == "__main__":
    unittest.main()
