# test_split_volumes.py - a self-extractor that carries the last volume of a split archive
# (zip -s) reads the other volumes beside it under its own name, announces each one, and
# extracts the same tree as `7z x`; a missing volume is told and fails the run.
import os
import shutil

import sfxtest
from sfxtest import run, write_tree, set_mtimes


class SplitVolumes(sfxtest.SfxTestCase):
    def make_split(self):
        src = self.path("src")
        write_tree(src, {
            "a-random.bin": os.urandom(300_000),
            "b-text.txt": "".join("line %d\n" % i for i in range(30_000)),
            "c-random.bin": os.urandom(100_000),
            "d-small.txt": "small\n",
        })
        set_mtimes(src, 1_600_000_000)
        archive = self.path("split", "arch.zip")
        os.makedirs(os.path.dirname(archive))
        run(["zip", "-q", "-s", "64k", "-r", "-X", archive, "."], cwd=src)
        installer = sfxtest.make_sfx(archive, self.path("setup.run"))
        volumes = sorted(f for f in os.listdir(self.path("split")) if f != "arch.zip")
        for name in volumes:
            shutil.copy(self.path("split", name), self.path("setup" + os.path.splitext(name)[1]))
        return archive, installer, volumes

    def test_volumes_beside_the_module(self):
        archive, installer, volumes = self.make_split()
        self.assertGreaterEqual(len(volumes), 3)
        ours, ref = self.path("ours"), self.path("ref")
        result = sfxtest.run_sfx(installer, ["-s2", "-d" + ours])
        stderr = result.stderr.decode(errors="replace")
        self.assertEqual(result.returncode, 0, stderr)
        for name in volumes:
            self.assertIn("Extracting from setup" + os.path.splitext(name)[1], stderr)
        self.assertEqual(sfxtest.extract_with_7z(archive, ref).returncode, 0)
        self.assertTreesEqual(ours, ref)

    def test_missing_volume_fails(self):
        _, installer, volumes = self.make_split()
        os.remove(self.path("setup" + os.path.splitext(volumes[1])[1]))
        ours = self.path("ours")
        result = sfxtest.run_sfx(installer, ["-s1", "-d" + ours])
        stderr = result.stderr.decode(errors="replace")
        self.assertIn(result.returncode, (3, 6), stderr)
        self.assertIn("Cannot open", stderr)
        # The file whose data ran through the missing volume is not left behind damaged.
        self.assertFalse(os.path.exists(os.path.join(ours, "a-random.bin")))


if __name__ == "__main__":
    import unittest
    unittest.main()
