"""BM3D denoising through the bindings."""
import os

import numpy as np
import pytest

import lumen

pytestmark = pytest.mark.skipif(not hasattr(lumen, "denoise_bm3d"), reason="library built without the denoiser")


def test_denoising_brings_a_noisy_image_closer_to_the_clean_one(rng):
    y, x = np.mgrid[0:64, 0:64]
    clean = (60 + 120 * ((x // 16 + y // 16) % 2)).astype(np.float32)
    noisy = (clean + rng.normal(0, 20, clean.shape)).astype(np.float32)
    out = lumen.denoise_bm3d(noisy, 20)
    assert out.dtype == np.float32 and out.shape == clean.shape
    mse_in = np.mean((noisy - clean) ** 2)
    mse_out = np.mean((out - clean) ** 2)
    assert mse_out < mse_in / 4
    # The same input gives the same bits, whatever the thread count; a float64
    # input is converted to float32 first.
    np.testing.assert_array_equal(out, lumen.denoise_bm3d(noisy, 20, threads=1))
    np.testing.assert_array_equal(out, lumen.denoise_bm3d(noisy.astype(np.float64), 20))


def test_colour_images_and_refusals(rng):
    rgb = np.clip(rng.normal(128, 15, (32, 32, 3)), 0, 255).astype(np.uint8)
    out = lumen.denoise_bm3d(rgb, 15, profile="fast")
    assert out.shape == (32, 32, 3) and out.dtype == np.uint8
    assert out.astype(np.float32).std() < rgb.astype(np.float32).std()
    for bad in (lambda: lumen.denoise_bm3d(rgb[..., 0], -1.0),
                lambda: lumen.denoise_bm3d(rgb[..., 0], float("nan")),
                lambda: lumen.denoise_bm3d(rgb[..., 0], 10, profile="slow"),
                lambda: lumen.denoise_bm3d(rgb[..., 0].astype(np.complex128), 10),
                lambda: lumen.denoise_bm3d(np.zeros((4, 4, 2), np.float32), 10)):
        with pytest.raises(ValueError):
            bad()


def test_estimate_sigma_and_auto(rng):
    y, x = np.mgrid[0:96, 0:96]
    clean = (40 + x + 0.5 * y).astype(np.float32)
    noisy = clean + rng.normal(0, 9, clean.shape).astype(np.float32)
    assert abs(lumen.estimate_sigma(noisy) - 9) < 0.8
    # 8-bit data: clipped at 0..255 by default; uint16 too.
    as8 = np.clip(np.round(noisy), 0, 255).astype(np.uint8)
    assert abs(lumen.estimate_sigma(as8) - 9) < 0.9
    assert abs(lumen.estimate_sigma((noisy * 100).astype(np.uint16)) - 900) < 80
    out = lumen.denoise_bm3d(noisy, "auto")
    np.testing.assert_array_equal(out, lumen.denoise_bm3d(noisy, np.float32(lumen.estimate_sigma(noisy))))
    with pytest.raises(ValueError, match="too small or too flat"):
        lumen.estimate_sigma(np.full((64, 64), 3, np.uint8))
    with pytest.raises(ValueError, match="too small or too flat"):
        lumen.denoise_bm3d(np.full((64, 64), 3, np.uint8), "auto")
    for bad in (lambda: lumen.denoise_bm3d(noisy, "automatic"),
                lambda: lumen.denoise_bm3d(noisy, 5, noise="poisson"),
                lambda: lumen.denoise_bm3d(noisy, 5, gain=2.0),
                lambda: lumen.denoise_bm3d(noisy, 5, volume=True)):
        with pytest.raises(ValueError):
            bad()


def test_poisson_gaussian_and_volume(rng):
    # Camera-like 16-bit data: gain 2, read noise 3, black level 100.
    y, x = np.mgrid[0:128, 0:128]
    photons = 2 + 40 * ((x // 32 + y // 32) % 2) + 0.1 * x
    raw = (100 + 2 * rng.poisson(photons) + rng.normal(0, 3, photons.shape)).round().astype(np.uint16)
    a, b = lumen.estimate_poisson_gaussian(raw)
    assert abs(a - 2) < 0.2 and abs(b - (9 - 200)) < 15
    clean = 100 + 2 * photons
    pg = lumen.denoise_bm3d(raw, "auto", noise="poisson-gaussian")
    assert np.mean((pg - clean) ** 2) < np.mean((raw - clean) ** 2) / 5
    # Stacks as volumes: better than page by page, same bits for any thread count.
    stack = np.stack([clean + rng.normal(0, 12, clean.shape) for _ in range(6)]).astype(np.float32)
    vol = lumen.denoise_bm3d(stack, 12, volume=True)
    assert vol.shape == stack.shape and vol.dtype == np.float32
    pages = np.stack([lumen.denoise_bm3d(p, 12) for p in stack])
    assert np.mean((vol - clean) ** 2) < 0.8 * np.mean((pages - clean) ** 2)
    np.testing.assert_array_equal(vol, lumen.denoise_bm3d(stack, 12, volume=True, threads=1))
    assert abs(lumen.estimate_sigma(stack) - 12) < 1.2


def test_running_out_of_memory_raises_memory_error():
    # In a child process: the worker threads start on a small image, then the
    # address space is limited to a little more than is in use, so that the
    # denoiser's allocations for a large image fail in the workers.
    import subprocess
    import sys
    import textwrap
    script = textwrap.dedent("""
        import resource, sys
        import numpy as np
        import lumen
        lumen.denoise_bm3d(np.zeros((64, 64), np.float32) + 100, 10, threads=2)
        big = np.random.default_rng(1).normal(128, 20, (2048, 2048)).astype(np.float32)
        with open("/proc/self/status") as f:
            vm = next(int(l.split()[1]) for l in f if l.startswith("VmSize:")) * 1024
        limit = vm + (48 << 20)
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
        try:
            lumen.denoise_bm3d(big, 20, threads=2)
        except MemoryError:
            sys.exit(3)
        sys.exit(0)
    """)
    # Two threads whatever the caller's LUMEN_NUM_THREADS: the failure must happen in a worker.
    env = dict(os.environ, LUMEN_NUM_THREADS="2")
    r = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=600, env=env)
    assert r.returncode == 3, r.stderr
