import numpy as np
import pytest


@pytest.fixture
def rng():
    return np.random.default_rng(1234)


def box_mean_reference(image, tw, th):
    """Box mean cut at the edges, from cumulative sums (exact for integers)."""
    h, w = image.shape
    exact = np.issubdtype(image.dtype, np.integer)
    a = image.astype(np.int64 if exact else np.float64)
    s = np.zeros((h + 1, w + 1), a.dtype)
    s[1:, 1:] = a.cumsum(0).cumsum(1)
    y = np.arange(h)
    x = np.arange(w)
    y0, y1 = np.clip(y - th, 0, h), np.clip(y + th + 1, 0, h)
    x0, x1 = np.clip(x - tw, 0, w), np.clip(x + tw + 1, 0, w)
    total = s[y1][:, x1] - s[y0][:, x1] - s[y1][:, x0] + s[y0][:, x0]
    count = np.outer(y1 - y0, x1 - x0)
    if exact:
        return total // count
    return total / count
