# test_script_run.py - a self-extractor whose archive comment is a real script (set with
# `zip -z`) runs it on the console: Path, Overwrite, Delete, Setup with parameters and
# SetupCode, TempMode's private folder and its removal, the licence rule without a
# terminal, the password kept out of the published command line, and language blocks.
import os
import stat
import unittest

import sfxtest
from sfxtest import run, write_tree

SETUP_SH = """#!/bin/sh
# Records what the installer handed the setup program, then ends with code 7.
{
  printf 'cwd=%s\n' "$(pwd)"
  for a in "$@"; do printf 'arg=%s\n' "$a"; done
  printf 'sfxname=%s\n' "$sfxname"
  printf 'sfxcmd=%s\n' "$sfxcmd"
  printf 'sfxpar=%s\n' "$sfxpar"
  printf 'sfxstime=%s\n' "$sfxstime"
} > "$TOBRIX_E2E_RESULT"
exit 7
"""


def make_archive(test, files, script, name="app.zip"):
    src = test.path("src-" + name)
    write_tree(src, files)
    for dirpath, _, filenames in os.walk(src):
        for f in filenames:
            if f.endswith(".sh"):
                p = os.path.join(dirpath, f)
                os.chmod(p, os.stat(p).st_mode | stat.S_IXUSR)
    archive = test.path(name)
    run(["zip", "-q", "-r", "-X", archive, "."], cwd=src)
    comment = test.path(name + ".comment")
    with open(comment, "wb") as f:
        f.write(script.encode("cp1252"))
    with open(comment, "rb") as f:
        run(["zip", "-q", "-z", archive], input=f.read())
    return archive


def read_result(path):
    values = {}
    args = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            key, _, value = line.rstrip("\n").partition("=")
            if key == "arg":
                args.append(value)
            else:
                values[key] = value
    return values, args


class ScriptRun(sfxtest.SfxTestCase):
    def test_full_script(self):
        script = "\r\n".join([
            "; the demo's script",
            "Title=Demo Installer",
            "Text",
            "{",
            "Installs <b>two</b> files.",
            "}",
            "Path=.\\installed",
            "Overwrite=1",
            "Delete=old-*.txt",
            'Setup=bin\\setup.sh first "two words"',
            "SetupCode=0",
            "",
        ])
        archive = make_archive(self, {"bin/setup.sh": SETUP_SH, "data.txt": "new data\n"}, script)
        installer = sfxtest.make_sfx(archive, self.path("demo.run"))
        sandbox = self.path("sandbox")
        dest = os.path.join(sandbox, "installed")
        write_tree(dest, {"data.txt": "old data\n", "old-1.txt": "x", "old-2.txt": "y", "keep.txt": "z"})
        result_file = self.path("result.txt")
        result = sfxtest.run_sfx(installer, ["-s2", "-pSECRET-PW"], cwd=sandbox,
                                 env={"TOBRIX_E2E_RESULT": result_file})
        stderr = result.stderr.decode(errors="replace")
        # SetupCode=0: the exit code is the setup program's own.
        self.assertEqual(result.returncode, 7, stderr)
        self.assertIn("Demo Installer", stderr)
        self.assertIn("Extracting from demo.run", stderr)
        with open(os.path.join(dest, "data.txt")) as f:
            self.assertEqual(f.read(), "new data\n")  # Overwrite=1 replaced it without asking
        self.assertFalse(os.path.exists(os.path.join(dest, "old-1.txt")))
        self.assertFalse(os.path.exists(os.path.join(dest, "old-2.txt")))
        self.assertTrue(os.path.exists(os.path.join(dest, "keep.txt")))
        values, args = read_result(result_file)
        self.assertEqual(os.path.realpath(values["cwd"]), os.path.realpath(dest))
        self.assertEqual(args, ["first", "two words"])
        self.assertEqual(values["sfxname"], os.path.realpath(installer))
        self.assertRegex(values["sfxstime"], r"^\d{4}-\d\d-\d\d-\d\d-\d\d-\d\d-\d{3}$")
        # The password never reaches the started program.
        self.assertNotIn("SECRET-PW", values["sfxcmd"])
        self.assertNotIn("SECRET-PW", values["sfxpar"])
        self.assertIn("-s2", values["sfxpar"])

    def test_temp_mode_runs_setup_in_private_folder_and_removes_it(self):
        script = "TempMode\r\nSetup=setup.sh\r\n"
        archive = make_archive(self, {"setup.sh": SETUP_SH, "payload.bin": b"\x00" * 1000}, script)
        installer = sfxtest.make_sfx(archive, self.path("temp.run"))
        tmpdir = self.path("tmp")
        os.makedirs(tmpdir)
        result_file = self.path("result.txt")
        result = sfxtest.run_sfx(installer, [], env={"TMPDIR": tmpdir, "TOBRIX_E2E_RESULT": result_file})
        self.assertEqual(result.returncode, 0, result.stderr.decode(errors="replace"))
        values, _ = read_result(result_file)
        self.assertEqual(os.path.realpath(values["cwd"]), os.path.realpath(os.path.join(tmpdir, "QalSFX0")))
        self.assertEqual(os.listdir(tmpdir), [], "the temporary folder must be removed at exit")

    def test_license_without_terminal_cancels(self):
        script = "License=Terms\r\n{\r\nYou agree.\r\n}\r\nPath=.\\out\r\n"
        archive = make_archive(self, {"a.txt": "a"}, script)
        installer = sfxtest.make_sfx(archive, self.path("lic.run"))
        sandbox = self.path("sandbox")
        os.makedirs(sandbox)
        # -el means nothing on the console: it must not skip the licence.
        for args in ([], ["-el"]):
            with self.subTest(args=args):
                result = sfxtest.run_sfx(installer, args, cwd=sandbox)
                self.assertEqual(result.returncode, 255, result.stderr.decode(errors="replace"))
                self.assertFalse(os.path.exists(os.path.join(sandbox, "out")))

    def test_existing_file_kept_without_terminal(self):
        archive = make_archive(self, {"a.txt": "archived"}, "Path=.\\out\r\n")
        installer = sfxtest.make_sfx(archive, self.path("keep.run"))
        sandbox = self.path("sandbox")
        write_tree(os.path.join(sandbox, "out"), {"a.txt": "mine"})
        result = sfxtest.run_sfx(installer, [], cwd=sandbox)
        stderr = result.stderr.decode(errors="replace")
        with open(os.path.join(sandbox, "out", "a.txt")) as f:
            self.assertEqual(f.read(), "mine")
        self.assertIn("Kept the existing file", stderr)
        self.assertEqual(result.returncode, 10, stderr)  # nothing was extracted


@unittest.skipIf(sfxtest.SANITIZED, "a sanitizer build leaves no room for a language block")
class LanguageBlocks(sfxtest.SfxTestCase):
    def run_with_block(self, block):
        archive = make_archive(self, {"a.txt": "a"}, "Path=.\\out\r\n")
        installer = sfxtest.make_sfx(archive, self.path("lang.run"), language_block=block)
        sandbox = self.path("sandbox")
        os.makedirs(sandbox)
        result = sfxtest.run_sfx(installer, ["-s2"], cwd=sandbox)
        self.assertEqual(result.returncode, 0, result.stderr.decode(errors="replace"))
        self.assertTrue(os.path.isfile(os.path.join(sandbox, "out", "a.txt")))
        return result.stderr.decode("utf-8", errors="replace")

    def test_german_block_in_ansi(self):
        block = "\r\n".join([
            "***messages***",
            ":STRINGS",
            'IDS_EXTRACTING "Entpacke aus %s"',
            'IDS_EXTRFILESTO "Dateien werden nach %s entpackt – Bitte warten"',
            "",
        ]).encode("cp1252")
        stderr = self.run_with_block(block)
        self.assertIn("Entpacke aus lang.run", stderr)
        self.assertIn("Dateien werden nach", stderr)
        self.assertIn("– Bitte warten", stderr)

    def test_scripted_run_in_the_language_of_the_block(self):
        script = "\r\n".join([
            "Title=Demo",
            "Path=.\\ziel",
            "Overwrite=1",
            "Delete=alt.txt",
            'Setup=bin\\setup.sh "zwei Worte"',
            "SetupCode=5",
            "",
        ])
        archive = make_archive(self, {"bin/setup.sh": SETUP_SH, "a.txt": "a"}, script, name="de.zip")
        block = "\r\n".join([
            "***messages***",
            ":STRINGS",
            'IDS_EXTRACTING "Entpacke aus %s"',
            'IDS_EXTRFILESTO "Dateien werden nach %s entpackt"',
            "",
        ]).encode("cp1252")
        installer = sfxtest.make_sfx(archive, self.path("de.run"), language_block=block)
        sandbox = self.path("sandbox-de")
        write_tree(os.path.join(sandbox, "ziel"), {"alt.txt": "old", "a.txt": "mine"})
        result_file = self.path("result-de.txt")
        result = sfxtest.run_sfx(installer, ["-s2"], cwd=sandbox, env={"TOBRIX_E2E_RESULT": result_file})
        stderr = result.stderr.decode("utf-8", errors="replace")
        self.assertEqual(result.returncode, 12, stderr)  # setup code 7 + SetupCode 5
        self.assertIn("Dateien werden nach ziel entpackt", stderr)
        self.assertIn("Entpacke aus de.run", stderr)
        self.assertFalse(os.path.exists(os.path.join(sandbox, "ziel", "alt.txt")))
        with open(os.path.join(sandbox, "ziel", "a.txt")) as f:
            self.assertEqual(f.read(), "a")
        _, args = read_result(result_file)
        self.assertEqual(args, ["zwei Worte"])

    def test_right_to_left_block_in_utf16(self):
        block = "\r\n".join([
            "***messages***",
            ":DIRECTION RTL",
            ":STRINGS",
            'IDS_EXTRACTING "\u05de\u05d7\u05dc\u05e5 \u05de-%s"',
            "",
        ]).encode("utf-16-le")
        stderr = self.run_with_block(block)
        self.assertIn("\u05de\u05d7\u05dc\u05e5 \u05de-lang.run", stderr)


if __name__ == "__main__":
    import unittest
    unittest.main()
