# test_driver.py - the test driver itself, against a small dialog program: it finds windows,
# presses buttons without blocking on nested modal loops, sets and reads texts and formats,
# reports the exit code, and a step that cannot be done fails loudly with a window dump.
import os
import shutil

import wintest
from wintest import q

TARGET = "Driver target"


class Driver(wintest.WineTestCase):
    needs_module = False

    def setUp(self):
        super().setUp()
        if not os.path.exists(wintest.DRIVER_TARGET_EXE):
            self.skipTest("driver target not built: " + wintest.DRIVER_TARGET_EXE)
        self.exe = shutil.copy(wintest.DRIVER_TARGET_EXE, self.path("target.exe"))

    def test_steps_work_a_dialog(self):
        run = wintest.run_installer(self.exe, [], steps=[
            "wait title=%s visible" % q(TARGET),
            "print 104",
            "format 104 %s plain auto" % q("plain line"),
            "format 104 %s bold color=160,0,0" % q("error line"),
            "state 105 disabled visible",
            "state 106 hidden",
            # The handler of 103 runs a modal dialog: the click must not wait for it.
            "click 103",
            "wait title=%s visible" % q("Nested dialog"),
            "settext 104 %s" % q("typed \"text\""),
            "click 1",
            "gone",
            "text 108 equals %s" % q("typed \"text\""),
            "click 107",
            *wintest.dismiss_box('"C:\\Target dir"\nfolder is not accessible'),
            "text 108 equals %s" % q("box closed"),
            "settext 102 42",
            "click 1",
        ])
        self.assertEqual(run.exit_code, 42, run.output)
        self.assertEqual(run.values, ["plain line\r\nerror line\r\n"])
        self.assertEqual(run.formats, ["bold=no color=auto", "bold=yes color=160,0,0"])

    def test_box_shown_before_its_dialog(self):
        run = wintest.run_installer(self.exe, ["box-first"], steps=[
            *wintest.dismiss_box(contains="folder is not accessible"),
            "wait title=%s visible" % q(TARGET),
            "click 2",
            "exit 255",
        ])
        self.assertEqual(run.exit_code, 255)

    def test_failed_steps_say_which_and_dump_the_windows(self):
        cases = [
            ("click 105 timeout=300", "control 105 is disabled"),
            ("text 102 equals 8 timeout=300", 'text is "7"'),
            ("wait title=Nowhere timeout=300", "timed out after 300 ms"),
        ]
        for step, reason in cases:
            with self.subTest(step):
                with self.assertRaises(wintest.DriverError) as caught:
                    wintest.run_installer(self.exe, [], steps=["wait title=%s visible" % q(TARGET), step])
                message = str(caught.exception)
                self.assertIn("FAIL 4: %s: " % step, message)
                self.assertIn(reason, message)
                self.assertIn('title="Driver target"', message)
                self.assertIn('id=102 class="Edit" text="7" visible enabled', message)
                self.assertIn("the installer was ended by the driver", message)

    def test_close_box_is_cancel(self):
        run = wintest.run_installer(self.exe, [], steps=["wait title=%s visible" % q(TARGET), "close"])
        self.assertEqual(run.exit_code, 255)

    def test_unexpected_exit_code_fails(self):
        with self.assertRaises(wintest.DriverError) as caught:
            wintest.run_installer(self.exe, [], steps=["wait title=%s" % q(TARGET), "click 2", "exit 0"])
        self.assertIn("exit code 255, expected 0", str(caught.exception))


if __name__ == "__main__":
    import unittest
    unittest.main()
