"""Builds the Python package `lumen` (see pyproject.toml): CMake builds the
extension module with the library linked into it statically, so that the
installed package needs no liblumen.so; the version is the project's, read
from CMakeLists.txt."""

import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent
BUILD = ROOT / "build-pip"


def project_version():
    text = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    match = re.search(r"project\(\s*lumen\s+VERSION\s+([0-9][0-9.]*)", text)
    if not match:
        raise RuntimeError("no project version in CMakeLists.txt")
    return match.group(1)


class CMakeExtension(Extension):
    def __init__(self, name):
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    """Configures the project for the running interpreter and builds `_lumen`."""

    def build_extension(self, ext):
        # One level below the sources, as the builds of scripts/test.sh and
        # scripts/package.sh: with ccache (and CCACHE_BASEDIR) the objects
        # they compiled are reused, their compile commands being the same.
        tree = BUILD
        # CMake runs this interpreter to find NumPy; it must see the same site
        # folders as a user's run, not the path of pip's isolated build.
        env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "PYTHONNOUSERSITE", "PYTHONHOME")}
        configure = [
            "cmake", "-S", str(ROOT), "-B", str(tree),
            "-DCMAKE_BUILD_TYPE=Release",
            "-DBUILD_SHARED_LIBS=OFF",
            "-DBUILD_TESTING=OFF",
            "-DLUMEN_BUILD_EXAMPLES=OFF",
            "-DLUMEN_BUILD_PYTHON=ON",
            f"-DPython3_EXECUTABLE={sys.executable}",
        ]
        if shutil.which("ninja") and not (tree / "CMakeCache.txt").exists():
            configure += ["-G", "Ninja"]
        subprocess.run(configure, check=True, env=env)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(os.cpu_count() or 1)
        subprocess.run(["cmake", "--build", str(tree), "--target", "_lumen", "--parallel", jobs], check=True, env=env)

        built = tree / "python" / "lumen"
        modules = sorted(built.glob("_lumen*.so"))
        if len(modules) != 1:
            raise RuntimeError(f"expected one _lumen module in {built}, found {modules}")
        target = Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(modules[0], target)
        shutil.copyfile(built / "_version.py", target.parent / "_version.py")


BUILD.mkdir(exist_ok=True)
setup(
    version=project_version(),
    ext_modules=[CMakeExtension("lumen._lumen")],
    cmdclass={"build_ext": CMakeBuild},
    # Build products stay out of the source folders.
    options={"build": {"build_base": str(BUILD / "setuptools")}, "egg_info": {"egg_base": str(BUILD)}},
)
