"""wintest.py - harness for the Windows module's end-to-end tests under Wine.

It makes installers from the built module (TOBRIX_SFX_EXE, default
build/win64/sfx/tobrix-sfx.exe), runs them under our test driver (TOBRIX_DRIVER_EXE,
source in tests/wine/driver/tobrix_driver.cpp) and compares extracted trees with `7z x` of
the same archive: names, bytes and modification times, all under TZ=UTC and LC_ALL=C.UTF-8
(Wine's code pages 1252 and 437).

Wine: one prefix per test run, build/wine-e2e/run-PID, copied at first use from a kept
template (build/wine-e2e/template, made once by tools/wine-run --init) and removed at
exit. A normal user's runs use build/wine-user the same way, owned by that user. Delete
the template to remake it. Without DISPLAY, Wine's null driver shows the dialogs.

Main calls:
    make_installer(archive, out, language_block=None) -> out
    run_installer(exe, args, steps=[...], cwd=None, timeout=120, step_timeout=30, user=None)
        -> Run(exit_code, output), with Run.values (print steps), Run.formats (format
        steps) and Run.children ({pid: exit code} of processes the installer started).
        The driver starts the installer with cwd (default: its folder), runs the steps,
        then waits for it to end. A step that fails, or a run over timeout seconds, raises
        DriverError (an AssertionError) holding the steps and the driver's window dump;
        the installer is ended, and on a timeout the prefix's wineserver too (which ends
        every run of the prefix).
    run_parallel([callable, ...]) -> futures in order: several installers side by side in
        one wineserver.
    wine_path(host_path) -> "Z:\\..."      q(text) -> a quoted step word for any text
    dismiss_box(text=None, title="Error", contains=None) -> steps that wait for a message
        box, check its text (MSGBOX_TEXT) and press OK
    extract_with_7z(archive, dest, password=None), tree_listing(base)
    WineTestCase: scratch folder (self.path), assertTreesEqual(ours, reference,
        reference_names), normal_user() and user_folder(user, ...) for access-rights cases
        (root runs as the user tobrixtest, made with useradd when missing; a non-root
        user runs as itself).

args is a list of tokens (a token holding a blank is passed quoted, as a whole) or one
string used as is. Captions: STARTDLG_TITLE, REPLACE_TITLE, RENAME_TITLE, PASSWORD_TITLE,
LICENSE_TITLE; control ids from resources/resource.h as ID["IDC_DESTEDIT"] and so on.

Steps, one string each (full description at the top of the driver's source):
    wait MATCH...   MATCH words: title=T  title^=T (prefix)  title~=T (part)  class=C  visible
    gone [MATCH...] (no MATCH: the current window; the one below it becomes current)
    click ID [force]       close (the close box)       settext ID TEXT       print ID|title
    text ID|title equals|contains|prefix|lacks TEXT
    state ID enabled|disabled|visible|hidden...
    format ID TEXT [bold|plain] [auto|color=R,G,B]
    items ID (the drop-down list's items as print values)      waitfile PATH (a test's signal)
    exit [CODE]    dump    sleep MS            any step may end with timeout=MS
A step works on the current window (the last one waited for) and waits, up to its
timeout, until it can be done. Words with blanks, quotes or line breaks go through q().
Example, a silent run with a damaged entry:
    run_installer(exe, ["-s1", "-d" + wine_path(dest)], steps=[
        *dismiss_box(contains="Some installation files are corrupt."),
        "wait title=%s visible" % q(STARTDLG_TITLE), "text 1 equals Close", "click 1", "exit 3"])
"""
import atexit
import concurrent.futures
import os
import pwd
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import unittest
from typing import NamedTuple

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
from sfxtest import have, write_tree  # noqa: E402  (shared with the console tests)

WINE_RUN = os.path.join(ROOT, "tools", "wine-run")
SFX_EXE = os.environ.get("TOBRIX_SFX_EXE", os.path.join(ROOT, "build", "win64", "sfx", "tobrix-sfx.exe"))
DRIVER_EXE = os.environ.get("TOBRIX_DRIVER_EXE", os.path.join(ROOT, "build", "win64", "tests", "wine", "tobrix_driver.exe"))
DRIVER_TARGET_EXE = os.environ.get(
    "TOBRIX_DRIVER_TARGET_EXE", os.path.join(ROOT, "build", "win64", "tests", "wine", "tobrix_driver_target.exe"))
# Our own Wine roots, apart from build/wine: a timeout ends every Wine process of a prefix.
E2E_WINE_BASE = os.environ.get("TOBRIX_E2E_WINE_ROOT", os.path.join(ROOT, "build", "wine-e2e"))
USER_WINE_BASE = os.environ.get("TOBRIX_USER_WINE_ROOT", os.path.join(ROOT, "build", "wine-user"))
TEST_USER = "tobrixtest"
# Fixed zone and locale: Wine's ANSI and OEM code pages (1252, 437) follow LC_ALL.
FIXED_ENV = {"TZ": "UTC", "LC_ALL": "C.UTF-8"}

STARTDLG_TITLE = "Tobrix self-extracting archive"
REPLACE_TITLE = "Confirm file replace"
RENAME_TITLE = "Rename"
PASSWORD_TITLE = "Enter password"
LICENSE_TITLE = "License"
MSGBOX_CLASS = "#32770"
MSGBOX_TEXT = 65535
IDOK, IDCANCEL = 1, 2


def _resource_ids():
    ids = {}
    path = os.path.join(ROOT, "resources", "resource.h")
    if os.path.exists(path):
        with open(path) as f:
            for name, value in re.findall(r"^#define\s+(\w+)\s+(\d+)\s*$", f.read(), re.M):
                ids[name] = int(value)
    return ids


ID = _resource_ids()


def wine_path(path):
    """The Windows form of a host path: the prefix maps drive Z: to /."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def q(text):
    """A step word holding any text."""
    escaped = (text.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n")
               .replace("\r", "\\r").replace("\t", "\\t"))
    return '"' + escaped + '"'


def unescape(text):
    table = {"\\": "\\", '"': '"', "n": "\n", "r": "\r", "t": "\t"}
    return re.sub(r'\\(x[0-9a-f]{2}|.)',
                  lambda m: chr(int(m.group(1)[1:], 16)) if m.group(1)[0] == "x" and len(m.group(1)) == 3
                  else table.get(m.group(1), m.group(1)), text)


def command_line(exe, args):
    """The installer's command line: its quoted path, then the tokens."""
    line = '"%s"' % wine_path(exe)
    if isinstance(args, str):
        return line + (" " + args if args else "")
    for token in args:
        line += " " + ('"%s"' % token if (" " in token or "\t" in token) else token)
    return line


def dismiss_box(text=None, title="Error", contains=None):
    """Steps that wait for a message box of the installer, check its text and press OK."""
    steps = ["wait class=%s title=%s visible" % (MSGBOX_CLASS, q(title))]
    if text is not None:
        steps.append("text %d equals %s" % (MSGBOX_TEXT, q(text)))
    if contains is not None:
        steps.append("text %d contains %s" % (MSGBOX_TEXT, q(contains)))
    return steps + ["click %d" % IDOK, "gone"]


class DriverError(AssertionError):
    pass


class Run(NamedTuple):
    """What one run through the driver gave: the installer's exit code and the driver's output."""
    exit_code: int
    output: str

    @property
    def values(self):
        """The texts of the print steps, in order."""
        return [unescape(m) for m in re.findall(r"^value \d+: (.*)$", self.output, re.M)]

    @property
    def formats(self):
        return re.findall(r"^format \d+: (.*)$", self.output, re.M)

    @property
    def children(self):
        """{pid: exit code or None while running} of the processes the installer started."""
        found = {}
        for pid, rest in re.findall(r"^child (\d+) (.*)$", self.output, re.M):
            found[int(pid)] = int(rest.split()[1]) if rest.startswith("exit") else None
        return found


class WinePrefix:
    """One Wine root (prefix and home) for a whole test run, copied from a kept template
    so that every run starts with the same registry; optionally owned by another user."""

    def __init__(self, base, user=None):
        self.base = base
        self.user = user
        self.template = os.path.join(base, "template")
        self.root = os.path.join(base, "run-%d" % os.getpid())
        self._ready = False
        self._lock = threading.Lock()

    def _as_user(self, cmd):
        return ["runuser", "-u", self.user, "--"] + cmd if self.user else cmd

    def command(self, args, root=None):
        env = ["%s=%s" % kv for kv in FIXED_ENV.items()]
        return self._as_user(["env", "-u", "DISPLAY", "TOBRIX_WINE_ROOT=" + (root or self.root)] + env + [WINE_RUN] + args)

    def ensure(self):
        with self._lock:
            if self._ready:
                return
            os.makedirs(self.base, exist_ok=True)
            if self.user:
                entry = pwd.getpwnam(self.user)
                os.chown(self.base, entry.pw_uid, entry.pw_gid)
            self._remove_stale_runs()
            subprocess.run(self.command(["--init"], root=self.template), check=True, timeout=600,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            shutil.rmtree(self.root, ignore_errors=True)
            subprocess.run(self._as_user(["cp", "-a", self.template, self.root]), check=True, timeout=120)
            atexit.register(self.close)
            self._ready = True

    def _remove_stale_runs(self):
        for name in os.listdir(self.base):
            m = re.fullmatch(r"run-(\d+)", name)
            if not m or int(m.group(1)) == os.getpid():
                continue
            try:
                os.kill(int(m.group(1)), 0)
                continue  # that test run is still going
            except ProcessLookupError:
                pass
            except PermissionError:
                continue
            subprocess.run(self.command(["--stop"], root=os.path.join(self.base, name)), timeout=60,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            shutil.rmtree(os.path.join(self.base, name), ignore_errors=True)

    def stop(self):
        """Ends the prefix's wineserver and every Wine process in it."""
        subprocess.run(self.command(["--stop"]), timeout=60, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def close(self):
        if self._ready:
            self.stop()
            shutil.rmtree(self.root, ignore_errors=True)
            self._ready = False


_prefixes = {}
_prefixes_lock = threading.Lock()


def prefix_for(user=None):
    with _prefixes_lock:
        if user not in _prefixes:
            _prefixes[user] = WinePrefix(USER_WINE_BASE if user else E2E_WINE_BASE, user)
        return _prefixes[user]


def make_installer(archive, out, language_block=None, module=None):
    """Module + optional language block + archive, as a publisher builds an installer."""
    with open(out, "wb") as dst:
        with open(module or SFX_EXE, "rb") as src:
            shutil.copyfileobj(src, dst)
        if language_block is not None:
            dst.write(language_block)
        with open(archive, "rb") as src:
            shutil.copyfileobj(src, dst)
    os.chmod(out, 0o755)
    return out


def run_driver(lines, work, timeout=120, step_timeout=30, user=None):
    """Runs the driver with the given step lines (written to a step file in work)."""
    prefix = prefix_for(user)
    prefix.ensure()
    fd, step_file = tempfile.mkstemp(suffix=".steps", dir=work)
    with os.fdopen(fd, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    os.chmod(step_file, 0o644)
    cmd = prefix.command([wine_path(DRIVER_EXE), "--timeout", str(int(step_timeout * 1000)), "--steps", wine_path(step_file)])
    # Output goes to a file, not a pipe: the wineserver the run may start inherits the
    # handle and keeps a pipe open for seconds after the driver has ended.
    fd, out_file = tempfile.mkstemp(suffix=".out", dir=work)
    try:
        with os.fdopen(fd, "wb") as out:
            proc = subprocess.Popen(cmd, stdout=out, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                    start_new_session=True)
            try:
                proc.wait(timeout=timeout)
            except subprocess.TimeoutExpired:
                os.killpg(proc.pid, signal.SIGKILL)
                prefix.stop()
                proc.wait()
                with open(out_file, "rb") as f:
                    partial = f.read().decode("utf-8", "replace")
                raise DriverError("the driver did not end within %d s\nsteps:\n%s\noutput:\n%s"
                                  % (timeout, "\n".join(lines), partial))
        with open(out_file, "rb") as f:
            out = f.read()
    finally:
        os.remove(step_file)
        os.remove(out_file)
    text = out.decode("utf-8", "replace")
    if proc.returncode != 0:
        raise DriverError("driver exit code %d\nsteps:\n%s\noutput:\n%s" % (proc.returncode, "\n".join(lines), text))
    return text


def run_installer(exe, args=(), steps=(), cwd=None, timeout=120, step_timeout=30, user=None):
    """Starts the installer under the driver, runs the steps and waits for its end."""
    lines = ["cwd " + wine_path(cwd or os.path.dirname(exe)), "start " + command_line(exe, args)] + list(steps)
    text = run_driver(lines, os.path.dirname(os.path.abspath(exe)), timeout, step_timeout, user)
    codes = re.findall(r"^exit (\d+)$", text, re.M)
    if not codes:
        raise DriverError("no exit code in the driver's output:\n" + text)
    return Run(int(codes[-1]), text)


def run_parallel(jobs, workers=4):
    """Runs callables side by side (several installers in one wineserver); the futures in order."""
    pool = concurrent.futures.ThreadPoolExecutor(max_workers=workers)
    futures = [pool.submit(job) for job in jobs]
    pool.shutdown(wait=True)
    return futures


def fixed_env():
    env = dict(os.environ)
    env.update(FIXED_ENV)
    return env


def extract_with_7z(archive, dest, password=None):
    cmd = ["7z", "x", "-y", "-bd", "-o" + dest, archive]
    if password is not None:
        cmd.insert(2, "-p" + password)
    return subprocess.run(cmd, env=fixed_env(), capture_output=True, timeout=300).returncode


def tree_listing(base, decode=None):
    """{relative name: (kind, bytes or None, mtime in ns or None)} under base. Names are read
    as bytes and turned into text by decode (UTF-8 when not given)."""
    decode = decode or (lambda raw: raw.decode("utf-8", "surrogateescape"))
    listing = {}
    root = os.fsencode(base)
    for dirpath, dirnames, filenames in os.walk(root):
        for name in dirnames + filenames:
            path = os.path.join(dirpath, name)
            rel = decode(os.path.relpath(path, root))
            if name in dirnames:
                listing[rel + "/"] = ("dir", None, None)
            else:
                with open(path, "rb") as f:
                    listing[rel] = ("file", f.read(), os.stat(path).st_mtime_ns)
    return listing


class WineTestCase(unittest.TestCase):
    """Gives each test a scratch folder (removed afterwards) and the comparison helpers;
    skips when the module or the driver is not built."""

    needs_module = True

    def setUp(self):
        if not have("wine"):
            self.skipTest("wine is not installed")
        if not os.path.exists(DRIVER_EXE):
            self.skipTest("driver not built: " + DRIVER_EXE)
        if self.needs_module and not os.path.exists(SFX_EXE):
            self.skipTest("module not built: " + SFX_EXE)
        self.tmp = tempfile.mkdtemp(prefix="tobrix-wine-")
        os.chmod(self.tmp, 0o755)
        self.addCleanup(shutil.rmtree, self.tmp, True)

    def path(self, *parts):
        return os.path.join(self.tmp, *parts)

    def assertTreesEqual(self, ours, reference, reference_names=None):
        """Same names, kinds, bytes and file modification times; reference_names decodes the
        reference's raw names where 7z keeps them undecoded."""
        a = tree_listing(ours)
        b = tree_listing(reference, reference_names)
        self.assertEqual(sorted(a), sorted(b), "different names")
        for name in a:
            self.assertEqual(a[name][0], b[name][0], "kind of " + name)
            self.assertEqual(a[name][1], b[name][1], "content of " + name)
            self.assertEqual(a[name][2], b[name][2], "modification time of " + name)

    def normal_user(self):
        """The user for access-rights cases: the current one when it is not root, else the
        test user (created when missing). Skips when there is none."""
        if os.geteuid() != 0:
            return None
        try:
            pwd.getpwnam(TEST_USER)
        except KeyError:
            made = subprocess.run(["useradd", "--no-create-home", "--shell", "/usr/sbin/nologin", TEST_USER],
                                  capture_output=True)
            if made.returncode != 0:
                self.skipTest("running as root and the user %s cannot be created: %s"
                              % (TEST_USER, made.stderr.decode(errors="replace")))
        return TEST_USER

    def user_folder(self, user, *parts):
        """A folder under the scratch folder that the given user owns."""
        path = self.path(*parts)
        os.makedirs(path, exist_ok=True)
        if user:
            entry = pwd.getpwnam(user)
            os.chown(path, entry.pw_uid, entry.pw_gid)
        return path
