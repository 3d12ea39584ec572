# sfxtest.py - helpers for the end-to-end tests: make archives with real tools, turn them
# into self-extractors with the built module, run them, and compare trees with `7z x`.
import os
import shutil
import subprocess
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
MODULE = os.environ.get("TOBRIX_SFX", os.path.join(ROOT, "build", "native", "sfx", "tobrix-sfx"))
FIXED_TZ = "UTC"
# A sanitizer build of the module is several times larger than a release build and
# pushes an appended language block beyond the reach of the block search.
SANITIZED = os.environ.get("TOBRIX_SANITIZED", "0") == "1"


def have(tool):
    return shutil.which(tool) is not None


def write_tree(base, files):
    """files: {relative path: bytes or str}; a path ending in '/' is a folder."""
    for rel, content in files.items():
        path = os.path.join(base, rel)
        if rel.endswith("/"):
            os.makedirs(path, exist_ok=True)
            continue
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(content.encode() if isinstance(content, str) else content)


def set_mtimes(base, when):
    """Gives every file and folder under base the same modification time (even seconds,
    so that DOS times hold it exactly)."""
    for dirpath, dirnames, filenames in os.walk(base, topdown=False):
        for name in filenames + dirnames:
            os.utime(os.path.join(dirpath, name), (when, when))


def run(cmd, cwd=None, env=None, input=None, timeout=120, check=True):
    full_env = dict(os.environ)
    full_env["TZ"] = FIXED_TZ
    if env:
        full_env.update(env)
    proc = subprocess.run(cmd, cwd=cwd, env=full_env, input=input, capture_output=True, timeout=timeout)
    if check and proc.returncode != 0:
        raise AssertionError("%s failed (%d): %s" % (cmd, proc.returncode, proc.stderr.decode(errors="replace")))
    return proc


def make_sfx(archive, out, language_block=None, module=MODULE):
    """Module + optional language block + archive, as a publisher builds an installer."""
    with open(out, "wb") as dst:
        with open(module, "rb") as src:
            shutil.copyfileobj(src, dst)
        if language_block is not None:
            dst.write(language_block)
        with open(archive, "rb") as src:
            shutil.copyfileobj(src, dst)
    os.chmod(out, 0o755)
    return out


def run_sfx(installer, args, cwd=None, env=None, input=b"", timeout=120):
    """Runs an installer with stdin not a terminal (never blocks); returns the process result."""
    return run([installer] + list(args), cwd=cwd, env=env, input=input, timeout=timeout, check=False)


def extract_with_7z(archive, dest, password=None):
    cmd = ["7z", "x", "-y", "-bd", "-o" + dest, archive]
    if password is not None:
        cmd.insert(2, "-p" + password)
    return run(cmd, check=False)


def tree_listing(base, with_mtime=True):
    """{relative path: (kind, bytes or None, mtime or None)} for everything under base."""
    listing = {}
    for dirpath, dirnames, filenames in os.walk(base):
        for name in dirnames:
            path = os.path.join(dirpath, name)
            rel = os.path.relpath(path, base)
            mtime = int(os.stat(path).st_mtime) if with_mtime else None
            listing[rel + "/"] = ("dir", None, mtime)
        for name in filenames:
            path = os.path.join(dirpath, name)
            rel = os.path.relpath(path, base)
            with open(path, "rb") as f:
                data = f.read()
            mtime = int(os.stat(path).st_mtime) if with_mtime else None
            listing[rel] = ("file", data, mtime)
    return listing


class SfxTestCase(unittest.TestCase):
    """Gives each test a scratch folder (removed afterwards) and the comparison helpers."""

    def setUp(self):
        if not os.path.exists(MODULE):
            self.skipTest("module not built: " + MODULE)
        self.tmp = tempfile.mkdtemp(prefix="tobrix-e2e-")
        self.addCleanup(shutil.rmtree, self.tmp, True)

    def path(self, *parts):
        return os.path.join(self.tmp, *parts)

    def assertTreesEqual(self, ours, reference, with_mtime=True, dir_mtime=False):
        a = tree_listing(ours, with_mtime)
        b = tree_listing(reference, with_mtime)
        if not dir_mtime:
            a = {k: (v[0], v[1], None if v[0] == "dir" else v[2]) for k, v in a.items()}
            b = {k: (v[0], v[1], None if v[0] == "dir" else v[2]) for k, v in b.items()}
        self.assertEqual(sorted(a), sorted(b), "different names")
        for name in a:
            self.assertEqual(a[name][0], b[name][0], "kind of " + name)
            self.assertEqual(a[name][1], b[name][1], "content of " + name)
            self.assertEqual(a[name][2], b[name][2], "mtime of " + name)

    def assertOnlyInside(self, sandbox, dest):
        """Nothing exists in the sandbox outside dest except what the test put there."""
        for dirpath, dirnames, filenames in os.walk(sandbox):
            for name in filenames + dirnames:
                path = os.path.join(dirpath, name)
                if os.path.commonpath([path, dest]) == dest or path == dest:
                    continue
                if os.path.commonpath([dest, path]) == path:  # a parent of dest
                    continue
                if getattr(self, "allowed_outside", None) and os.path.basename(path) in self.allowed_outside:
                    continue
                self.fail("written outside the destination: " + path)
