"""test_delete.py - "Delete" lines under Wine, before extraction: files by wildcard, whole
folders (a read-only file, a trailing-dot folder and a tree deeper than MAX_PATH inside),
a folder holding links whose targets must survive, a wildcard at a drive root that stops
at the first matching folder, and a program in use that is moved aside to the next free
"<name>.<n>.tmp" and marked for deletion at restart (the PendingFileRenameOperations value
Wine keeps for MoveFileExW with MOVEFILE_DELAY_UNTIL_REBOOT; no restart is made)."""
import os
import re
import subprocess

import recorder
import wintest
from recorder import copy_recorder, start_beside, wait_for_records, zip_folder
from wintest import wine_path

SESSION_MANAGER = "HKLM\\System\\CurrentControlSet\\Control\\Session Manager"


def listing(base):
    return sorted(os.path.relpath(os.path.join(d, n), base) for d, dirs, files in os.walk(base) for n in dirs + files)


class Delete(recorder.RecorderTestCase):
    def installer(self, comment, name="setup"):
        src = self.path("src-" + name)
        wintest.write_tree(src, {"new.txt": "new\n"})
        return wintest.make_installer(zip_folder(src, self.path(name + ".zip"), comment), self.path(name + ".exe"))

    def test_files_folders_and_links(self):
        dest = self.path("dest")
        outside = self.path("outside")
        wintest.write_tree(outside, {"keep.txt": "keep\n", "dir/inner.txt": "inner\n"})
        wintest.write_tree(dest, {
            "a.tmp": "a", "b.TMP": "b", "keep.txt": "k", "sub/x.tmp": "x", "sub/y.txt": "y",
            "old/ro.txt": "r", "old/dot./f.txt": "f", "old/" + "/".join(["d" * 40] * 8) + "/leaf.txt": "l",
            "linked/plain.txt": "p",
        })
        os.chmod(os.path.join(dest, "old", "ro.txt"), 0o444)
        os.symlink(os.path.join(outside, "dir"), os.path.join(dest, "linked", "folder-link"))
        os.symlink(os.path.join(outside, "keep.txt"), os.path.join(dest, "linked", "file-link"))
        exe = self.installer("Delete=*.tmp\nDelete=sub\\*.tmp\nDelete=old\nDelete=linked\n")
        run = wintest.run_installer(exe, ["-s1", "-d" + wine_path(dest)])
        self.assertEqual(run.exit_code, 0, run.output)
        # Wine has no call that removes a Unix link itself (each resolves it), so the links
        # stay and what they point at is untouched; the folder holding them cannot be
        # removed, so it is moved aside for deletion at restart like any entry that stays.
        self.assertEqual(listing(dest), ["keep.txt", "linked.0.tmp", os.path.join("linked.0.tmp", "file-link"),
                                         os.path.join("linked.0.tmp", "folder-link"), "new.txt", "sub",
                                         os.path.join("sub", "y.txt")])
        self.assertEqual(listing(outside), ["dir", os.path.join("dir", "inner.txt"), "keep.txt"])
        with open(os.path.join(outside, "keep.txt")) as f:
            self.assertEqual(f.read(), "keep\n")

    def test_wildcard_at_a_drive_root_stops_at_folders(self):
        # Drive Y: of the prefix is a scratch folder, so a root can be the destination.
        root = self.path("drive")
        wintest.write_tree(root, {"c.tmp/inside.txt": "c", "App/c.tmp/inside.txt": "c"})
        prefix = wintest.prefix_for(None)
        prefix.ensure()
        drive = os.path.join(prefix.root, "prefix", "dosdevices", "y:")
        os.symlink(root, drive)
        self.addCleanup(os.remove, drive)
        exe = self.installer("Delete=*.tmp\n")
        for dest in ("Y:\\", "Y:\\App"):
            run = wintest.run_installer(exe, ["-s1", "-d" + dest])
            self.assertEqual(run.exit_code, 0, run.output)
        self.assertTrue(os.path.isfile(os.path.join(root, "c.tmp", "inside.txt")))  # at the root: kept
        self.assertFalse(os.path.exists(os.path.join(root, "App", "c.tmp")))       # below it: removed

    def test_program_in_use_is_moved_aside_for_deletion_at_restart(self):
        dest = self.path("dest")
        running = copy_recorder(dest, "app.exe")
        wintest.write_tree(dest, {"app.exe.0.tmp": "an earlier leftover"})
        release, record = self.path("release"), self.path("running.txt")
        holder = start_beside(running, ["--wait-for=" + wine_path(release)], env={"TOBRIX_RECORD": wine_path(record)})
        try:
            wait_for_records(record, 1)
            exe = self.installer("Delete=app.exe\n")
            run = wintest.run_installer(exe, ["-s1", "-d" + wine_path(dest)])
            self.assertEqual(run.exit_code, 0, run.output)
            self.assertEqual(listing(dest), ["app.exe.0.tmp", "app.exe.1.tmp", "new.txt"])
        finally:
            open(release, "w").close()
            holder.wait(timeout=60)
        done = subprocess.run(wintest.prefix_for(None).command(
            ["reg", "query", SESSION_MANAGER, "/v", "PendingFileRenameOperations"]), capture_output=True, timeout=60)
        m = re.search(r"PendingFileRenameOperations\s+REG_MULTI_SZ\s+(.*?)\r?$", done.stdout.decode("utf-8", "replace"),
                      re.M)
        self.assertIsNotNone(m, done.stdout)
        names = m.group(1).split("\\0")
        moved = "\\??\\" + wine_path(os.path.join(dest, "app.exe.1.tmp"))
        self.assertIn(moved, names)
        self.assertEqual(names[names.index(moved) + 1], "")  # renamed to nothing: deleted


if __name__ == "__main__":
    import unittest
    unittest.main()
