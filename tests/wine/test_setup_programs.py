"""test_setup_programs.py - Setup and Presetup programs under Wine, through the setup
recorder: the command split into file and parameters (blank, "/", quotes), -sp for a
Setup without parameters (never for a Presetup), the show-state prefix, the working
folder (the destination), the four variables sfxname, sfxstime, sfxcmd and sfxpar, the
start dialog hidden while a program is waited for, SetupCode's largest exit code plus its
value, a Setup the run does not wait for, and the "Install" verb of an .inf file."""
import os
import re
import subprocess
import time

import recorder
import wintest
from recorder import copy_recorder, read_records, wait_for_records, zip_folder
from wintest import STARTDLG_TITLE, q, wine_path

SW_HIDE, SW_SHOWNORMAL, SW_SHOWMAXIMIZED, SW_MINIMIZE = 0, 1, 3, 6


class SetupPrograms(recorder.RecorderTestCase):
    def installer(self, comment, programs=("app.exe",), extra=None):
        src = self.path("src")
        for name in programs:
            copy_recorder(src, name)
        wintest.write_tree(src, extra or {"data.txt": "data\n"})
        archive = zip_folder(src, self.path("a.zip"), comment)
        return wintest.make_installer(archive, self.path("setup.exe"))

    def records(self, exe):
        return read_records(exe + ".record.txt")

    def test_commands_parameters_folder_show_state_and_variables(self):
        presetup = copy_recorder(self.path("tools"), "pre.exe")
        comment = "\n".join([
            "Title=RecorderRun",
            "Presetup=%s pre \"two words\" --window=RecorderRun" % wine_path(presetup),
            "Presetup=%s" % wine_path(presetup),                  # no parameters: -sp is not for it
            "Setup=app.exe/s",                                    # "/" after a character ends the file
            'Setup="my setup.exe" /quiet x',                      # quoted file name with a blank
            "Setup=<HIDE>app.exe -h",
            "Setup=<MAX,MIN>app.exe",                             # the last known item wins; -sp
            "Setup=app.exe",                                      # no parameters: -sp gives them
            "Setup=app.exe --window=RecorderRun",
            "SetupCode=0",                                        # the run waits for each in turn
        ])
        exe = self.installer(comment, programs=("app.exe", "my setup.exe"))
        dest = self.path("dest")
        args = ["-s2", "-sp/quiet", "-d" + wine_path(dest)]
        run = wintest.run_installer(exe, args, steps=["exit 0"])
        self.assertEqual(run.exit_code, 0, run.output)

        records = self.records(exe)
        self.assertEqual([(os.path.basename(r["exe"].replace("\\", "/")), r.args, int(r["show"])) for r in records], [
            ("pre.exe", ["pre", "two words", "--window=RecorderRun"], SW_SHOWNORMAL),
            ("pre.exe", [], SW_SHOWNORMAL),
            ("app.exe", ["/s"], SW_SHOWNORMAL),
            ("my setup.exe", ["/quiet", "x"], SW_SHOWNORMAL),
            ("app.exe", ["-h"], SW_HIDE),
            ("app.exe", ["/quiet"], SW_MINIMIZE),
            ("app.exe", ["/quiet"], SW_SHOWNORMAL),
            ("app.exe", ["--window=RecorderRun"], SW_SHOWNORMAL),
        ])
        # The extracted programs are started by their full path; every one runs in the
        # destination folder and sees the module's four variables.
        self.assertEqual(records[2]["exe"], wine_path(os.path.join(dest, "app.exe")))
        command = wintest.command_line(exe, args)
        for r in records:
            self.assertEqual(r["cwd"], wine_path(dest))
            self.assertEqual(r["sfxname"], wine_path(exe))
            self.assertEqual(r["sfxcmd"], command)
            self.assertEqual(r["sfxpar"], command[command.index(" ") + 1:])
            self.assertRegex(r["sfxstime"], r"^\d{4}-\d\d-\d\d-\d\d-\d\d-\d\d-\d{3}$")
        self.assertEqual(len({r["sfxstime"] for r in records}), 1)
        # The start dialog is hidden while a program is waited for.
        self.assertEqual(records[0]["window"], "hidden")
        self.assertEqual(records[-1]["window"], "hidden")

    def test_setup_code_takes_the_largest_exit_code(self):
        # The driver reads the whole exit code (a shell would see it modulo 256).
        cases = [("SetupCode=0", 5), ("SetupCode=10", 15), ("SetupCode", 1005)]
        jobs, exes = [], []
        for i, (line, _) in enumerate(cases):
            src = self.path("src%d" % i)
            copy_recorder(src, "setup-2.exe")
            copy_recorder(src, "setup-5.exe")
            comment = "Setup=setup-5.exe\nSetup=setup-2.exe\n%s\n" % line
            exe = wintest.make_installer(zip_folder(src, self.path("a%d.zip" % i), comment), self.path("s%d.exe" % i))
            exes.append(exe)
            dest = self.path("dest%d" % i)
            jobs.append(lambda exe=exe, dest=dest: wintest.run_installer(exe, ["-s1", "-d" + wine_path(dest)]))
        for (line, code), exe, future in zip(cases, exes, wintest.run_parallel(jobs)):
            with self.subTest(line):
                self.assertEqual(future.result().exit_code, code)
                self.assertEqual(len(self.records(exe)), 2)

    def test_setup_without_wait_is_left_running(self):
        # Neither TempMode nor SetupCode: the module starts the program and ends with its
        # own exit code while the program still runs.
        release = self.path("release")
        exe = self.installer("Setup=app-7.exe --wait-for=%s\n" % wine_path(release), programs=("app-7.exe",))
        try:
            run = wintest.run_installer(exe, ["-s1", "-d" + wine_path(self.path("dest"))])
            self.assertEqual(run.exit_code, 0, run.output)
            # The program blocks until the release file exists, which is made only now: the
            # module ended without waiting for it.
            records = wait_for_records(exe + ".record.txt", 1)
            self.assertEqual(records[0].args, ["--wait-for=" + wine_path(release)])
        finally:
            open(release, "w").close()

    def test_inf_file_is_installed_with_its_install_verb(self):
        # The default section of an .inf runs only through the "Install" verb: it writes a
        # registry value that names the folder the .inf was installed from.
        key = "HKCU\\Software\\Tobrix Test %d" % os.getpid()
        inf = "\r\n".join([
            "[Version]", 'Signature="$Windows NT$"', "",
            "[DefaultInstall]", "AddReg=Marks", "",
            "[Marks]", 'HKCU,"%s",InstalledFrom,,"%%01%%"' % key[5:], ""])
        exe = self.installer("Setup=driver.inf\nSetupCode=0\n", programs=(), extra={"driver.inf": inf})
        dest = self.path("dest")
        run = wintest.run_installer(exe, ["-s1", "-d" + wine_path(dest)])
        self.assertEqual(run.exit_code, 0, run.output)
        query = subprocess.run(wintest.prefix_for(None).command(["reg", "query", key, "/v", "InstalledFrom"]),
                               capture_output=True, timeout=60)
        text = query.stdout.decode("utf-8", "replace")
        self.assertRegex(text, r"InstalledFrom\s+REG_SZ\s+%s\s*$" % re.escape(wine_path(dest) + "\\"))


if __name__ == "__main__":
    import unittest
    unittest.main()
