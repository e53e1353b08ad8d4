#!/usr/bin/env python3
"""Denoising lab data: noise level estimation, Poisson-Gaussian noise, stacks as volumes.

    PYTHONPATH=build/python python3 bench/lab_denoise.py [--images DIR] [--quick]

Data are made here from the grey test images (DIR, default ../shared/images
beside the source tree); scikit-image is the peer where installed. Sections,
figures printed side by side:

1. Noise level of clipped 8-bit noise at sigma 5, 15, 30, 50 on every grey
   image: lumen.estimate_sigma against skimage.restoration.estimate_sigma.
   Goal: within max(10 %, 1.0) of the true sigma in at least 22 of 24 cases,
   and a lower mean relative error than scikit-image's.
2. BM3D with sigma "auto" against the true sigma. Goal: within 0.3 dB.
3. 16-bit camera-like data (photons scaled to peaks of 5, 20 and 200, 2 ADU per
   photon, read noise 3 ADU, black level 100): the Gaussian model with auto,
   the Poisson-Gaussian model fitted to the image, and the oracle (the same
   denoiser given the true parameters). Goal: Poisson-Gaussian >= +1.5 dB over
   the Gaussian model at every peak, within 0.5 dB of the oracle.
4. A smooth 3-D volume (a blurred photograph drifting by a fraction of a pixel
   from page to page) with sigma 25: volume mode against page by page, the
   page-by-page result averaged over three neighbouring pages, and
   scikit-image's 3-D non-local means (h = 0.6 and 0.8 sigma). Goal: volume
   >= +1.0 dB over the averaged pages and the non-local means, in at most 4
   times the page-by-page time.

Times are wall-clock medians of --repeat runs on a shared machine; other
processes disturb them, so the ratio to page-by-page measured in the same run
is the figure to read.

Where the time goes (perf record, one thread): in volume mode the work-unit
loop (block matching with its early-stopping distances, Haar transforms and
aggregation, inlined together) took 18 % of the samples of a short 8-page
96 x 96 run and the 2-D DCTs of the gathered blocks 14 %, the rest being
Python start-up and buffer clearing; in the estimator the second moments of
the 7 x 7 patches (Accumulate) dominate, then the sorting of the patches.
"""
import argparse
import glob
import os
import statistics
import sys
import time

import numpy as np

import lumen

try:
    import skimage.io
    from scipy.ndimage import gaussian_filter, shift
    from skimage.restoration import denoise_nl_means, estimate_sigma
    HAVE_SKIMAGE = True
except ImportError:  # the peers are optional
    HAVE_SKIMAGE = False


def psnr(a, b, peak=255.0):
    return 10 * np.log10(peak * peak / np.mean((np.asarray(a, np.float64) - b) ** 2))


def timed(f, repeat):
    times, out = [], None
    for _ in range(repeat):
        t = time.perf_counter()
        out = f()
        times.append(time.perf_counter() - t)
    return out, statistics.median(times)


def grey_images(folder):
    imgs = {}
    for f in sorted(glob.glob(os.path.join(folder, "*.png"))):
        a = skimage.io.imread(f)
        if a.ndim == 2:
            imgs[os.path.basename(f)[:-4]] = a.astype(np.float64)
    return imgs


def estimation(imgs, rng):
    print("1. Noise level of clipped 8-bit noise (goal: within max(10%, 1.0) in >= 22 of 24, "
          "lower mean relative error than scikit-image)")
    print(f"{'image':10} {'sigma':>5} {'lumen':>7} {'skimage':>8}")
    ok = total = 0
    rel, rel_sk = [], []
    for name, img in imgs.items():
        for s in (5, 15, 30, 50):
            noisy = np.clip(np.round(img + rng.normal(0, s, img.shape)), 0, 255).astype(np.uint8)
            e = lumen.estimate_sigma(noisy)
            k = estimate_sigma(noisy)
            good = abs(e - s) <= max(0.1 * s, 1.0)
            ok += good
            total += 1
            rel.append(abs(e - s) / s)
            rel_sk.append(abs(k - s) / s)
            print(f"{name:10} {s:5} {e:7.2f} {k:8.2f} {'' if good else '  outside'}")
    print(f"within tolerance: lumen {ok}/{total}; mean relative error: lumen {100 * np.mean(rel):.1f} %, "
          f"scikit-image {100 * np.mean(rel_sk):.1f} %\n")


def auto_vs_true(imgs, rng, names, size):
    print("2. BM3D with sigma auto against the true sigma (goal: within 0.3 dB)")
    print(f"{'image':10} {'sigma':>5} {'estimate':>8} {'true dB':>8} {'auto dB':>8} {'diff':>6}")
    worst = 0.0
    for name in names:
        img = imgs[name][:size, :size]
        for s in (15, 30):
            noisy = np.clip(np.round(img + rng.normal(0, s, img.shape)), 0, 255).astype(np.float32)
            est = lumen.estimate_sigma(noisy, clip=(0, 255))
            pt = psnr(lumen.denoise_bm3d(noisy, s), img)
            pa = psnr(lumen.denoise_bm3d(noisy, est), img)
            worst = max(worst, abs(pt - pa))
            print(f"{name:10} {s:5} {est:8.2f} {pt:8.2f} {pa:8.2f} {pa - pt:+6.2f}")
    print(f"largest difference {worst:.2f} dB\n")


def camera(imgs, rng, names, size):
    print("3. 16-bit camera-like data: 2 ADU/photon, read noise 3 ADU, black level 100 "
          "(goal: PG >= +1.5 dB over Gaussian-auto, within 0.5 dB of the oracle)")
    print(f"{'image':10} {'peak':>5} {'noisy':>7} {'gauss':>7} {'PG':>7} {'oracle':>7} {'PG-gauss':>9} "
          f"{'oracle-PG':>10}  fitted a, b (true 2, -191)")
    for name in names:
        img = imgs[name][:size, :size]
        for peak in (5, 20, 200):
            photons = img / 255.0 * peak
            clean = 100 + 2 * photons
            raw = np.clip(np.round(100 + 2 * rng.poisson(photons) + rng.normal(0, 3, img.shape)), 0, 65535).astype(np.uint16)
            top = 2.0 * peak
            g = lumen.denoise_bm3d(raw, "auto")
            p = lumen.denoise_bm3d(raw, "auto", noise="poisson-gaussian")
            o = lumen.denoise_bm3d(raw, 3.0, noise="poisson-gaussian", gain=2.0, black_level=100.0)
            a, b = lumen.estimate_poisson_gaussian(raw)
            pn, pg, pp, po = (psnr(x, clean, top) for x in (raw, g, p, o))
            print(f"{name:10} {peak:5} {pn:7.2f} {pg:7.2f} {pp:7.2f} {po:7.2f} {pp - pg:+9.2f} {po - pp:+10.2f}"
                  f"  {a:.3f}, {b:.1f}")
    print()


def volume(imgs, rng, size, pages, repeat):
    print("4. Smooth 3-D volume, sigma 25 (goal: volume >= +1.0 dB over averaged pages and 3-D NLM, "
          "<= 4x page-by-page time)")
    base = gaussian_filter(imgs["camera"], 1.0)
    vol = np.stack([shift(base, (0.25 * z, 0.15 * z), order=3)[200:200 + size, 150:150 + size]
                    for z in range(pages)]).astype(np.float32)
    noisy = (vol + rng.normal(0, 25, vol.shape)).astype(np.float32)
    pp, tp = timed(lambda: np.stack([lumen.denoise_bm3d(p, 25) for p in noisy]), repeat)
    avg = np.stack([pp[max(0, z - 1):z + 2].mean(0) for z in range(pages)])
    vv, tv = timed(lambda: lumen.denoise_bm3d(noisy, 25, volume=True), repeat)
    print(f"{'method':28} {'PSNR':>7} {'seconds':>8}")
    print(f"{'noisy':28} {psnr(noisy, vol):7.2f}")
    print(f"{'page by page':28} {psnr(pp, vol):7.2f} {tp:8.2f}")
    print(f"{'pages averaged over 3':28} {psnr(avg, vol):7.2f} {tp:8.2f}")
    best_nlm = -1.0
    for h in (0.6, 0.8):
        nl, tn = timed(lambda: denoise_nl_means(noisy.astype(np.float64), h=h * 25, sigma=25, patch_size=5,
                                                patch_distance=6, fast_mode=True), 1)
        best_nlm = max(best_nlm, psnr(nl, vol))
        print(f"{'skimage 3-D NLM h=%.1f sigma' % h:28} {psnr(nl, vol):7.2f} {tn:8.2f}")
    pv = psnr(vv, vol)
    print(f"{'lumen volume':28} {pv:7.2f} {tv:8.2f}")
    print(f"volume over averaged pages {pv - psnr(avg, vol):+.2f} dB, over 3-D NLM {pv - best_nlm:+.2f} dB, "
          f"time {tv / tp:.2f}x page by page\n")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--images", default=os.path.join(here, "..", "..", "..", "shared", "images"))
    ap.add_argument("--quick", action="store_true", help="smaller crops and volume")
    ap.add_argument("--repeat", type=int, default=1, help="timed runs of the volume section (median)")
    a = ap.parse_args()
    if not os.path.isdir(a.images):
        a.images = "/work/shared/images"
    if not HAVE_SKIMAGE:
        print("scikit-image and scipy are needed for the data and the peers", file=sys.stderr)
        return 1
    rng = np.random.default_rng(2026)
    imgs = grey_images(a.images)
    size = 192 if a.quick else 256
    estimation(imgs, rng)
    auto_vs_true(imgs, rng, ["camera", "coins", "brick"], size)
    camera(imgs, rng, ["camera", "coins"], size)
    volume(imgs, rng, 128 if a.quick else 160, 8 if a.quick else 12, a.repeat)
    return 0


if __name__ == "__main__":
    sys.exit(main())
