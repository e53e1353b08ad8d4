"""What the Python package promises about files, arguments and memory."""
import math
import os
import stat
import struct
import subprocess
import sys
import textwrap

import numpy as np
import pytest

import lumen

OLD = b"old file\n"


def image(h=48, w=64):
    return (np.arange(h * w, dtype=np.uint32).reshape(h, w) * 37 % 251).astype(np.uint8)


# ---------------------------------------------------------------- files


@pytest.mark.parametrize("ext", [".png", ".tif"])
def test_write_keeps_the_mode_and_a_link_stays_a_link(tmp_path, ext):
    out = tmp_path / ("out" + ext)
    out.write_bytes(OLD)
    out.chmod(0o600)
    lumen.write(str(out), image())
    assert stat.S_IMODE(out.stat().st_mode) == 0o600
    assert lumen.read(str(out))[0].shape == (48, 64)

    real = tmp_path / ("real" + ext)
    out.rename(real)
    real.write_bytes(OLD)
    real.chmod(0o640)
    out.symlink_to(real.name)
    lumen.write(str(out), image())
    assert out.is_symlink() and os.readlink(out) == real.name
    np.testing.assert_array_equal(lumen.read(str(real))[0], image())
    assert stat.S_IMODE(real.stat().st_mode) == 0o640
    assert sorted(p.name for p in tmp_path.iterdir()) == sorted([out.name, real.name])


def test_write_never_replaces_a_fifo_or_a_device(tmp_path):
    fifo = tmp_path / "pipe.png"
    os.mkfifo(fifo)
    (tmp_path / "null.png").symlink_to("/dev/null")
    # In a child, so that a write that waited for a reader fails the test instead of hanging it.
    code = textwrap.dedent(f"""
        import numpy as np, lumen
        for name in ({str(fifo)!r}, {str(tmp_path / 'null.png')!r}):
            try:
                lumen.write(name, np.zeros((4, 4), np.uint8))
                print("written")
            except OSError as e:
                print("refused")
    """)
    r = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=60)
    assert r.returncode == 0, r.stderr
    assert r.stdout.split() == ["refused", "refused"]
    assert stat.S_ISFIFO(fifo.lstat().st_mode)
    assert (tmp_path / "null.png").is_symlink()
    assert sorted(p.name for p in tmp_path.iterdir()) == ["null.png", "pipe.png"]


def test_a_name_with_a_nul_is_refused_and_names_no_other_file(tmp_path):
    victim = tmp_path / "victim.txt"
    victim.write_bytes(OLD)
    bad = str(victim) + "\x00.png"
    with pytest.raises(ValueError, match="NUL"):
        lumen.write(bad, image())
    lumen.write(str(tmp_path / "ok.png"), image())
    for call in (lambda: lumen.read(bad), lambda: lumen.read_info(bad), lambda: lumen.read_stack(bad)):
        with pytest.raises(ValueError, match="NUL"):
            call()
    assert victim.read_bytes() == OLD
    assert sorted(p.name for p in tmp_path.iterdir()) == ["ok.png", "victim.txt"]


def tiff_float64(path, h=3, w=4):
    """A one-page, uncompressed little-endian TIFF of float64 samples."""
    data = np.arange(h * w, dtype="<f8").tobytes()
    entries = [(256, 3, 1, w), (257, 3, 1, h), (258, 3, 1, 64), (259, 3, 1, 1), (262, 3, 1, 1),
               (273, 4, 1, 8), (277, 3, 1, 1), (278, 3, 1, h), (279, 4, 1, len(data)), (339, 3, 1, 3)]
    ifd = 8 + len(data)
    out = b"II*\x00" + struct.pack("<I", ifd) + data + struct.pack("<H", len(entries))
    for tag, typ, count, value in entries:
        out += struct.pack("<HHI", tag, typ, count) + (struct.pack("<HH", value, 0) if typ == 3
                                                      else struct.pack("<I", value))
    path.write_bytes(out + struct.pack("<I", 0))


def test_a_float64_tiff_is_named_an_unsupported_layout_not_damage(tmp_path):
    f = tmp_path / "f64.tif"
    tiff_float64(f)
    with pytest.raises(OSError) as e:
        lumen.read(str(f))
    assert "unsupported TIFF layout" in str(e.value)
    assert "64-bit float" in str(e.value)
    assert "damaged" not in str(e.value)


# ---------------------------------------------------------------- arguments

A = image()
STACK_PAGES = 3

REFUSALS = [
    ("box_mean radius -1", lambda: lumen.box_mean(A, -1), "radius"),
    ("box_mean rows -2", lambda: lumen.box_mean(A, (-2, 1)), "radius"),
    ("box_mean three half-sizes", lambda: lumen.box_mean(A, (1, 1, 1)), "radius"),
    ("dilate_tiles 0", lambda: lumen.dilate_tiles(A, 0), "radius"),
    ("dilate_tiles rows -1", lambda: lumen.dilate_tiles(A, (-1, 2)), "radius"),
    ("pseudo_dilate columns -1", lambda: lumen.pseudo_dilate(A, 6.0, (1, -1)), "radius"),
    ("pseudo_dilate power inf", lambda: lumen.pseudo_dilate(A, math.inf), "power"),
    ("pseudo_dilate power nan", lambda: lumen.pseudo_dilate(A, math.nan), "power"),
    ("adaptive_smooth -1", lambda: lumen.adaptive_smooth(A, -1), "half_size"),
    ("adaptive_smooth passes -1", lambda: lumen.adaptive_smooth(A, 1, -1), "passes"),
    ("zoom_blur scale nan", lambda: lumen.zoom_blur(A, (3, 3), math.nan, 2), "scale"),
    ("motion_blur steps 0", lambda: lumen.motion_blur(A, (1, 1), 0), "steps"),
    ("render zoom 0", lambda: lumen.render(A, (32, 32), zoom=0), "zoom"),
    ("render zoom nan", lambda: lumen.render(A, (32, 32), zoom=math.nan), "zoom"),
    ("render zoom inf", lambda: lumen.render(A, (32, 32), zoom=math.inf), "zoom"),
    ("render reduction 0", lambda: lumen.render(A, (32, 32), reduction=0), "reduction"),
    ("render reduction beyond the buffer", lambda: lumen.render(A, (32, 32), reduction=64), "reduction"),
    ("render buffer 0", lambda: lumen.render(A, (0, 32)), "buffer"),
    ("write dpi nan", lambda: lumen.write("/nonexistent/x.png", A, dpi=math.nan), "dpi"),
    ("write dpi inf", lambda: lumen.write("/nonexistent/x.png", A, dpi=math.inf), "dpi"),
]
if hasattr(lumen, "denoise_bm3d"):
    REFUSALS += [
        ("denoise sigma nan", lambda: lumen.denoise_bm3d(A.astype(np.float32), math.nan), "sigma"),
        ("denoise sigma -1", lambda: lumen.denoise_bm3d(A.astype(np.float32), -1.0), "sigma"),
    ]


@pytest.mark.parametrize("name,call,argument", REFUSALS, ids=[r[0] for r in REFUSALS])
def test_bad_arguments_raise_value_error_naming_the_argument(name, call, argument):
    with pytest.raises(ValueError, match=argument):
        call()


@pytest.mark.parametrize("page", [STACK_PAGES, 999999, -1])
def test_a_page_the_file_does_not_hold_is_refused(tmp_path, page):
    f = tmp_path / "stack.tif"
    lumen.write(str(f), np.stack([image()] * STACK_PAGES))
    for call in (lambda: lumen.read(str(f), page=page), lambda: lumen.read_stack(str(f), first=page)):
        with pytest.raises(ValueError, match="out of range"):
            call()
        with pytest.raises(IndexError):  # as before: the error is both
            call()


# ---------------------------------------------------------------- memory

# In a child with 100 MiB of address space left: a 12000 x 12000 copy (137 MiB)
# cannot be made. Each call must raise MemoryError, and the process go on.
MEMORY_CHILD = r"""
import resource, sys
import numpy as np
import lumen

big = np.asfortranarray(np.zeros((12000, 12000), np.uint8))
mid = np.random.default_rng(1).normal(100, 10, (3000, 3000)).astype(np.float32)
small = np.zeros((8, 8), np.uint8)
def vm():
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith("VmSize:"):
                return int(line.split()[1]) * 1024
limit = vm() + 100 * 1024 * 1024
resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
calls = {
    "box_mean": lambda: lumen.box_mean(big, 1),
    "write": lambda: lumen.write(sys.argv[1], big),
}
if hasattr(lumen, "denoise_bm3d"):
    calls["denoise_bm3d"] = lambda: lumen.denoise_bm3d(big, 10.0)
    # Read in place: the denoiser's own buffers, in its threads, are what fails.
    calls["denoise_bm3d threads"] = lambda: lumen.denoise_bm3d(mid, 10.0, threads=2)
for name, call in calls.items():
    try:
        call()
        print(name, "returned")
    except MemoryError:
        print(name, "MemoryError")
    except Exception as e:
        print(name, type(e).__name__, e)
print("alive", lumen.box_mean(small, 1).shape)
"""


def test_allocations_that_fail_raise_memory_error(tmp_path):
    out = tmp_path / "never.png"
    # Two threads whatever the caller's LUMEN_NUM_THREADS: the denoiser's failure must happen in a worker.
    env = dict(os.environ, LUMEN_NUM_THREADS="2")
    r = subprocess.run([sys.executable, "-c", MEMORY_CHILD, str(out)], capture_output=True, text=True, timeout=300,
                       env=env)
    assert r.returncode == 0, (r.returncode, r.stdout, r.stderr)  # a crash is -11 (SIGSEGV) or -6 (abort)
    lines = r.stdout.splitlines()
    assert lines[-1] == "alive (8, 8)"
    for line in lines[:-1]:
        assert line.split()[-1] == "MemoryError", line
    assert not out.exists()
    assert list(tmp_path.iterdir()) == []
