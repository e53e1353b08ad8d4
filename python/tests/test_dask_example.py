"""The Dask stack example: a two-process LocalCluster gives the single-process result page by page."""
import importlib.util
import os
import subprocess
import sys
from pathlib import Path

import numpy as np
import pytest

import lumen

pytest.importorskip("dask.distributed")
SOURCE = Path(os.environ.get("LUMEN_SOURCE_DIR", Path(__file__).resolve().parents[2]))
SCRIPT = SOURCE / "examples" / "stack_dask.py"


def load_example():
    found = importlib.util.spec_from_file_location("stack_dask", SCRIPT)
    mod = importlib.util.module_from_spec(found)
    found.loader.exec_module(mod)
    return mod


OPS = ["threshold"] + (["denoise"] if hasattr(lumen, "denoise_bm3d") else [])


@pytest.mark.parametrize("op", OPS)
def test_two_worker_cluster_matches_single_process(tmp_path, rng, op):
    # Pages that differ, so that a page-order mistake shows.
    pages = []
    for k in range(5):
        base = np.full((48, 40), 40 + 30 * k, np.float64)
        base[10:30, 8:25] += 90
        pages.append(np.clip(base + rng.normal(0, 10, base.shape), 0, 255).astype(np.uint8))
    src = tmp_path / "in.tif"
    lumen.write(str(src), np.stack(pages))
    out = tmp_path / "out.tif"
    env = dict(os.environ)
    subprocess.run([sys.executable, str(SCRIPT), str(src), str(out), "--workers", "2", "--op", op,
                    "--sigma", "10"], check=True, env=env, timeout=600)
    got, info = lumen.read_stack(str(out))
    assert info.file_pages == 5
    example = load_example()
    for k in range(5):
        want = example.process_page(str(src), k, op, 10.0, 3)
        np.testing.assert_array_equal(got[k], want)
    # Pages really differ, so the order was checked.
    assert not np.array_equal(got[0], got[4])
