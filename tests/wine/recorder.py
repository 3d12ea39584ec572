"""recorder.py - the setup recorder (tests/wine/setup_recorder/setup_recorder.cpp) in the
Windows module's tests: its path, copies of it that end with a chosen exit code, its
record blocks, its helper modes run in the tests' Wine prefix (read a shell link, the
user's folders, end a process), a program started beside an installer, and host paths of
the prefix's drive C.

    RECORDER_EXE                       the built recorder (TOBRIX_SETUP_RECORDER_EXE)
    copy_recorder(folder, name) -> path    e.g. copy_recorder(src, "setup-5.exe") exits 5
    read_records(path) -> [Record]     Record: dict of the block's keys, .args the arguments
    wait_for_records(path, count)      polls until count blocks are there (a Setup the run
                                       does not wait for may still be starting)
    helper(args, user=None) -> {key: value}   a helper mode's output
    start_beside(args, user=None) -> Popen    a Windows program in the same wineserver
    prefix_host_path(windows_path, user=None) the host path of a "C:\\..." path
"""
import os
import shutil
import subprocess
import time

import wintest
from wintest import unescape, wine_path

RECORDER_EXE = os.environ.get(
    "TOBRIX_SETUP_RECORDER_EXE", os.path.join(wintest.ROOT, "build", "win64", "tests", "wine", "setup_recorder.exe"))


class Record(dict):
    @property
    def args(self):
        return self.get("arg", [])


def copy_recorder(folder, name="setup.exe"):
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, name)
    shutil.copyfile(RECORDER_EXE, path)
    os.chmod(path, 0o755)
    return path


def parse_lines(text):
    values = {}
    for line in text.splitlines():
        key, sep, value = line.partition("=")
        if sep:
            values[key] = unescape(value)
    return values


def read_records(path):
    """The blocks of a record file, in the order they were written."""
    if not os.path.exists(path):
        return []
    records = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            key, _, value = line.rstrip("\n").partition("=")
            value = unescape(value)
            if key == "begin":
                records.append(Record())
            if not records:
                continue
            if key == "arg":
                records[-1].setdefault("arg", []).append(value)
            else:
                records[-1][key] = value
    return [r for r in records if "end" in r]


def wait_for_records(path, count, timeout=60):
    deadline = time.time() + timeout
    while time.time() < deadline:
        records = read_records(path)
        if len(records) >= count:
            return records
        time.sleep(0.1)
    raise AssertionError("%d record(s) expected in %s, found %d" % (count, path, len(read_records(path))))


def _command(args, user):
    prefix = wintest.prefix_for(user)
    prefix.ensure()
    return prefix.command([wine_path(RECORDER_EXE)] + list(args))


def helper(args, user=None):
    """Runs a helper mode of the recorder in the tests' prefix; its output as a dict."""
    done = subprocess.run(_command(args, user), capture_output=True, timeout=120, stdin=subprocess.DEVNULL)
    if done.returncode != 0:
        raise AssertionError("recorder %s ended with %d: %s" % (args, done.returncode, done.stderr.decode(errors="replace")))
    return parse_lines(done.stdout.decode("utf-8", "replace"))


def start_beside(program, args, user=None, env=None):
    """Starts a Windows program (a host path) in the tests' prefix, beside the installers."""
    prefix = wintest.prefix_for(user)
    prefix.ensure()
    cmd = prefix.command([wine_path(program)] + list(args))
    if env:  # assignments for env(1), just before the wrapper it runs
        at = cmd.index(wintest.WINE_RUN)
        cmd = cmd[:at] + ["%s=%s" % kv for kv in env.items()] + cmd[at:]
    return subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def prefix_host_path(windows_path, user=None):
    """The host path of a path on the prefix's drive C (as the shell reports it)."""
    prefix = wintest.prefix_for(user)
    prefix.ensure()
    assert windows_path[:3].upper() == "C:\\", windows_path
    return os.path.join(prefix.root, "prefix", "drive_c", *windows_path[3:].split("\\"))


def user_temp_folder(user=None):
    """The host path of the Wine user's temporary folder (where TempMode folders go)."""
    prefix = wintest.prefix_for(user)
    prefix.ensure()
    name = user or "root"
    if user is None and os.geteuid() != 0:
        import pwd
        name = pwd.getpwuid(os.geteuid()).pw_name
    return os.path.join(prefix.root, "prefix", "drive_c", "users", name, "Temp")


class RecorderTestCase(wintest.WineTestCase):
    def setUp(self):
        super().setUp()
        if not os.path.exists(RECORDER_EXE):
            self.skipTest("setup recorder not built: " + RECORDER_EXE)


def zip_folder(source, archive, comment=None):
    """Info-ZIP zip of the folder's files in name order, with the script as the archive
    comment."""
    names = sorted(os.path.relpath(os.path.join(folder, name), source)
                   for folder, _, files in os.walk(source) for name in files)
    subprocess.run(["zip", "-q", "-X", archive, "-@"], cwd=source, check=True, input="\n".join(names).encode())
    if comment is not None:
        subprocess.run(["zip", "-q", "-z", archive], input=comment.encode("cp1252"), check=True)
    return archive
