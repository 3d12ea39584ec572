# test_module_bytes.py - the built modules never hold a complete language-block marker
# (8-bit or UTF-16) or the QAL signature: the search for the block starts inside the
# module's own image and would otherwise find the module instead of the block.
import os
import unittest

import sfxtest

FORBIDDEN = {
    "8-bit marker": b"***messages***"[:13],
    "UTF-16 marker": "***messages***"[:13].encode("utf-16-le"),
    "QAL signature": b"Qal!\x1a\x07",
}


class ModuleBytes(sfxtest.SfxTestCase):
    def test_no_marker_or_signature_inside_the_modules(self):
        modules = [sfxtest.MODULE]
        for extra in (os.environ.get("TOBRIX_SFX_EXE"), os.path.join(sfxtest.ROOT, "dist", "tobrix-sfx.exe")):
            if extra and os.path.exists(extra):
                modules.append(extra)
        for module in modules:
            with open(module, "rb") as f:
                data = f.read()
            for label, pattern in FORBIDDEN.items():
                with self.subTest(module=os.path.basename(module), what=label):
                    self.assertEqual(data.find(pattern), -1)

    @unittest.skipIf(sfxtest.SANITIZED, "sanitizer builds are larger than release modules")
    def test_module_leaves_room_for_a_language_block(self):
        # The block must start within the first 2,093,056 bytes of the installer.
        self.assertLess(os.path.getsize(sfxtest.MODULE), 2_093_056 - 65536)


if __name__ == "__main__":
    import unittest
    unittest.main()
