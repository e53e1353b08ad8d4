"""Build backend of `pip install .`: setuptools' own, taken from the system.

An isolated build (pip's default) starts from an empty environment and would
download its requirements. Here they are the system's packages (setuptools,
wheel, pybind11, NumPy), which the machine has and the package index may not
be reachable for: the backend lists none, and puts the interpreter's site
folders, which the isolation hides, back at the end of the path. With
--no-build-isolation the path is left as it is.
"""

import site
import sys

for _folder in site.getsitepackages():
    if _folder not in sys.path:
        sys.path.append(_folder)

from setuptools.build_meta import (  # noqa: E402,F401
    build_sdist,
    build_wheel,
    prepare_metadata_for_build_wheel,
)

try:  # editable installs, on setuptools versions that have them
    from setuptools.build_meta import build_editable, prepare_metadata_for_build_editable  # noqa: F401
except ImportError:
    pass


def get_requires_for_build_wheel(config_settings=None):
    """Nothing to download: wheel comes from the system as setuptools does."""
    return []


def get_requires_for_build_sdist(config_settings=None):
    """Nothing to download."""
    return []


def get_requires_for_build_editable(config_settings=None):
    """Nothing to download."""
    return []

