"""Reading and writing image files, and the README example."""
import os
import re
import subprocess
import sys
from pathlib import Path

import numpy as np
import pytest

import lumen

SOURCE = Path(os.environ.get("LUMEN_SOURCE_DIR", Path(__file__).resolve().parents[2]))


@pytest.mark.parametrize(
    "name,array,colour",
    [
        ("grey.png", np.arange(12 * 9, dtype=np.uint8).reshape(9, 12), False),
        ("deep.tif", (np.arange(10 * 8, dtype=np.uint16).reshape(8, 10) * 800), False),
        ("float.tif", np.linspace(-1, 1, 7 * 5, dtype=np.float32).reshape(7, 5), False),
        ("colour.png", np.arange(6 * 4 * 3, dtype=np.uint8).reshape(6, 4, 3), True),
        ("array.fda", np.linspace(0, 1, 6, dtype=np.float64).reshape(2, 3), False),
        ("cx.fda", (np.arange(6) + 1j * np.arange(6)).reshape(2, 3), False),
    ],
)
def test_write_then_read_round_trips(tmp_path, name, array, colour):
    path = str(tmp_path / name)
    lumen.write(path, array, colour=colour)
    got, info = lumen.read(path)
    assert got.dtype == array.dtype
    np.testing.assert_array_equal(got, array)
    assert (info.width, info.height) == (array.shape[1], array.shape[0])
    assert info.channels == (3 if colour else 1)


def test_stacks_and_pages(tmp_path):
    stack = np.stack([np.full((5, 6), 10 * k, np.uint8) for k in range(4)])
    path = str(tmp_path / "s.tif")
    lumen.write(path, stack)
    got, info = lumen.read_stack(path)
    np.testing.assert_array_equal(got, stack)
    assert info.file_pages == 4 and lumen.read_info(path).file_pages == 4
    page, info = lumen.read(path, page=2)
    np.testing.assert_array_equal(page, stack[2])
    assert info.pages == 1 and info.file_pages == 4
    part, _ = lumen.read_stack(path, first=1, count=2)
    np.testing.assert_array_equal(part, stack[1:3])
    with pytest.raises(IndexError):
        lumen.read(path, page=4)


def test_file_failures_raise_os_error(tmp_path):
    with pytest.raises(OSError):
        lumen.read(str(tmp_path / "missing.png"))
    with pytest.raises(OSError):
        lumen.read_info(str(tmp_path / "missing.tif"))
    bad = tmp_path / "bad.png"
    bad.write_bytes(b"not an image at all")
    with pytest.raises(OSError):
        lumen.read(str(bad))
    with pytest.raises(OSError):
        lumen.write(str(tmp_path / "x.unknown"), np.zeros((3, 3), np.uint8))
    with pytest.raises(OSError):
        lumen.write(str(tmp_path / "no" / "such" / "dir.png"), np.zeros((3, 3), np.uint8))
    existing = tmp_path / "keep.png"
    lumen.write(str(existing), np.zeros((3, 3), np.uint8))
    with pytest.raises(OSError):
        lumen.write(str(existing), np.ones((3, 3), np.uint8), overwrite=False)
    np.testing.assert_array_equal(lumen.read(str(existing))[0], np.zeros((3, 3), np.uint8))


def test_readme_example_runs_as_written(tmp_path):
    text = (SOURCE / "README.md").read_text()
    section = text[text.index("## Python"):]
    code = re.search(r"```python\n(.*?)```", section, re.S).group(1)
    assert code.strip().splitlines()[0].startswith("import lumen")
    assert len(code.strip().splitlines()) == 3
    done = subprocess.run([sys.executable, "-c", code], cwd=tmp_path, env=dict(os.environ),
                          capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    assert done.stdout.strip()
