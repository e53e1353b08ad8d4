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
    python3 stack_dask.py in.tif out.tif --timeout 60               # seconds a page may take

A page not done within --timeout seconds of its start (a worker stopped,
swapping or lost on the network) is given to another worker; a page that
fails twice, by time or by an error, stops the run with a message and exit
status 1, and the output is not written. The output is written only once
every page is in, through a temporary file that replaces it when complete.
"""
import argparse
import asyncio
import sys
import time

DEFAULT_TIMEOUT = 300.0  # seconds per page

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


class PageFailed(RuntimeError):
    """A page failed twice: the run stops."""


def _worker_of(client, key):
    """The worker processing the task `key`, or None."""
    for worker, keys in client.processing().items():
        if key in keys:
            return worker
    return None


def run_pages(client, pages, task, timeout):
    """Runs task(page) for every page on the cluster, at most one page per worker
    at a time, so that a page's time counts from its start. A page not done
    within `timeout` seconds is cancelled and given to another worker (the slow
    worker gets no more pages); a page that fails twice raises PageFailed.
    Returns the results in page order."""
    from dask.distributed import wait

    results = [None] * pages
    waiting = list(range(pages))  # pages not yet started
    failures = {}                 # page -> what went wrong the first time
    avoid = {}                    # page -> workers it must not go to again
    shunned = set()               # workers that let a page run out of time
    running = {}                  # future -> (page, start)

    def workers():
        return [w for w in client.scheduler_info()["workers"] if w not in shunned]

    def submit(page):
        allowed = [w for w in workers() if w not in avoid.get(page, ())]
        if not allowed:  # every other worker is gone or slow: anywhere but the one that failed
            allowed = [w for w in client.scheduler_info()["workers"] if w not in avoid.get(page, ())]
        future = client.submit(task, page, pure=False, workers=allowed or None,
                               allow_other_workers=not allowed)
        running[future] = (page, time.monotonic())

    def failed(page, why, worker=None):
        if page in failures:
            raise PageFailed(f"page {page} failed twice: {failures[page]}; then {why}")
        failures[page] = why
        if worker is not None:
            avoid.setdefault(page, set()).add(worker)
        waiting.insert(0, page)

    while waiting or running:
        while waiting and len(running) < max(1, len(workers())):
            submit(waiting.pop(0))
        now = time.monotonic()
        next_deadline = min(start + timeout for _, start in running.values())
        try:
            done, _ = wait(list(running), timeout=max(0.05, next_deadline - now), return_when="FIRST_COMPLETED")
        except (TimeoutError, asyncio.TimeoutError):
            done = []
        for future in done:
            page, _ = running.pop(future)
            if future.status == "finished":
                results[page] = future.result()
            else:
                failed(page, f"error {future.exception()!r}")
        now = time.monotonic()
        for future, (page, start) in list(running.items()):
            if future.done() or now - start < timeout:
                continue
            worker = _worker_of(client, future.key)
            del running[future]
            future.cancel()
            if worker is not None:
                shunned.add(worker)
            failed(page, f"not done within {timeout:g} s on worker {worker or 'unknown'}", worker)
    return results


def run(path, out, op, sigma, classes, scheduler=None, workers=2, single=False, noise="gaussian", gain=None,
        timeout=DEFAULT_TIMEOUT):
    """Processes every page and writes the stack; returns (pages, seconds).
    Raises PageFailed, without writing `out`, when a page fails twice."""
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
            results = run_pages(client, pages,
                                lambda p: process_page(path, p, op, sigma, classes, noise=noise, gain=gain), timeout)
        finally:
            # A stopped worker must not hold the end of the run.
            try:
                client.close(timeout=10)
            except Exception:
                pass
            if cluster is not None:
                try:
                    cluster.close(timeout=10)
                except Exception:
                    pass
    seconds = time.perf_counter() - start
    lumen.write(out, np.stack(results))  # complete or not at all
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
    ap.add_argument("--timeout", type=float, default=DEFAULT_TIMEOUT,
                    help=f"seconds a page may take before it goes to another worker (default {DEFAULT_TIMEOUT:g})")
    a = ap.parse_args(argv)
    if a.gain is not None and a.noise != "poisson-gaussian":
        ap.error("--gain needs --noise poisson-gaussian")
    if not (a.timeout > 0 and a.timeout < float("inf")):
        ap.error("--timeout must be a positive number of seconds")
    if a.workers < 1:
        ap.error("--workers must be 1 or more")
    try:
        pages, seconds = run(a.input, a.output, a.op, a.sigma, a.classes, a.scheduler, a.workers, a.single, a.noise,
                             a.gain, a.timeout)
    except PageFailed as e:
        print(f"stack_dask: {e}; stopping, {a.output} not written", file=sys.stderr)
        return 1
    print(f"{pages} pages in {seconds:.2f} s: {pages / seconds:.2f} pages/s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
