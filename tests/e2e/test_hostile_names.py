# test_hostile_names.py - entry names that try to leave the destination land inside it,
# under the kept part of the name, and nothing is written anywhere else.
import os
import zipfile

import sfxtest

# (stored name, where it must land relative to the destination)
CASES = [
    ("../evil1.txt", "evil1.txt"),
    ("../../../../tmp/evil2.txt", "tmp/evil2.txt"),
    ("/abs/evil3.txt", "abs/evil3.txt"),
    ("C:\\Windows\\evil4.txt", "Windows/evil4.txt"),
    ("\\\\server\\share\\evil5.txt", "evil5.txt"),
    ("a/../../b/evil6.txt", "b/evil6.txt"),
    ("..\\..\\evil7.txt", "evil7.txt"),
    ("x/./y/evil8.txt", "x/./y/evil8.txt"),
]


class HostileNames(sfxtest.SfxTestCase):
    def test_names_stay_inside_destination(self):
        archive = self.path("hostile.zip")
        with zipfile.ZipFile(archive, "w") as zf:
            for stored, _ in CASES:
                info = zipfile.ZipInfo(stored, date_time=(2021, 1, 1, 0, 0, 0))
                # Write the raw name: zipfile keeps it as given apart from os.sep.
                zf.writestr(info, ("payload of " + stored).encode())
        sandbox = self.path("sandbox")
        dest = os.path.join(sandbox, "inner", "dest")
        os.makedirs(dest)
        installer = sfxtest.make_sfx(archive, os.path.join(self.tmp, "hostile.run"))
        result = sfxtest.run_sfx(installer, ["-s1", "-d" + dest], cwd=sandbox)
        # Every name is made safe and extracted: nothing to warn about.
        self.assertEqual(result.returncode, 0, result.stderr.decode(errors="replace"))
        for stored, landed in CASES:
            target = os.path.normpath(os.path.join(dest, landed))
            with self.subTest(stored):
                self.assertTrue(os.path.isfile(target), "missing " + landed)
                with open(target, "rb") as f:
                    self.assertEqual(f.read(), ("payload of " + stored).encode())
        self.assertOnlyInside(sandbox, dest)
        self.assertFalse(os.path.exists("/abs/evil3.txt"))
        self.assertFalse(os.path.exists("/tmp/evil2.txt"))


if __name__ == "__main__":
    import unittest
    unittest.main()
