"""test_saved_path_and_update.py - "SavePath" and "Update" under Wine: the chosen folder is
saved under HKCU\\Software\\Tobrix SFX by the default folder's value name, and the next run
shows it with both folders in the drop-down list (without SavePath nothing is read back);
Update=U extracts new and newer files only, Update=F only files that exist already."""
import calendar
import os
import re
import subprocess

import recorder
import wintest
from recorder import zip_folder
from wintest import ID, IDCANCEL, IDOK, STARTDLG_TITLE, q, wine_path

START = "wait title=%s visible" % q(STARTDLG_TITLE)
DEST = ID["IDC_DESTEDIT"]


def reg_query(key, value):
    """The data of a registry string value in the tests' prefix; None when missing."""
    done = subprocess.run(wintest.prefix_for(None).command(["reg", "query", key, "/v", value]),
                          capture_output=True, timeout=60)
    m = re.search(r"^\s+%s\s+REG_SZ\s+(.*?)\r?$" % re.escape(value), done.stdout.decode("utf-8", "replace"), re.M)
    return m.group(1) if m else None


class SavedPath(recorder.RecorderTestCase):
    def installer(self, name, comment):
        src = self.path("src")
        wintest.write_tree(src, {"a.txt": "a\n"})
        return wintest.make_installer(zip_folder(src, self.path(name + ".zip"), comment), self.path(name + ".exe"))

    def test_chosen_folder_is_saved_and_offered_next_time(self):
        default, chosen = wine_path(self.path("default")), wine_path(self.path("chosen"))
        exe = self.installer("saving", "Path=%s\nSavePath\n" % default)
        run = wintest.run_installer(exe, steps=[
            START, "text %d equals %s" % (DEST, q(default)), "settext %d %s" % (DEST, q(chosen)),
            "click %d" % IDOK, "exit 0"])
        self.assertEqual(run.exit_code, 0, run.output)
        self.assertTrue(os.path.isfile(self.path("chosen", "a.txt")))
        value_name = default.replace(":", "%").replace("\\", "%")  # Z:\tmp\x -> Z%%tmp%x
        self.assertEqual(reg_query("HKCU\\Software\\Tobrix SFX", value_name), chosen)

        run = wintest.run_installer(exe, steps=[
            START, "text %d equals %s" % (DEST, q(chosen)), "items %d" % DEST, "click %d" % IDCANCEL, "exit 255"])
        self.assertEqual(run.values, [default, chosen])

        # The same default folder without SavePath: nothing saved is read back.
        plain = self.installer("plain", "Path=%s\n" % default)
        run = wintest.run_installer(plain, steps=[
            START, "text %d equals %s" % (DEST, q(default)), "items %d" % DEST, "click %d" % IDCANCEL, "exit 255"])
        self.assertEqual(run.values, [default])


class UpdateModes(recorder.RecorderTestCase):
    OLD, MIDDLE, NEW = (calendar.timegm((year, 6, 1, 12, 0, 0)) for year in (2019, 2020, 2021))

    def test_update_and_freshen(self):
        # In the archive: a.txt newer than the file on disk, b.txt older, c.txt not on disk.
        src = self.path("src")
        wintest.write_tree(src, {"a.txt": "archived a\n", "b.txt": "archived b\n", "c.txt": "archived c\n"})
        os.utime(os.path.join(src, "a.txt"), (self.MIDDLE, self.MIDDLE))
        os.utime(os.path.join(src, "b.txt"), (self.MIDDLE, self.MIDDLE))
        expected = {
            "U": {"a.txt": "archived a\n", "b.txt": "own b\n", "c.txt": "archived c\n"},
            "F": {"a.txt": "archived a\n", "b.txt": "own b\n"},
        }
        jobs = []
        for letter in expected:
            exe = wintest.make_installer(zip_folder(src, self.path(letter + ".zip"), "Update=%s\nOverwrite=1\n" % letter),
                                         self.path(letter + ".exe"))
            dest = self.path("dest-" + letter)
            wintest.write_tree(dest, {"a.txt": "own a\n", "b.txt": "own b\n"})
            os.utime(os.path.join(dest, "a.txt"), (self.OLD, self.OLD))
            os.utime(os.path.join(dest, "b.txt"), (self.NEW, self.NEW))
            jobs.append(lambda exe=exe, dest=dest: wintest.run_installer(exe, ["-s1", "-d" + wine_path(dest)]))
        for (letter, files), future in zip(expected.items(), wintest.run_parallel(jobs)):
            with self.subTest("Update=" + letter):
                run = future.result()
                dest = self.path("dest-" + letter)
                found = {}
                for name in sorted(os.listdir(dest)):
                    with open(os.path.join(dest, name)) as f:
                        found[name] = f.read()
                self.assertEqual(found, files)
                # Files skipped by the update rule are no error.
                self.assertEqual(run.exit_code, 0, run.output)


if __name__ == "__main__":
    import unittest
    unittest.main()
