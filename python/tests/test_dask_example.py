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


def stack_of_pages(tmp_path, rng, n=6):
    pages = [np.clip(rng.normal(60 + 25 * k, 12, (32, 40)), 0, 255).astype(np.uint8) for k in range(n)]
    src = tmp_path / "in.tif"
    lumen.write(str(src), np.stack(pages))
    return src


def run_with_stopped_workers(tmp_path, src, out, stop, timeout):
    """Runs the example on a two-worker cluster with `stop` of its workers stopped (SIGSTOP)."""
    import signal
    import time

    from dask.distributed import Client, LocalCluster

    cluster = LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None)
    client = Client(cluster)
    pids = sorted(client.run(os.getpid).values())
    stopped = pids[:stop]
    try:
        for pid in stopped:
            os.kill(pid, signal.SIGSTOP)
        start = time.monotonic()
        r = subprocess.run([sys.executable, str(SCRIPT), str(src), str(out), "--scheduler", cluster.scheduler_address,
                            "--op", "threshold", "--timeout", str(timeout)],
                           capture_output=True, text=True, env=dict(os.environ), timeout=300)
        return r, time.monotonic() - start
    finally:
        for pid in stopped:
            os.kill(pid, signal.SIGCONT)
        client.close()
        cluster.close()


def test_a_page_on_a_stopped_worker_goes_to_another_after_the_timeout(tmp_path, rng):
    src = stack_of_pages(tmp_path, rng)
    out = tmp_path / "out.tif"
    r, seconds = run_with_stopped_workers(tmp_path, src, out, stop=1, timeout=4)
    assert r.returncode == 0, r.stderr
    assert seconds < 120
    got, info = lumen.read_stack(str(out))
    assert info.file_pages == 6
    example = load_example()
    for k in range(6):
        np.testing.assert_array_equal(got[k], example.process_page(str(src), k, "threshold", 10.0, 3))


def test_a_page_that_fails_twice_stops_the_run_without_an_output(tmp_path, rng):
    src = stack_of_pages(tmp_path, rng)
    out = tmp_path / "out.tif"
    out.write_bytes(b"old output\n")
    r, seconds = run_with_stopped_workers(tmp_path, src, out, stop=2, timeout=3)
    assert r.returncode == 1
    message = [line for line in r.stderr.splitlines() if line.startswith("stack_dask: ")]
    assert len(message) == 1, r.stderr
    assert "failed twice" in message[0] and "not written" in message[0], r.stderr
    assert seconds < 120
    assert out.read_bytes() == b"old output\n"
    assert sorted(p.name for p in tmp_path.iterdir()) == ["in.tif", "out.tif"]
