# test_access_rights.py - destinations a normal user cannot write, run as a normal user
# (root passes every permission check): a folder where no test file can be made is handed to
# an elevated copy, which under Wine runs as the same user and cannot write there either; one
# an elevated copy cannot enter is told as "folder is not accessible" with exit code 1.
# Nothing is written into the folder.
import os
import subprocess
import unittest

import wintest
from wintest import STARTDLG_TITLE, q, wine_path


class AccessRights(wintest.WineTestCase):
    def setUp(self):
        super().setUp()
        self.user = self.normal_user()
        work = self.user_folder(self.user, "work")
        src = os.path.join(work, "src")
        wintest.write_tree(src, {"a.txt": "a\n", "b.txt": "b\n"})
        archive = os.path.join(work, "arch.zip")
        subprocess.run(["zip", "-q", "-r", archive, "."], cwd=src, check=True, capture_output=True)
        self.installer = wintest.make_installer(archive, os.path.join(work, "setup.exe"))
        # Owned by root (or by the user running the tests) and closed for writing.
        self.locked = self.path("locked")
        os.makedirs(self.locked)
        os.chmod(self.locked, 0o555)
        self.addCleanup(os.chmod, self.locked, 0o755)

    def test_elevated_copy_cannot_enter_the_folder(self):
        dest = os.path.join(self.locked, "new")
        run = wintest.run_installer(self.installer, ["-el", "-s1", "-d" + wine_path(dest)], user=self.user, steps=[
            *wintest.dismiss_box('"%s"\nfolder is not accessible' % wine_path(dest)),
            "exit 1",
        ])
        self.assertEqual(run.exit_code, 1)
        self.assertEqual(os.listdir(self.locked), [])

    def test_unwritable_folder_is_handed_to_an_elevated_copy(self):
        # The write test fails with access denied: the run goes on in an elevated copy (-el
        # -s2 with the destination), and this copy ends once the copy has ended, with exit
        # code 0 of its own. Wine's "runas" gives the copy no more rights: each of its files
        # fails, it sums up, waits for Close and ends with 9. Neither the test file nor
        # anything else is left in the folder.
        run = wintest.run_installer(self.installer, ["-s1", "-d" + wine_path(self.locked)], user=self.user, steps=[
            *wintest.dismiss_box(contains="Some files could not be created."),
            "wait title=%s visible" % q(STARTDLG_TITLE),
            "text %d contains %s" % (wintest.ID["IDC_MESSAGES"], q("Cannot create a.txt")),
            "click %d" % wintest.IDOK,
            "exit 0",
        ])
        self.assertEqual(run.exit_code, 0)
        # The copy, the one started process that had ended (Wine's desktop process runs on).
        self.assertEqual([code for code in run.children.values() if code is not None], [9], run.output)
        self.assertEqual(os.listdir(self.locked), [])


if __name__ == "__main__":
    unittest.main()
