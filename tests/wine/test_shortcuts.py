"""test_shortcuts.py - "Shortcut" lines under Wine: links in the user's desktop, Programs
and Startup folders (with sub-folders), each read back through IShellLinkW by the setup
recorder: target (the extracted file's full path), arguments split off after an existing
file's name at a blank or a "/", working folder, description and icon."""
import os

import recorder
import wintest
from recorder import copy_recorder, helper, prefix_host_path, zip_folder
from wintest import wine_path


class Shortcuts(recorder.RecorderTestCase):
    def test_links_read_back(self):
        src = self.path("src")
        copy_recorder(src, "app.exe")
        wintest.write_tree(src, {"run.cmd": "@echo off\r\n", "app.ico": "not really an icon"})
        comment = "\n".join([
            "Shortcut=D, app.exe, , My App, App",
            "Shortcut=P, app.exe -x, Tools",
            "Shortcut=T, run.cmd/q",
            "Shortcut=D, app.exe, Suite\\Sub, Big one, Big.lnk, app.ico",
            "Shortcut=P, missing.exe -x",  # no such file: nothing is split off
        ])
        exe = wintest.make_installer(zip_folder(src, self.path("a.zip"), comment), self.path("setup.exe"))
        dest = self.path("dest")
        run = wintest.run_installer(exe, ["-s1", "-d" + wine_path(dest)])
        self.assertEqual(run.exit_code, 0, run.output)

        folders = helper(["--folders"])
        app, ico = wine_path(os.path.join(dest, "app.exe")), wine_path(os.path.join(dest, "app.ico"))
        expected = {
            # link path: (target, arguments, description, icon)
            folders["desktop"] + "\\App.lnk": (app, "", "My App", ""),
            folders["programs"] + "\\Tools\\app.exe -x.lnk": (app, "-x", "", ""),
            # The link's name is the file-name part of the whole field, which ends after "/".
            folders["startup"] + "\\q.lnk": (wine_path(os.path.join(dest, "run.cmd")), "/q", "", ""),
            folders["desktop"] + "\\Suite\\Sub\\Big.lnk": (app, "", "Big one", ico),
            folders["programs"] + "\\missing.exe -x.lnk": (wine_path(os.path.join(dest, "missing.exe -x")), "", "", ""),
        }
        for link, (target, arguments, description, icon) in expected.items():
            with self.subTest(link):
                self.assertTrue(os.path.isfile(prefix_host_path(link)), link)
                fields = helper(["--read-link", link])
                self.assertEqual(fields, {"target": target, "arguments": arguments, "workdir": wine_path(dest),
                                          "description": description, "icon": icon, "icon_index": "0"})


if __name__ == "__main__":
    import unittest
    unittest.main()
