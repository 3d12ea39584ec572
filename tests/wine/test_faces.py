"""test_faces.py - what the Windows module's dialogs look like, read back from the real windows
under Wine: the logo on STARTDLG and LICENSEDLG at 96 and 144 DPI, the introduction in its
plain-text form where no browser engine exists, the mirrored layout of a right-to-left
language, and a SIZE scale from a language block.

The driver's dump gives every window's place, size, style and extended style. The DPI is
the prefix's LogPixels value, which a process reads when it starts."""
import os
import re
import subprocess
import unittest
import zipfile

from wintest import ID, IDCANCEL, IDOK, STARTDLG_TITLE, WineTestCase, make_installer, prefix_for, q, run_installer

WS_EX_LAYOUTRTL = 0x00400000

LICENSE_SCRIPT = "License=Terms\n{\nYou may use it.\n}\n"
INTRO_SCRIPT = "Title=Faces\nText\n{\n<b>Tobrix</b> faces &amp; more\r\nsecond line<br>third</p>last\n}\n"


class Window:
    def __init__(self, line):
        self.line = line
        m = re.search(r"rect=(-?\d+),(-?\d+),(\d+)x(\d+) style=0x([0-9a-f]+) exstyle=0x([0-9a-f]+)", line)
        self.x, self.y, self.width, self.height = (int(v) for v in m.groups()[:4])
        self.style, self.exstyle = int(m.group(5), 16), int(m.group(6), 16)
        client = re.search(r"client=(\d+)x(\d+)", line)
        self.client = (int(client.group(1)), int(client.group(2))) if client else None
        self.id = int(re.search(r"id=(-?\d+)", line).group(1)) if line.startswith("  ") else None
        cls = re.search(r'class="([^"]*)"', line)
        self.cls = cls.group(1) if cls else None


def parse_dumps(output):
    """Each dump of the driver's output: a list of top windows, each (Window, {id or class: Window})."""
    dumps = []
    for block in re.split(r"^windows of processes .*$", output, flags=re.M)[1:]:
        tops = []
        for line in block.splitlines():
            if line.startswith("window "):
                tops.append((Window(line), {}))
            elif line.startswith("  id=") and tops:
                w = Window(line)
                tops[-1][1][w.id if w.id else w.cls] = w
        dumps.append(tops)
    return dumps


def titled(dump, title):
    for top, controls in dump:
        if 'title="%s"' % title in top.line:
            return top, controls
    raise AssertionError("no window %r in the dump" % title)


class FacesTestCase(WineTestCase):
    def installer(self, script=None, block=None, name="setup.exe"):
        archive = self.path(name + ".zip")
        with zipfile.ZipFile(archive, "w") as zf:
            zf.writestr("readme.txt", "faces\r\n")
        if script is not None:
            subprocess.run(["zip", "-q", "-z", archive], input=script.encode(), check=True)
        return make_installer(archive, self.path(name), language_block=block)

    def set_dpi(self, dpi):
        """LogPixels of the test run's prefix; back to the default when the test ends."""
        prefix = prefix_for()
        prefix.ensure()

        def reg(*args, check=True):
            subprocess.run(prefix.command(["reg", *args]), check=check, timeout=120,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        reg("add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels", "/t", "REG_DWORD", "/d", str(dpi), "/f")
        if not getattr(self, "_dpi_changed", False):
            self._dpi_changed = True
            self.addCleanup(reg, "delete", r"HKCU\Control Panel\Desktop", "/v", "LogPixels", "/f", check=False)

    def assertInside(self, top, controls):
        """Every visible control lies inside the dialog's client area."""
        width, height = top.client
        for key, c in controls.items():
            if c.style & 0x10000000 == 0 or c.cls in ("ComboLBox", "Edit"):
                continue  # hidden, or a part of the combo box
            self.assertGreaterEqual(c.x, 0, c.line)
            self.assertGreaterEqual(c.y, 0, c.line)
            if key != ID["IDC_SEPARATOR"]:  # the etched line runs from edge to edge and beyond
                self.assertLessEqual(c.x + c.width, width, c.line)
            self.assertLessEqual(c.y + c.height, height, c.line)


class LogoAndDpi(FacesTestCase):
    """The logo control takes the size of the picture it shows: PNG 101 as it is at 96 DPI,
    PNG 102 scaled to 139 x 451 at 144 DPI and as it is at 192 DPI, on both dialogs; no
    control reaches out of its dialog."""

    def run_with_license(self):
        exe = self.installer(LICENSE_SCRIPT)
        run = run_installer(exe, [], steps=[
            "wait title=Terms visible", "dump", "click %d" % IDOK,
            "wait title=%s visible" % q(STARTDLG_TITLE), "dump", "click %d" % IDCANCEL, "exit 255"])
        license_dump, start_dump = parse_dumps(run.output)
        return titled(license_dump, "Terms"), titled(start_dump, STARTDLG_TITLE)

    def test_logo_size_per_dpi(self):
        for dpi, size in ((96, (93, 302)), (144, (139, 451)), (192, (186, 604))):
            with self.subTest(dpi=dpi):
                if dpi != 96:
                    self.set_dpi(dpi)
                (license_top, license_controls), (start_top, start_controls) = self.run_with_license()
                logo = start_controls[ID["IDC_LOGO"]]
                self.assertEqual((logo.width, logo.height), size)
                logo = license_controls[ID["IDC_LICENSELOGO"]]
                self.assertEqual((logo.width, logo.height), size)
                self.assertInside(start_top, start_controls)
                self.assertInside(license_top, license_controls)


class HtmlFallback(FacesTestCase):
    """Wine has no browser engine: the view's window stays hidden over the introduction, one
    pixel narrower at each side, and the rich-edit control shows the plain-text form."""

    def test_introduction_as_plain_text(self):
        exe = self.installer(INTRO_SCRIPT)
        run = run_installer(exe, [], steps=[
            "wait title=Faces visible", "print %d" % ID["IDC_MESSAGES"], "dump", "click %d" % IDCANCEL, "exit 255"])
        self.assertEqual(run.values, ["Tobrix faces more second line\r\nthird\r\n\r\nlast "])
        _, controls = titled(parse_dumps(run.output)[0], "Faces")
        view, text = controls["QalHtmlClassName"], controls[ID["IDC_MESSAGES"]]
        self.assertEqual(view.style & 0x10000000, 0, "the view's window is shown")
        self.assertEqual((view.x, view.y, view.width, view.height), (text.x + 1, text.y, text.width - 2, text.height))


HEBREW_BLOCK = "\r\n".join([
    "***messages***",
    ":DIRECTION RTL",
    ":STRINGS",
    "IDS_EXTRACTBUTTON \"\u05d7\u05dc\u05e5\"",
    ":DIALOG STARTDLG",
    "CAPTION \"\u05d0\u05e8\u05db\u05d9\u05d5\u05df\"",
    "IDCANCEL \"\u05d1\u05d9\u05d8\u05d5\u05dc\"",
    ""]).encode("utf-16-le")


class RightToLeft(FacesTestCase):
    """A block with DIRECTION RTL mirrors the licence dialog, which the block gives no texts,
    and the start dialog with every control in it. (Wine's message boxes show neither
    MB_RTLREADING nor MB_RIGHT: tests/faces checks the style the module asks for.)"""

    def test_dialogs_mirrored(self):
        caption = "\u05d0\u05e8\u05db\u05d9\u05d5\u05df"
        exe = self.installer(LICENSE_SCRIPT, HEBREW_BLOCK)
        run = run_installer(exe, [], steps=[
            "wait title=Terms visible", "dump", "click %d" % IDOK,
            "wait title=%s visible" % q(caption), "dump", "click %d" % IDCANCEL, "exit 255"])
        license_dump, start_dump = parse_dumps(run.output)
        license_top, _ = titled(license_dump, "Terms")
        self.assertTrue(license_top.exstyle & WS_EX_LAYOUTRTL, license_top.line)
        start, controls = titled(start_dump, caption)
        self.assertTrue(start.exstyle & WS_EX_LAYOUTRTL, start.line)
        # Mirrored while it was created, so its controls were laid out right to left too.
        for key in (ID["IDC_LOGO"], ID["IDC_DESTEDIT"], IDOK):
            self.assertTrue(controls[key].exstyle & WS_EX_LAYOUTRTL, controls[key].line)
        self.assertInside(start, controls)

    def test_left_to_right_by_default(self):
        exe = self.installer(LICENSE_SCRIPT)
        run = run_installer(exe, [], steps=["wait title=Terms visible", "dump", "click %d" % IDCANCEL, "exit 255"])
        top, _ = titled(parse_dumps(run.output)[0], "Terms")
        self.assertFalse(top.exstyle & WS_EX_LAYOUTRTL, top.line)


GERMAN_BLOCK = "\r\n".join([
    "***messages***",
    ":DIALOG STARTDLG",
    "SIZE \"120*110\"",
    "CAPTION \"Selbstentpackendes Archiv\"",
    "IDC_CHANGEDIR \"&Durchsuchen...\"",
    "IDCANCEL \"Abbrechen\"",
    ""]).encode("cp1252")


class SizeScale(FacesTestCase):
    """SIZE "120*110" widens the start dialog's client area by 20 % and heightens it by 10 %,
    keeps its centre, scales every control's place and size, and clips nothing."""

    def dump_of(self, block, title):
        exe = self.installer(None, block, name="setup-%s.exe" % ("plain" if block is None else "sized"))
        run = run_installer(exe, [], steps=["wait title=%s visible" % q(title), "dump", "click %d" % IDCANCEL,
                                            "exit 255"])
        return titled(parse_dumps(run.output)[0], title)

    def test_size_scales_the_start_dialog(self):
        plain, plain_controls = self.dump_of(None, STARTDLG_TITLE)
        sized, sized_controls = self.dump_of(GERMAN_BLOCK, "Selbstentpackendes Archiv")
        width, height = plain.client
        # The new window is the scaled client area plus the old frame and caption allowance,
        # which counts one pixel more than the frame itself.
        self.assertEqual(sized.client, (width * 120 // 100 + 1, height * 110 // 100 + 1))
        self.assertAlmostEqual(sized.x + sized.width / 2, plain.x + plain.width / 2, delta=1)
        self.assertAlmostEqual(sized.y + sized.height / 2, plain.y + plain.height / 2, delta=1)
        browse, sized_browse = plain_controls[ID["IDC_CHANGEDIR"]], sized_controls[ID["IDC_CHANGEDIR"]]
        self.assertEqual((sized_browse.width, sized_browse.height),
                         ((browse.width + 1) * 120 // 100, (browse.height + 1) * 110 // 100))
        self.assertAlmostEqual(sized_browse.x, browse.x * 120 // 100, delta=1)
        self.assertInside(sized, sized_controls)


if __name__ == "__main__":
    unittest.main()
