#!/usr/bin/env python3
"""Denoise or threshold every page of a multi-page TIFF across a Dask cluster.

Each worker reads its own pages from the input file (the file must be
reachable from every worker under the same path), processes them with lumen,
and sends the result back; the results are written as a new stack in page
order.

    python3 stack_dask.py in.tif out.tif                        # LocalCluster
    python3 stack_dask.py in.tif out.tif --scheduler tcp://host:8786
    python3 stack_dask.py in.tif out.tif --op threshold --classes 3
    python3 stack_dask.py in.tif out.tif --single               # no Dask, one process
    python3 stack_dask.py in.tif out.tif --noise poisson-gaussian   # camera / microscope data

The noise level is estimated on each page unless --sigma gives it.
"""
import argparse
import sys
import time

import numpy as np


def process_page(path, page, op, sigma, classes, noise="gaussian", gain=None):
    """One page of the stack, read and processed where this runs."""
    import lumen

    image, _ = lumen.read(path, page=page, grey=True)
    if op == "denoise":
        return lumen.denoise_bm3d(image, sigma, threads=1, noise=noise, gain=gain)
    if image.dtype != np.uint8:
        image = lumen.to_uint8(image)
    return lumen.threshold(image, lumen.multi_threshold(image, classes=classes), mode=1)


def run(path, out, op, sigma, classes, scheduler=None, workers=2, single=False, noise="gaussian", gain=None):
    """Processes every page and writes the stack; returns (pages, seconds)."""
    import lumen

    pages = lumen.read_info(path).file_pages
    start = time.perf_counter()
    if single:
        results = [process_page(path, p, op, sigma, classes, noise, gain) for p in range(pages)]
    else:
        from dask.distributed import Client, LocalCluster

        cluster = None
        if scheduler is None:
            cluster = LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                                   dashboard_address=None)
        client = Client(scheduler or cluster)
        try:
            start = time.perf_counter()
            futures = client.map(process_page, [path] * pages, range(pages), op=op, sigma=sigma,
                                 classes=classes, noise=noise, gain=gain, pure=False)
            results = client.gather(futures)  # in page order
        finally:
            client.close()
            if cluster is not None:
                cluster.close()
    seconds = time.perf_counter() - start
    lumen.write(out, np.stack(results))
    return pages, seconds


def sigma_value(text):
    """A noise level: "auto" or a non-negative number."""
    if text == "auto":
        return text
    value = float(text)
    if not value >= 0:
        raise argparse.ArgumentTypeError(f"'{text}' is not a non-negative number or auto")
    return value


def main(argv=None):
    import lumen

    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("input")
    ap.add_argument("output")
    ap.add_argument("--scheduler", help="address of a running Dask scheduler (default: a LocalCluster)")
    ap.add_argument("--workers", type=int, default=2, help="LocalCluster worker processes (default 2)")
    ap.add_argument("--op", choices=["denoise", "threshold"],
                    default="denoise" if hasattr(lumen, "denoise_bm3d") else "threshold")
    ap.add_argument("--sigma", type=sigma_value, default="auto",
                    help="noise level for denoise on the data's scale, or auto (default): estimated on each page")
    ap.add_argument("--noise", choices=["gaussian", "poisson-gaussian"], default="gaussian",
                    help="poisson-gaussian for camera and microscope data (variance = gain * mean + b)")
    ap.add_argument("--gain", type=float, help="with poisson-gaussian: data units per photon (fitted when not given)")
    ap.add_argument("--classes", type=int, default=3, help="classes for threshold")
    ap.add_argument("--single", action="store_true", help="run in this process, without Dask")
    a = ap.parse_args(argv)
    if a.gain is not None and a.noise != "poisson-gaussian":
        ap.error("--gain needs --noise poisson-gaussian")
    pages, seconds = run(a.input, a.output, a.op, a.sigma, a.classes, a.scheduler, a.workers, a.single, a.noise, a.gain)
    print(f"{pages} pages in {seconds:.2f} s: {pages / seconds:.2f} pages/s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
