# SPDX-License-Identifier: GPL-3.0-or-later
"""Checks the Debian package that cpack makes of the build tree, and the files around it.

Usage: package_test.py build|contents|install|versions|desktop|appstream|lintian|manual|runscript
The build check makes the package that the others read; CTest runs it first as a fixture.
Settings come from the environment: ZRV_BUILD_DIR (the configured build tree), ZRV_SOURCE_DIR,
ZRV_PACKAGE_DIR (where the package is made and unpacked), ZRV_VERSION, ZRV_APP_ID."""

import gzip
import os
import re
import shutil
import stat
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

BUILD_DIR = os.environ["ZRV_BUILD_DIR"]
SOURCE_DIR = os.environ["ZRV_SOURCE_DIR"]
PACKAGE_DIR = os.environ["ZRV_PACKAGE_DIR"]
VERSION = os.environ["ZRV_VERSION"]
APP_ID = os.environ["ZRV_APP_ID"]
UNPACKED = os.path.join(PACKAGE_DIR, "root")
ICON_SIZES = (16, 22, 32, 48, 64, 128, 256)

# Everything the package holds besides its directories, with the mode each must have.
EXPECTED_FILES = {
    "usr/bin/zrv_shutdown": 0o755,
    f"usr/share/applications/{APP_ID}.desktop": 0o644,
    f"usr/share/metainfo/{APP_ID}.metainfo.xml": 0o644,
    f"usr/share/icons/hicolor/scalable/apps/{APP_ID}.svg": 0o644,
    "usr/share/man/man1/zrv_shutdown.1.gz": 0o644,
    "usr/share/zrv_shutdown/zrv_shutdown.html": 0o644,
    "usr/share/doc/zrv-shutdown/copyright": 0o644,
    "usr/share/doc/zrv-shutdown/changelog.gz": 0o644,
    **{f"usr/share/icons/hicolor/{size}x{size}/apps/{APP_ID}.png": 0o644 for size in ICON_SIZES},
}


def require(tool, package):
    if shutil.which(tool) is None:
        raise AssertionError(f"{tool} is not installed (Debian's {package}; scripts/deps.sh test installs it)")


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, timeout=300, **kwargs)


def package_file():
    found = [name for name in os.listdir(PACKAGE_DIR) if name.endswith(".deb")]
    if len(found) != 1:
        raise AssertionError(f"expected one package in {PACKAGE_DIR} (made by the test package_build), found {found}")
    return os.path.join(PACKAGE_DIR, found[0])


def control_field(name):
    return run(["dpkg-deb", "--field", package_file(), name], check=True).stdout.strip()


def png_size(path):
    with open(path, "rb") as png:
        header = png.read(24)
    if header[:8] != b"\x89PNG\r\n\x1a\n" or header[12:16] != b"IHDR":
        raise AssertionError(f"{path} is not a PNG")
    return struct.unpack(">II", header[16:24])


class Build(unittest.TestCase):
    def test_build_package(self):
        require("dpkg-shlibdeps", "dpkg-dev")
        require("file", "file")
        shutil.rmtree(PACKAGE_DIR, ignore_errors=True)
        os.makedirs(PACKAGE_DIR)
        made = run(["cpack", "-G", "DEB", "--config", os.path.join(BUILD_DIR, "CPackConfig.cmake"),
                    "-B", PACKAGE_DIR])
        self.assertEqual(made.returncode, 0, made.stdout + made.stderr)
        # A warning from cpack (a failed dependency scan, for one) leaves a package that installs badly.
        self.assertNotIn("CMake Warning", made.stdout + made.stderr)
        deb = package_file()
        self.assertEqual(os.path.basename(deb),
                         f"zrv_shutdown_{VERSION}_{run(['dpkg', '--print-architecture']).stdout.strip()}.deb")
        run(["dpkg-deb", "--extract", deb, UNPACKED], check=True)


class Contents(unittest.TestCase):
    def test_file_list_owners_and_modes(self):
        listing = run(["dpkg-deb", "--contents", package_file()], check=True).stdout.splitlines()
        files = {}
        for line in listing:
            mode, owner, _size, _date, _time, path = line.split(None, 5)
            path = path.removeprefix("./")
            with self.subTest(path=path):
                self.assertEqual(owner, "root/root")
                self.assertTrue(path.startswith("usr/"), "everything goes under /usr")
                if mode.startswith("d"):
                    self.assertEqual(mode, "drwxr-xr-x")
                else:
                    files[path] = mode
        self.assertEqual(sorted(files), sorted(EXPECTED_FILES))
        for path, expected in EXPECTED_FILES.items():
            with self.subTest(path=path):
                self.assertEqual(files[path], "-" + stat.filemode(expected)[1:])

    def test_control_fields(self):
        depends = [alternative.strip() for alternative in control_field("Depends").split(",")]
        depended = {re.match(r"[^ (]+", entry).group(0) for entry in depends}
        rows = {
            "package name has no underscore": (control_field("Package"), "zrv-shutdown"),
            "version is the project's": (control_field("Version"), VERSION),
            "section": (control_field("Section"), "utils"),
            "Qt's own translations": ("qt6-translations-l10n" in depended, True),
            # Only dpkg-shlibdeps knows these: their presence shows that the scan ran.
            "Qt widgets from the shared libraries": ("libqt6widgets6" in depended, True),
            "libsodium from the shared libraries": ("libsodium23" in depended, True),
            "homepage": (control_field("Homepage").startswith("https://"), True),
        }
        for name, (found, expected) in rows.items():
            with self.subTest(name):
                self.assertEqual(found, expected)

    def test_program_is_stripped(self):
        sections = run(["readelf", "--section-headers", "--wide",
                        os.path.join(UNPACKED, "usr/bin/zrv_shutdown")], check=True).stdout
        self.assertNotIn(".symtab", sections)
        self.assertNotIn(".debug_info", sections)

    def test_icons_have_their_sizes(self):
        for size in ICON_SIZES:
            with self.subTest(size=size):
                path = os.path.join(UNPACKED, f"usr/share/icons/hicolor/{size}x{size}/apps/{APP_ID}.png")
                self.assertEqual(png_size(path), (size, size))

    def test_compressed_files_carry_no_time_stamp(self):
        for path in ("usr/share/man/man1/zrv_shutdown.1.gz", "usr/share/doc/zrv-shutdown/changelog.gz"):
            with self.subTest(path=path), open(os.path.join(UNPACKED, path), "rb") as compressed:
                header = compressed.read(10)
                self.assertEqual(header[:2], b"\x1f\x8b")
                self.assertEqual(header[4:8], b"\0\0\0\0", "gzip -n leaves the time stamp out")
                self.assertEqual(header[8], 2, "gzip -9")


class Install(unittest.TestCase):
    def test_cmake_install_installs_what_the_package_holds(self):
        with tempfile.TemporaryDirectory() as destination:
            installed = run(["cmake", "--install", BUILD_DIR, "--prefix", "/usr"],
                            env={**os.environ, "DESTDIR": destination})
            self.assertEqual(installed.returncode, 0, installed.stderr)
            found = sorted(os.path.relpath(os.path.join(folder, name), destination)
                           for folder, _folders, names in os.walk(destination) for name in names)
        self.assertEqual(found, sorted(EXPECTED_FILES))


class Versions(unittest.TestCase):
    """The version lives in project(); each hand-written file that names it must be bumped with it."""

    def test_every_file_names_the_project_version(self):
        with gzip.open(os.path.join(UNPACKED, "usr/share/doc/zrv-shutdown/changelog.gz"), "rt") as changelog:
            changelog_version = re.match(r"zrv-shutdown \(([^)]+)\)", changelog.readline()).group(1)
        metainfo = ElementTree.parse(os.path.join(UNPACKED, f"usr/share/metainfo/{APP_ID}.metainfo.xml"))
        with gzip.open(os.path.join(UNPACKED, "usr/share/man/man1/zrv_shutdown.1.gz"), "rt") as manual:
            title = next(line for line in manual if line.startswith(".TH "))
        rows = {
            "package": control_field("Version"),
            "Debian changelog, newest entry": changelog_version,
            "AppStream, newest release": metainfo.find("releases/release").get("version"),
            "manual page title": re.search(r'"zrv_shutdown ([^"]+)"', title).group(1),
        }
        for name, found in rows.items():
            with self.subTest(name):
                self.assertEqual(found, VERSION)


class Desktop(unittest.TestCase):
    def test_desktop_file_validates(self):
        require("desktop-file-validate", "desktop-file-utils")
        path = os.path.join(UNPACKED, f"usr/share/applications/{APP_ID}.desktop")
        checked = run(["desktop-file-validate", path])
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
        self.assertEqual(checked.stdout + checked.stderr, "", "no hints either")

    def test_desktop_file_names_what_the_package_installs(self):
        with open(os.path.join(UNPACKED, f"usr/share/applications/{APP_ID}.desktop"), encoding="utf-8") as entry:
            keys = dict(line.rstrip("\n").split("=", 1) for line in entry if "=" in line)
        for key in ("GenericName", "Keywords", "Comment", "Name"):
            with self.subTest(key=key):
                self.assertIn(key, keys)
                self.assertIn(f"{key}[zh]", keys)
        with self.subTest("Exec names the packaged program"):
            self.assertTrue(os.path.isfile(os.path.join(UNPACKED, "usr/bin", keys["Exec"].split()[0])))
        with self.subTest("Icon names the packaged icon"):
            self.assertEqual(keys["Icon"], APP_ID)
        with self.subTest("the window is matched to this entry"):
            self.assertEqual(keys["StartupWMClass"], "zrv_shutdown")


class AppStream(unittest.TestCase):
    def test_metadata_validates_pedantically(self):
        require("appstreamcli", "appstream")
        path = os.path.join(UNPACKED, f"usr/share/metainfo/{APP_ID}.metainfo.xml")
        checked = run(["appstreamcli", "validate", "--pedantic", "--no-net", "--no-color", path])
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
        self.assertNotRegex(checked.stdout, r"(?m)^[EWIP]:", checked.stdout)

    def test_installed_tree_validates(self):
        # The tree check also reads the launcher and the icons that the metadata points to.
        require("appstreamcli", "appstream")
        checked = run(["appstreamcli", "validate-tree", "--pedantic", "--no-net", "--no-color", UNPACKED])
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
        self.assertNotRegex(checked.stdout, r"(?m)^[EWIP]:", checked.stdout)


class Lintian(unittest.TestCase):
    def test_lintian_finds_no_error_or_warning(self):
        require("lintian", "lintian")
        checked = run(["lintian", "--fail-on", "error,warning", "--no-tag-display-limit", package_file()])
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
        self.assertNotRegex(checked.stdout, r"(?m)^[EW]:", checked.stdout)


class Manual(unittest.TestCase):
    def render(self):
        require("man", "man-db")
        environment = {**os.environ, "LC_ALL": "C.UTF-8", "MANROFFSEQ": "", "MANWIDTH": "80"}
        rendered = run(["man", "--warnings", "-l", os.path.join(UNPACKED, "usr/share/man/man1/zrv_shutdown.1.gz")],
                       env=environment)
        self.assertEqual(rendered.returncode, 0, rendered.stderr)
        return rendered

    def test_renders_without_warnings(self):
        self.assertEqual(self.render().stderr, "")

    def test_documents_the_command_line_and_the_bus(self):
        # Section headings start in the first column, their entries after seven spaces.
        sections = {}
        for part in re.split(r"(?m)^(?=\S)", self.render().stdout):
            heading, _, body = part.partition("\n")
            sections[heading] = body
        rows = [("OPTIONS", option)
                for option in ("--at HH:MM[:SS]", "--cancel", "--status", "--hide", "--dry-run", "--version",
                               "-h, --help")]
        rows += [("D-BUS INTERFACE", entry) for entry in ("Arm(s time) → (i status, s message)",
                                                          "Cancel() → (b stopped)", "Status() → (s line)", "Raise()")]
        rows += [("EXIT STATUS", f"{status} ") for status in range(5)]
        for section, entry in rows:
            with self.subTest(section=section, entry=entry):
                self.assertRegex(sections.get(section, ""), f"(?m)^ {{7}}{re.escape(entry)}")
        # The bus names, whole (the service's name is also the start of the interface's).
        for name in ("com.zorvat.zrv_shutdown", "/com/zorvat/zrv_shutdown", "com.zorvat.zrv_shutdown.Countdown"):
            with self.subTest(section="D-BUS INTERFACE", name=name):
                self.assertRegex(sections.get("D-BUS INTERFACE", ""), re.escape(name) + r"(?![\w./])")


class RunScript(unittest.TestCase):
    """scripts/run.sh refuses at once without a graphical session instead of building for a minute."""

    def attempt(self, display, wayland_display):
        with tempfile.TemporaryDirectory() as fakes:
            record = os.path.join(fakes, "cmake-called")
            # Stand-ins that record whether the script got as far as building, and stop it there.
            for name, body in (("cmake", f'touch "{record}"; exit 1'),
                               ("dpkg-query", "echo 'install ok installed'")):
                path = os.path.join(fakes, name)
                with open(path, "w", encoding="utf-8") as script:
                    script.write(f"#!/bin/sh\n{body}\n")
                os.chmod(path, 0o755)
            environment = {key: value for key, value in os.environ.items()
                           if key not in ("DISPLAY", "WAYLAND_DISPLAY")}
            environment["PATH"] = fakes + os.pathsep + environment["PATH"]
            if display is not None:
                environment["DISPLAY"] = display
            if wayland_display is not None:
                environment["WAYLAND_DISPLAY"] = wayland_display
            started = run([os.path.join(SOURCE_DIR, "scripts/run.sh")], env=environment)
            return started, os.path.exists(record)

    def test_display_table(self):
        rows = {
            "no display at all": (None, None, False),
            "DISPLAY empty": ("", None, False),
            "X11": (":5", None, True),
            "Wayland": (None, "wayland-0", True),
        }
        for name, (display, wayland_display, builds) in rows.items():
            with self.subTest(name):
                started, built = self.attempt(display, wayland_display)
                self.assertNotEqual(started.returncode, 0)
                self.assertEqual(built, builds)
                if not builds:
                    self.assertEqual(started.returncode, 1)
                    self.assertIn("needs a graphical session", started.stderr)


CHECKS = {"build": Build, "contents": Contents, "install": Install, "versions": Versions, "desktop": Desktop,
          "appstream": AppStream, "lintian": Lintian, "manual": Manual, "runscript": RunScript}

if __name__ == "__main__":
    if len(sys.argv) != 2 or sys.argv[1] not in CHECKS:
        sys.exit(__doc__)
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(CHECKS[sys.argv[1]])
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    sys.exit(0 if result.wasSuccessful() else 1)
