# test_terminal.py - the console's questions on a real terminal (a pseudo-terminal): the
# start confirmation with another folder, the replace question with rename, and Ctrl-C
# at a prompt ending the run as Cancel does.
import os
import pty
import select
import signal
import time

import sfxtest
from sfxtest import run, write_tree


class Terminal:
    """Runs a program on a pseudo-terminal and answers its prompts."""

    def __init__(self, argv, cwd, env=None):
        full_env = dict(os.environ, TZ="UTC", TERM="dumb")
        if env:
            full_env.update(env)
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.chdir(cwd)
            os.execve(argv[0], argv, full_env)
        self.output = b""

    def expect(self, text, timeout=20):
        deadline = time.time() + timeout
        while text.encode() not in self.output:
            remaining = deadline - time.time()
            if remaining <= 0:
                raise AssertionError("no %r in %r" % (text, self.output.decode(errors="replace")))
            ready, _, _ = select.select([self.fd], [], [], remaining)
            if ready:
                try:
                    chunk = os.read(self.fd, 4096)
                except OSError:
                    chunk = b""
                if not chunk:
                    raise AssertionError("ended before %r: %r" % (text, self.output.decode(errors="replace")))
                self.output += chunk

    def send(self, text):
        os.write(self.fd, text.encode())

    def wait(self, timeout=30):
        deadline = time.time() + timeout
        while time.time() < deadline:
            try:
                ready, _, _ = select.select([self.fd], [], [], 0.1)
                if ready:
                    self.output += os.read(self.fd, 4096)
            except OSError:
                pass
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid == self.pid:
                os.close(self.fd)
                return os.waitstatus_to_exitcode(status)
        os.kill(self.pid, signal.SIGKILL)
        raise AssertionError("did not end: " + self.output.decode(errors="replace"))


class TerminalQuestions(sfxtest.SfxTestCase):
    def make_installer(self, files, name="t.run"):
        src = self.path("src")
        write_tree(src, files)
        archive = self.path("t.zip")
        # Entries in name order, so that the tests know which comes first.
        run(["zip", "-q", "-X", archive] + sorted(files), cwd=src)
        return sfxtest.make_sfx(archive, self.path(name))

    def test_confirmation_takes_another_folder(self):
        installer = self.make_installer({"a.txt": "a"})
        work = self.path("work")
        os.makedirs(work)
        term = Terminal([installer], work)
        term.expect("or type another folder: ")
        term.send("chosen\r")
        self.assertEqual(term.wait(), 0, term.output)
        self.assertTrue(os.path.isfile(os.path.join(work, "chosen", "a.txt")))

    def test_replace_question_renames(self):
        installer = self.make_installer({"a.txt": "archived"})
        dest = self.path("dest")
        write_tree(dest, {"a.txt": "mine"})
        term = Terminal([installer, "-s2", "-d" + dest], self.tmp)
        term.expect("[c]ancel: ")
        term.send("r\r")
        term.expect(" to: ")
        term.send("b.txt\r")
        self.assertEqual(term.wait(), 0, term.output)
        with open(os.path.join(dest, "a.txt")) as f:
            self.assertEqual(f.read(), "mine")
        with open(os.path.join(dest, "b.txt")) as f:
            self.assertEqual(f.read(), "archived")

    def test_ctrl_c_at_the_replace_question_cancels(self):
        # The first entry is extracted, the question comes for the second: Ctrl-C then
        # cancels between entries, which ends the run with 255.
        installer = self.make_installer({"a.txt": "first", "b.txt": "archived"})
        dest = self.path("dest")
        write_tree(dest, {"b.txt": "mine"})
        term = Terminal([installer, "-s2", "-d" + dest], self.tmp)
        term.expect("[c]ancel: ")
        term.send("\x03")
        self.assertEqual(term.wait(), 255, term.output)
        with open(os.path.join(dest, "b.txt")) as f:
            self.assertEqual(f.read(), "mine")
        with open(os.path.join(dest, "a.txt")) as f:
            self.assertEqual(f.read(), "first")


if __name__ == "__main__":
    import unittest
    unittest.main()
