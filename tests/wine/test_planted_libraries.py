"""test_planted_libraries.py - the start-up check against libraries planted beside the
installer, and the preload list a packaging step points the module's "xlistpos" field to.

Wine reports Windows 10 and has SetDefaultDllDirectories, so only the first list counts, and
of it only the names Wine's system folder lacks (cryptbase.dll) and DXGIDebug.dll, which is
looked for in every case; a planted sfc_os.dll is harmless, as the check loads the system's
before anything asks for it by name. version.dll and UXTheme.dll cannot be tried here: Wine's
own libraries that the module imports load them while the program is being started, from the
program's folder first, so a planted file stops the start before any code of ours runs.
Which libraries a run loads is read from Wine's own loader trace (WINEDEBUG=+loaddll)."""
import os
import re
import subprocess
import unittest

import wintest
from wintest import SFX_EXE, WineTestCase, dismiss_box, make_installer, run_installer, wine_path, write_tree

MARKER = b"xlistpos" + b"\0" * 8
PRELOADED = ("cabinet.dll", "xmllite.dll")  # system libraries a run never loads by itself


class PlantedLibraries(WineTestCase):
    def setUp(self):
        super().setUp()
        write_tree(self.path("src"), {"a.txt": "a\n"})
        self.archive = self.path("arch.zip")
        subprocess.run(["zip", "-q", "-X", self.archive, "a.txt"], cwd=self.path("src"), check=True)

    def test_planted_names(self):
        cases = [
            (None, None),                 # a clean folder runs
            ("sfc_os.dll", None),         # the system folder's is loaded before anything else
            ("DXGIDebug.dll", "DXGIDebug.dll"),
            ("CRYPTBASE.dll", "cryptbase.dll"),  # named as the list does, whatever the case on disk
        ]
        for planted, told in cases:
            with self.subTest(planted=planted):
                folder = self.path("case-%s" % (planted or "clean"))
                os.makedirs(folder)
                exe = make_installer(self.archive, os.path.join(folder, "setup.exe"))
                if planted:
                    with open(os.path.join(folder, planted), "wb") as f:
                        f.write(b"not a library")
                dest = os.path.join(folder, "dest")
                steps = ["exit 0"]
                if told:
                    text = ("Please remove %s from folder %s. It is unsecure to run setup.exe until it is done."
                            % (told, wine_path(folder)))
                    steps = dismiss_box(text, title="Security warning") + steps
                run = run_installer(exe, ["-s1", "-d" + wine_path(dest)], steps=steps)
                self.assertEqual(run.exit_code, 0)
                if told:
                    self.assertFalse(os.path.exists(dest), "nothing of the run may happen")
                else:
                    self.assertEqual(os.listdir(dest), ["a.txt"])

    def loaded_libraries(self, exe, dest):
        """The lower-case paths of the libraries the installer's process loaded, from Wine's
        loader trace of a silent run."""
        prefix = wintest.prefix_for(None)
        prefix.ensure()
        env = dict(os.environ, TOBRIX_WINEDEBUG="+loaddll")
        done = subprocess.run(prefix.command([wine_path(exe), "-s1", "-d" + wine_path(dest)]), env=env,
                              capture_output=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stderr.decode(errors="replace")[-3000:])
        trace = done.stderr.decode("utf-8", "replace")
        loads = re.findall(r'^([0-9a-f]+):trace:loaddll:\w+ Loaded L"(.*?)"', trace, re.M)
        ours = [tid for tid, path in loads if path.lower().endswith("\\\\" + os.path.basename(exe).lower())]
        self.assertEqual(len(ours), 1, trace[-3000:])
        return [path.replace("\\\\", "\\").lower() for tid, path in loads if tid == ours[0]]

    def test_patched_marker_preloads_the_listed_system_libraries(self):
        with open(SFX_EXE, "rb") as f:
            module = f.read()
        self.assertEqual(module.count(MARKER), 1, "the marker field must be findable")
        listing = " ".join(PRELOADED).encode("utf-16-le") + b"\0\0"
        field = str(len(module)).encode().ljust(16, b"\0")
        patched = self.path("patched.exe")
        with open(patched, "wb") as f:
            f.write(module.replace(MARKER, field) + listing)

        system = "c:\\windows\\system32\\"
        os.makedirs(self.path("plain"))
        plain = make_installer(self.archive, self.path("plain", "setup.exe"))
        before = self.loaded_libraries(plain, self.path("plain", "dest"))
        for name in PRELOADED:
            self.assertNotIn(system + name, before)

        os.makedirs(self.path("listed"))
        listed = make_installer(self.archive, self.path("listed", "setup.exe"), module=patched)
        after = self.loaded_libraries(listed, self.path("listed", "dest"))
        for name in PRELOADED:
            self.assertIn(system + name, after)
        self.assertEqual(os.listdir(self.path("listed", "dest")), ["a.txt"])


if __name__ == "__main__":
    unittest.main()
