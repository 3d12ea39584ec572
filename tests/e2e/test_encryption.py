# test_encryption.py - encrypted archives from real tools (Info-ZIP's traditional
# encryption, 7z's AES-128/192/256, stored and Deflate) extract like `7z x` with the -p
# password; a wrong or missing password without a terminal ends the run as Cancel does;
# on a terminal the password is read without echo and a wrong one is told and asked again.
import os

import sfxtest
from sfxtest import have, run, write_tree, set_mtimes
from test_terminal import Terminal

PASSWORD = "s3cret pass"


class Encrypted(sfxtest.SfxTestCase):
    def make_source(self):
        src = self.path("src")
        write_tree(src, {
            "0-plain-first.txt": "comes first\n",
            "data.bin": os.urandom(150_000),
            "text.txt": "".join("row %d\n" % i for i in range(20_000)),
        })
        set_mtimes(src, 1_600_000_000)
        return src

    def archives(self, src):
        made = []
        zp = self.path("zipcrypto.zip")
        run(["zip", "-q", "-X", "-P", PASSWORD, zp, "data.bin", "text.txt"], cwd=src)
        made.append(("zip -P", zp))
        if have("7z"):
            for method in ("AES128", "AES192", "AES256"):
                for level in ("-mx0", "-mx5"):
                    out = self.path("%s%s.zip" % (method, level))
                    run(["7z", "a", "-tzip", "-bd", "-mem=" + method, level, "-p" + PASSWORD, out,
                         "data.bin", "text.txt"], cwd=src)
                    made.append(("7z %s %s" % (method, level), out))
        return made

    def test_archives_extract_like_7z(self):
        src = self.make_source()
        for label, archive in self.archives(src):
            with self.subTest(label):
                installer = sfxtest.make_sfx(archive, archive + ".run")
                ours, ref = archive + "-ours", archive + "-ref"
                result = sfxtest.run_sfx(installer, ["-s1", "-p" + PASSWORD, "-d" + ours])
                self.assertEqual(result.returncode, 0, result.stderr.decode(errors="replace"))
                self.assertEqual(sfxtest.extract_with_7z(archive, ref, PASSWORD).returncode, 0)
                self.assertTreesEqual(ours, ref)

    def test_wrong_or_missing_password_without_terminal_cancels(self):
        src = self.make_source()
        archive = self.path("mixed.zip")
        run(["zip", "-q", "-X", archive, "0-plain-first.txt"], cwd=src)
        run(["zip", "-q", "-X", "-P", PASSWORD, archive, "data.bin"], cwd=src)
        installer = sfxtest.make_sfx(archive, self.path("mixed.run"))
        for args in (["-pwrong"], []):
            with self.subTest(args=args):
                dest = self.path("dest-%d" % len(args))
                result = sfxtest.run_sfx(installer, ["-s2", "-d" + dest] + args)
                stderr = result.stderr.decode(errors="replace")
                self.assertEqual(result.returncode, 255, stderr)
                self.assertTrue(os.path.isfile(os.path.join(dest, "0-plain-first.txt")))
                self.assertFalse(os.path.exists(os.path.join(dest, "data.bin")))
                if args:
                    self.assertIn("Incorrect password for data.bin", stderr)

    def test_password_prompt_without_echo_and_retry(self):
        src = self.make_source()
        archive = self.path("one.zip")
        run(["zip", "-q", "-X", "-P", PASSWORD, archive, "text.txt"], cwd=src)
        installer = sfxtest.make_sfx(archive, self.path("one.run"))
        dest = self.path("dest")
        term = Terminal([installer, "-s2", "-d" + dest], self.tmp)
        term.expect("Enter password for the encrypted file text.txt: ")
        term.send("not-it\r")
        term.expect("Incorrect password for text.txt")
        term.expect("Enter password for the encrypted file text.txt: ")
        term.send(PASSWORD + "\r")
        self.assertEqual(term.wait(), 0, term.output)
        self.assertNotIn(b"not-it", term.output)
        self.assertNotIn(PASSWORD.encode(), term.output)
        with open(os.path.join(dest, "text.txt")) as f, open(os.path.join(src, "text.txt")) as g:
            self.assertEqual(f.read(), g.read())


if __name__ == "__main__":
    import unittest
    unittest.main()
