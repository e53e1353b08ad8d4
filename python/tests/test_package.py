import os
import re
from pathlib import Path

import lumen


def test_version_is_the_projects():
    cmake = Path(os.environ["LUMEN_SOURCE_DIR"], "CMakeLists.txt").read_text(encoding="utf-8")
    version = re.search(r"project\(\s*lumen\s+VERSION\s+([0-9.]+)", cmake).group(1)
    assert lumen.__version__ == version
    assert "__version__" not in lumen.__all__
