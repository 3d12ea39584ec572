# test_destination_faults.py - what the console module may do to its destination when
# things go wrong or someone else shares the folder: links placed there are never written
# through, a replace that fails (wrong password, full disk) leaves the old file as it was, a
# write error leaves no partial file, the ending signals end the run as Ctrl-C does, a
# read-only folder entry does not lock out its own files (as a normal user), and nothing
# from the archive reaches the terminal as a control character.
import os
import pwd
import resource
import shutil
import signal
import subprocess
import time
import unittest
import zipfile

import sfxtest
from sfxtest import run, write_tree

MiB = 1 << 20


def script_archive(test, files, script, name="app.zip"):
    """An archive made by zip from files, with script as its comment."""
    src = test.path("src-" + name)
    write_tree(src, files)
    for dirpath, _, filenames in os.walk(src):
        for f in filenames:
            if f.endswith(".sh"):
                os.chmod(os.path.join(dirpath, f), 0o755)
    archive = test.path(name)
    run(["zip", "-q", "-r", "-X", archive, "."], cwd=src)
    if script:
        run(["zip", "-q", "-z", archive], input=script.encode("cp1252"))
    return archive


def run_limited(installer, args, cwd=None, env=None, file_size_limit=None):
    """Runs an installer without a terminal; with file_size_limit, writes past that size
    fail with EFBIG (SIGXFSZ ignored), as on a disk that is full."""
    def limit():
        if file_size_limit is not None:
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (file_size_limit, file_size_limit))
    full_env = dict(os.environ, TZ="UTC")
    full_env.update(env or {})
    return subprocess.run([installer] + list(args), cwd=cwd, env=full_env, input=b"", capture_output=True,
                          timeout=120, preexec_fn=limit)


# --- Traditional encryption, only to find a wrong password that passes the check byte.

def _crc_table():
    table = []
    for n in range(256):
        c = n
        for _ in range(8):
            c = (c >> 1) ^ 0xEDB88320 if c & 1 else c >> 1
        table.append(c)
    return table


_CRC = _crc_table()


def _crc_byte(crc, b):
    return (crc >> 8) ^ _CRC[(crc ^ b) & 0xFF]


def _check_byte(password, header):
    """The last of the 12 encryption header bytes, decrypted with password."""
    k0, k1, k2 = 0x12345678, 0x23456789, 0x34567890

    def update(k0, k1, k2, b):
        k0 = _crc_byte(k0, b)
        k1 = ((k1 + (k0 & 0xFF)) * 134775813 + 1) & 0xFFFFFFFF
        k2 = _crc_byte(k2, k1 >> 24)
        return k0, k1, k2

    for b in password:
        k0, k1, k2 = update(k0, k1, k2, b)
    plain = 0
    for b in header:
        t = (k2 | 2) & 0xFFFF
        plain = b ^ (((t * (t ^ 1)) >> 8) & 0xFF)
        k0, k1, k2 = update(k0, k1, k2, plain)
    return plain


def wrong_password_passing_check(archive, member, password):
    with zipfile.ZipFile(archive) as zf:
        info = zf.getinfo(member)
    with open(archive, "rb") as f:
        f.seek(info.header_offset)
        local = f.read(30)
        skip = int.from_bytes(local[26:28], "little") + int.from_bytes(local[28:30], "little")
        f.seek(skip, 1)
        header = f.read(12)
    wanted = _check_byte(password, header)
    for n in range(100000):
        candidate = b"wrong%d" % n
        if _check_byte(candidate, header) == wanted:
            return candidate.decode()
    raise AssertionError("no colliding password")


def tree(base):
    """Relative names of everything under base (links not followed)."""
    names = []
    for dirpath, dirnames, filenames in os.walk(base):
        for name in dirnames + filenames:
            names.append(os.path.relpath(os.path.join(dirpath, name), base))
    return sorted(names)


class FailedReplaceAndWriteErrors(sfxtest.SfxTestCase):
    def limits(self):
        """(what, where the destination goes, file size limit): a file size limit always;
        a 2 MiB file system where this test may mount one (root)."""
        yield "file size limit", self.path("plain"), 2 * MiB
        small = self.path("small")
        os.makedirs(small)
        if os.geteuid() == 0 and shutil.which("mount") and subprocess.run(
                ["mount", "-t", "tmpfs", "-o", "size=2m", "tmpfs", small], capture_output=True).returncode == 0:
            self.addCleanup(subprocess.run, ["umount", "-l", small], capture_output=True)
            yield "full 2 MiB file system", small, None
        else:
            yield "full 2 MiB file system", None, None

    def test_write_error_leaves_no_partial_file(self):
        archive = script_archive(self, {"big.bin": os.urandom(3 * MiB)}, "", "big.zip")
        installer = sfxtest.make_sfx(archive, self.path("big.run"))
        for what, base, limit in self.limits():
            with self.subTest(what):
                if base is None:
                    self.skipTest("no small file system can be mounted here (needs root)")
                dest = os.path.join(base, "dest")
                os.makedirs(dest)
                result = run_limited(installer, ["-s", "-d" + dest], file_size_limit=limit)
                stderr = result.stderr.decode(errors="replace")
                self.assertEqual(result.returncode, 5, stderr)
                self.assertIn("Write error in the file big.bin", stderr)
                self.assertEqual(tree(dest), [], "the partial file must be removed")

    def test_full_disk_keeps_the_file_it_was_to_replace(self):
        archive = script_archive(self, {"keep.txt": os.urandom(5 * MiB)}, "Overwrite=1\r\n", "keep.zip")
        installer = sfxtest.make_sfx(archive, self.path("keep.run"))
        for what, base, limit in self.limits():
            with self.subTest(what):
                if base is None:
                    self.skipTest("no small file system can be mounted here (needs root)")
                dest = os.path.join(base, "dest")
                write_tree(dest, {"keep.txt": "mine"})
                result = run_limited(installer, ["-s", "-d" + dest], file_size_limit=limit)
                stderr = result.stderr.decode(errors="replace")
                self.assertEqual(result.returncode, 5, stderr)
                self.assertEqual(tree(dest), ["keep.txt"], "nothing of the new file stays")
                with open(os.path.join(dest, "keep.txt"), "rb") as f:
                    self.assertEqual(f.read(), b"mine")

    def test_wrong_password_that_passes_the_check_keeps_the_file(self):
        src = self.path("src")
        write_tree(src, {"keep.txt": "archived text " * 500})
        archive = self.path("enc.zip")
        run(["zip", "-q", "-X", "-P", "secret", archive, "keep.txt"], cwd=src)
        run(["zip", "-q", "-z", archive], input=b"Overwrite=1\r\n")
        wrong = wrong_password_passing_check(archive, "keep.txt", b"secret")
        installer = sfxtest.make_sfx(archive, self.path("enc.run"))
        dest = self.path("dest")
        write_tree(dest, {"keep.txt": "mine"})
        result = run_limited(installer, ["-s", "-p" + wrong, "-d" + dest])
        stderr = result.stderr.decode(errors="replace")
        self.assertEqual(result.returncode, 3, stderr)
        self.assertIn("Checksum error in the encrypted file keep.txt", stderr)
        self.assertEqual(tree(dest), ["keep.txt"])
        with open(os.path.join(dest, "keep.txt")) as f:
            self.assertEqual(f.read(), "mine")


class LinksInTheDestination(sfxtest.SfxTestCase):
    def test_links_are_never_written_through(self):
        script = "Overwrite=1\r\nDelete=cache\\*\r\nDelete=..\\outside\r\n"
        archive = script_archive(self, {"link/planted.txt": "planted", "file.txt": "archived", "ok.txt": "ok"},
                                 script, "links.zip")
        installer = sfxtest.make_sfx(archive, self.path("links.run"))
        sandbox = self.path("sandbox")
        dest = os.path.join(sandbox, "dest")
        write_tree(sandbox, {"outside/kept.txt": "kept", "victim.txt": "victim", "dest/": ""})
        victim = os.path.join(sandbox, "victim.txt")
        os.chmod(victim, 0o600)
        os.utime(victim, (1000000000, 1000000000))
        os.symlink("../outside", os.path.join(dest, "link"))
        os.symlink("../outside", os.path.join(dest, "cache"))
        os.symlink("../victim.txt", os.path.join(dest, "file.txt"))
        result = sfxtest.run_sfx(installer, ["-s", "-d" + dest])
        stderr = result.stderr.decode(errors="replace")
        self.assertEqual(result.returncode, 9, stderr)
        # zip lists the folder entry first; the engine shows names with "\\".
        self.assertIn("error: Cannot create folder link\n", stderr)
        self.assertIn("error: Cannot create link\\planted.txt\n", stderr)
        self.assertEqual(tree(os.path.join(sandbox, "outside")), ["kept.txt"])
        st = os.stat(victim)
        self.assertEqual((st.st_mode & 0o777, int(st.st_mtime)), (0o600, 1000000000))
        with open(victim) as f:
            self.assertEqual(f.read(), "victim")
        self.assertFalse(os.path.islink(os.path.join(dest, "file.txt")), "the link itself is replaced")
        with open(os.path.join(dest, "file.txt")) as f:
            self.assertEqual(f.read(), "archived")
        with open(os.path.join(dest, "ok.txt")) as f:
            self.assertEqual(f.read(), "ok")


class EndingSignals(sfxtest.SfxTestCase):
    SIGNALS = [signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT]

    def start(self, installer, args, env=None):
        full_env = dict(os.environ, TZ="UTC")
        full_env.update(env or {})
        proc = subprocess.Popen([installer] + args, env=full_env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.addCleanup(self.end, proc)
        return proc

    @staticmethod
    def end(proc):
        if proc.poll() is None:
            proc.kill()
        if not proc.stderr.closed:
            proc.communicate()

    def test_signal_inside_an_entry_removes_the_partial_file(self):
        # 512 MiB of zeros, a few hundred KiB compressed: long enough to stop the process
        # while the file is open.
        src = self.path("src")
        os.makedirs(src)
        with open(os.path.join(src, "zeros.bin"), "wb") as f:
            f.truncate(512 * MiB)
        archive = self.path("zeros.zip")
        run(["7z", "a", "-tzip", "-mx1", "-bd", archive, "zeros.bin"], cwd=src)
        os.remove(os.path.join(src, "zeros.bin"))
        installer = sfxtest.make_sfx(archive, self.path("zeros.run"))
        for number in self.SIGNALS:
            with self.subTest(signal.Signals(number).name):
                dest = self.path("dest-%d" % number)
                os.makedirs(dest)
                for attempt in range(5):
                    proc = self.start(installer, ["-s", "-d" + dest])
                    if self.stop_inside_entry(proc, os.path.join(dest, "zeros.bin")):
                        break
                    self.end(proc)
                    shutil.rmtree(dest)
                    os.makedirs(dest)
                else:
                    self.fail("the run never stopped inside the entry")
                os.kill(proc.pid, number)
                os.kill(proc.pid, signal.SIGCONT)
                _, err = proc.communicate(timeout=60)
                # As with Ctrl-C: the entry's checksum then fails silently and the
                # archive result is "damaged".
                self.assertEqual(proc.returncode, 3, err.decode(errors="replace"))
                self.assertEqual(tree(dest), [], "the partial file must be removed")

    @staticmethod
    def stop_inside_entry(proc, output):
        """Stops proc as soon as output exists; True when proc still has it open then (the
        destination's write probe comes and goes before)."""
        deadline = time.time() + 30
        while time.time() < deadline and proc.poll() is None:
            if os.path.exists(output):
                os.kill(proc.pid, signal.SIGSTOP)
                fds = "/proc/%d/fd" % proc.pid
                try:
                    names = os.listdir(fds)
                except OSError:
                    return False
                for fd in names:
                    try:
                        if os.readlink(os.path.join(fds, fd)) == output:
                            return True
                    except OSError:
                        pass
                os.kill(proc.pid, signal.SIGCONT)
                return False
            time.sleep(0.0005)
        return False

    def test_signal_while_waiting_for_setup_ends_it_and_removes_the_temporary_folder(self):
        wait_sh = '#!/bin/sh\necho $$ > "$TOBRIX_E2E_RESULT.part"\nmv "$TOBRIX_E2E_RESULT.part" "$TOBRIX_E2E_RESULT"\n' \
                  'exec sleep 60\n'
        archive = script_archive(self, {"wait.sh": wait_sh, "payload.bin": b"\0" * 1000},
                                 "TempMode\r\nSetup=wait.sh\r\n", "wait.zip")
        installer = sfxtest.make_sfx(archive, self.path("wait.run"))
        for number in self.SIGNALS:
            with self.subTest(signal.Signals(number).name):
                tmpdir = self.path("tmp-%d" % number)
                os.makedirs(tmpdir)
                marker = self.path("pid-%d" % number)
                proc = self.start(installer, [], env={"TMPDIR": tmpdir, "TOBRIX_E2E_RESULT": marker})
                deadline = time.time() + 30
                while not os.path.exists(marker) and time.time() < deadline and proc.poll() is None:
                    time.sleep(0.01)
                self.assertTrue(os.path.exists(marker), "the setup program did not start")
                with open(marker) as f:
                    child = int(f.read())
                os.kill(proc.pid, number)
                _, err = proc.communicate(timeout=30)
                self.assertEqual(proc.returncode, 255, err.decode(errors="replace"))
                self.assertFalse(os.path.exists("/proc/%d" % child), "the setup program still runs")
                self.assertEqual(os.listdir(tmpdir), [], "the temporary folder must be removed")


class ReadOnlyFolderEntry(sfxtest.SfxTestCase):
    def test_files_inside_a_read_only_folder_are_extracted_by_a_normal_user(self):
        archive = self.path("ro.zip")
        with zipfile.ZipFile(archive, "w") as zf:
            folder = zipfile.ZipInfo("ro/", date_time=(2021, 1, 1, 0, 0, 0))
            folder.create_system = 0
            folder.external_attr = 0x11  # DOS: folder, read-only
            zf.writestr(folder, b"")
            inside = zipfile.ZipInfo("ro/inside.txt", date_time=(2021, 1, 1, 0, 0, 0))
            inside.create_system = 0
            inside.external_attr = 0x20
            zf.writestr(inside, b"inside")
        installer = sfxtest.make_sfx(archive, self.path("ro.run"))
        os.chmod(self.tmp, 0o755)
        dest = self.path("dest")
        os.makedirs(dest)
        command = [installer, "-s", "-d" + dest]
        if os.geteuid() == 0:
            # Root passes every permission check: run as a normal user.
            try:
                user = pwd.getpwnam("tobrixtest")
            except KeyError:
                user = pwd.getpwnam("nobody")
            os.chown(dest, user.pw_uid, user.pw_gid)
            command = ["setpriv", "--reuid=%d" % user.pw_uid, "--regid=%d" % user.pw_gid, "--clear-groups"] + command
        result = subprocess.run(command, input=b"", capture_output=True, timeout=60, env=dict(os.environ, TZ="UTC"))
        stderr = result.stderr.decode(errors="replace")
        self.assertEqual(result.returncode, 0, stderr)
        with open(os.path.join(dest, "ro", "inside.txt")) as f:
            self.assertEqual(f.read(), "inside")


class TerminalEscapes(sfxtest.SfxTestCase):
    def test_control_characters_from_the_archive_are_shown_escaped(self):
        script = ("Title=\x1b[2J\x1b[Hfake title\x07\r\n"
                  "Text=first line\x1b[1Arewritten\x1b]0;window title\x07\r\n"
                  "Path=.\\out\r\n")
        archive = self.path("esc.zip")
        with zipfile.ZipFile(archive, "w") as zf:
            zf.writestr(zipfile.ZipInfo("a\x1b]0;pwned\x07b\rc.txt", date_time=(2021, 1, 1, 0, 0, 0)), b"a")
            zf.comment = script.encode("cp1252")
        installer = sfxtest.make_sfx(archive, self.path("esc.run"))
        sandbox = self.path("sandbox")
        os.makedirs(sandbox)
        result = sfxtest.run_sfx(installer, [], cwd=sandbox)
        stderr = result.stderr
        self.assertEqual(result.returncode, 0, stderr.decode(errors="replace"))
        controls = sorted({b for b in stderr if (b < 0x20 and b not in (0x09, 0x0A)) or b == 0x7F})
        self.assertEqual(controls, [], stderr.decode(errors="replace"))
        self.assertIn(b"\\x1B[2J\\x1B[Hfake title\\x07", stderr)
        self.assertIn(b"first line\\x1B[1Arewritten\\x1B]0;window title\\x07", stderr)
        self.assertEqual(os.listdir(os.path.join(sandbox, "out")), ["a_]0;pwned_b_c.txt"])


if __name__ == "__main__":
    unittest.main()
