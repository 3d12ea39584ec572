# test_replace_and_links.py - the Windows module in a destination it does not have to
# itself: a replace that fails (a damaged entry, Overwrite=1) leaves the old file as it was
# while a read-only file is still replaced (as a normal user), and folder links placed in
# the destination (which Wine shows as reparse points) are never written or deleted through.
import os
import struct
import subprocess
import unittest
import zipfile

import wintest
from wintest import ID, STARTDLG_TITLE, q, wine_path

CORRUPT_BOX = "Some installation files are corrupt.\nPlease download a fresh copy and retry the installation"
NOT_CREATED_BOX = "Some files could not be created."


def zip_with_script(src, archive, script):
    subprocess.run(["zip", "-q", "-r", "-X", archive, "."], cwd=src, check=True, capture_output=True,
                   env=wintest.fixed_env())
    subprocess.run(["zip", "-q", "-z", archive], input=script.encode("cp1252"), check=True, capture_output=True)


def corrupt_data_byte(archive, member, offset):
    """Flips one stored data byte of member, so that its checksum fails."""
    with zipfile.ZipFile(archive) as zf:
        info = zf.getinfo(member)
    with open(archive, "r+b") as f:
        f.seek(info.header_offset + 26)
        name_len, extra_len = struct.unpack("<HH", f.read(4))
        at = info.header_offset + 30 + name_len + extra_len + offset
        f.seek(at)
        byte = f.read(1)[0]
        f.seek(at)
        f.write(bytes([byte ^ 0x55]))


class DestinationFaults(wintest.WineTestCase):
    def close_after(self, box, line):
        return [
            *wintest.dismiss_box(box),
            "wait title=%s visible" % q(STARTDLG_TITLE),
            "text %d contains %s" % (ID["IDC_MESSAGES"], q(line)),
            "click 1",
        ]

    def test_failed_replace_keeps_the_file_and_a_read_only_one_is_replaced(self):
        user = self.normal_user()
        work = self.user_folder(user, "work")
        src = os.path.join(work, "src")
        wintest.write_tree(src, {"keep.txt": "archived " * 400, "ro.txt": "new"})
        archive = os.path.join(work, "app.zip")
        zip_with_script(src, archive, "Overwrite=1\r\n")
        corrupt_data_byte(archive, "keep.txt", 10)
        installer = wintest.make_installer(archive, os.path.join(work, "setup.exe"))
        dest = self.user_folder(user, "dest")
        wintest.write_tree(dest, {"keep.txt": "mine", "ro.txt": "old"})
        os.chmod(os.path.join(dest, "ro.txt"), 0o444)  # Wine's read-only attribute
        if user:
            for name in ("keep.txt", "ro.txt"):
                subprocess.run(["chown", user, os.path.join(dest, name)], check=True)
        run = wintest.run_installer(installer, ["-s1", "-d" + wine_path(dest)], user=user, steps=[
            *self.close_after(CORRUPT_BOX, "Checksum error in keep.txt"), "exit 3"])
        self.assertEqual(run.exit_code, 3, run.output)
        self.assertEqual(sorted(os.listdir(dest)), ["keep.txt", "ro.txt"], "nothing of the new file stays")
        with open(os.path.join(dest, "keep.txt")) as f:
            self.assertEqual(f.read(), "mine")
        with open(os.path.join(dest, "ro.txt")) as f:
            self.assertEqual(f.read(), "new")

    def test_folder_links_are_never_written_or_deleted_through(self):
        src = self.path("src")
        wintest.write_tree(src, {"link/planted.txt": "planted", "ok.txt": "ok"})
        archive = self.path("app.zip")
        zip_with_script(src, archive, "Delete=cache\\*\r\nDelete=cache\\kept.txt\r\n")
        installer = wintest.make_installer(archive, self.path("setup.exe"))
        wintest.write_tree(self.tmp, {"outside/kept.txt": "kept", "dest/": ""})
        dest = self.path("dest")
        os.symlink("../outside", os.path.join(dest, "link"))
        os.symlink("../outside", os.path.join(dest, "cache"))
        run = wintest.run_installer(installer, ["-s1", "-d" + wine_path(dest)], steps=[
            *self.close_after(NOT_CREATED_BOX, "Cannot create folder link"), "exit 9"])
        self.assertEqual(run.exit_code, 9, run.output)
        self.assertEqual(os.listdir(self.path("outside")), ["kept.txt"])
        with open(os.path.join(dest, "ok.txt")) as f:
            self.assertEqual(f.read(), "ok")


if __name__ == "__main__":
    unittest.main()
