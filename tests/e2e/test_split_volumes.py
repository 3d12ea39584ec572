# test_split_volumes.py - a self-extractor that carries the last volume of a split archive
# (zip -s) reads the other volumes beside it under its own name, announces each one, and
# extracts the same tree as `7z x`; a missing volume is told and fails the run with the
# code of where it was missed; a FIFO in place of a volume is refused at once.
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
        # Named in order, so that a-random.bin starts in the first volume and runs on
        # through the next four, whatever order the folder lists its files in.
        run(["zip", "-q", "-s", "64k", "-X", archive, "a-random.bin", "b-text.txt", "c-random.bin", "d-small.txt"],
            cwd=src)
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
        # (volume removed, exit code, files that must be extracted)
        cases = [
            # Met while a-random.bin reads across into it: that file fails its checksum,
            # the others (in later volumes) are extracted, the archive is corrupt.
            (1, 3, ["b-text.txt", "c-random.bin", "d-small.txt"]),
            # Needed for the first local header: the run ends as the archive cannot be opened.
            (0, 6, []),
        ]
        _, installer, volumes = self.make_split()
        for index, code, extracted in cases:
            with self.subTest(volume=index):
                for name in volumes:
                    shutil.copy(self.path("split", name), self.path("setup" + os.path.splitext(name)[1]))
                missing = "setup" + os.path.splitext(volumes[index])[1]
                os.remove(self.path(missing))
                ours = self.path("ours-%d" % index)
                result = sfxtest.run_sfx(installer, ["-s1", "-d" + ours])
                stderr = result.stderr.decode(errors="replace")
                self.assertEqual(result.returncode, code, stderr)
                self.assertIn("Cannot open", stderr)
                self.assertIn(missing, stderr)
                # The file whose data ran through the missing volume is not left behind damaged.
                found = sorted(os.listdir(ours)) if os.path.isdir(ours) else []
                self.assertEqual(found, extracted)

    def test_fifo_in_place_of_a_volume_is_refused_at_once(self):
        _, installer, volumes = self.make_split()
        fifo = self.path("setup" + os.path.splitext(volumes[0])[1])
        os.remove(fifo)
        os.mkfifo(fifo)
        # Opening a FIFO without a writer would wait for ever; the run must not.
        result = sfxtest.run_sfx(installer, ["-s1", "-d" + self.path("ours")], timeout=30)
        stderr = result.stderr.decode(errors="replace")
        self.assertEqual(result.returncode, 6, stderr)
        self.assertIn("Cannot open", stderr)


if __name__ == "__main__":
    import unittest
    unittest.main()
