// Denoising quality and speed: adds Gaussian noise with a fixed seed to each
// image (clipped to 8 bits), denoises it with BM3D and prints PSNR and
// seconds per image. With OpenCV, non-local means (h = sigma, template 7,
// search 21, OpenCV's own threads) runs on the same noisy input in the same
// run: the two are timed alternately `--repeat` times and the medians are
// compared (the time ratio is BM3D / non-local means; lower is better).
//
//   bm3d_quality [--threads N] [--sigmas 15,25,50] [--fast] [--no-clip] [--repeat R] [--scales] image.png ...
//
// --scales denoises each noisy image at three scales instead: 8-bit values,
// 16-bit values (x 257, sigma x 257, clipped to 0..65535) and float values
// (/ 255, clipped to 0..1), each told of the clipping as the 8-bit one is
// (none with --no-clip), and prints the PSNR of each on the 8-bit scale.
//
// Where the time goes: see bm3d_profile.md beside this file.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "lumen/denoise/bm3d.hpp"
#include "lumen/denoise/noise.hpp"
#include "lumen/io/images/bitmap_io.hpp"

#ifdef LUMEN_BENCH_OPENCV
#include <opencv2/photo.hpp>
#endif

namespace {

double Seconds(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

void ClipRound8(lumen::F2DTModel<float>& I)
{
    for (int i = 0; i < I.W * I.H; ++i) I.data[i] = std::clamp(std::round(I.data[i]), 0.0f, 255.0f);
}

lumen::F2DTModel<float> Scaled(const lumen::F2DTModel<float>& I, float k)
{
    lumen::F2DTModel<float> R(I.W, I.H);
    for (int i = 0; i < I.W * I.H; ++i) R.data[i] = I.data[i] * k;
    return R;
}

#ifdef LUMEN_BENCH_OPENCV
// Non-local means with h = sigma: the denoised image and the seconds it took.
lumen::F2DTModel<float> Nlm(const lumen::F2DTModel<float>& noisy, double sigma, double& seconds)
{
    cv::Mat src(noisy.H, noisy.W, CV_8UC1);
    for (int y = 0; y < noisy.H; ++y)
        for (int x = 0; x < noisy.W; ++x) src.at<unsigned char>(y, x) = static_cast<unsigned char>(noisy(y, x));
    cv::Mat dst;
    const auto t0 = std::chrono::steady_clock::now();
    cv::fastNlMeansDenoising(src, dst, static_cast<float>(sigma), 7, 21);
    seconds = Seconds(t0);
    lumen::F2DTModel<float> R(noisy.W, noisy.H);
    for (int y = 0; y < noisy.H; ++y)
        for (int x = 0; x < noisy.W; ++x) R(y, x) = dst.at<unsigned char>(y, x);
    return R;
}
#endif

// PSNR on the 8-bit scale of the three scales of one noisy image.
void ScaleCheck(const std::string& name, const lumen::F2DTModel<float>& clean, const lumen::F2DTModel<float>& noisy,
                lumen::Bm3dOptions opt, double sigma)
{
    double p[3];
    for (int s = 0; s < 3; ++s) {
        const float k = s == 0 ? 1.0f : s == 1 ? 257.0f : 1.0f / 255.0f;
        lumen::Bm3dOptions o = opt;
        o.sigma = static_cast<float>(sigma) * k;
        o.clipped = opt.clipped;
        o.clip_low = 0.0f;
        o.clip_high = 255.0f * k;
        lumen::F2DTModel<float> R;
        lumen::Bm3dDenoise(Scaled(noisy, k), R, o);
        R = Scaled(R, 1.0f / k);
        ClipRound8(R);
        p[s] = lumen::Psnr(R, clean);
    }
    std::printf("%-16s %5.0f %8.2f %8.2f %8.2f %8.2f\n", name.c_str(), sigma, p[0], p[1], p[2],
                std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    lumen::Bm3dOptions opt;
    std::vector<double> sigmas{15, 25, 50};
    std::vector<std::string> files;
    bool clip = true, scales = false;
    int repeat = 3;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--threads" && i + 1 < argc) {
            opt.threads = std::atoi(argv[++i]);
        } else if (a == "--repeat" && i + 1 < argc) {
            repeat = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--no-clip") {
            clip = false;
        } else if (a == "--scales") {
            scales = true;
        } else if (a == "--fast") {
            opt.profile = lumen::Bm3dProfile::Fast;
        } else if (a == "--sigmas" && i + 1 < argc) {
            sigmas.clear();
            std::string s = argv[++i];
            for (std::size_t p = 0; p < s.size();) {
                std::size_t q = s.find(',', p);
                if (q == std::string::npos) q = s.size();
                sigmas.push_back(std::atof(s.substr(p, q - p).c_str()));
                p = q + 1;
            }
        } else {
            files.push_back(a);
        }
    }
    if (files.empty()) {
        std::fprintf(stderr, "usage: bm3d_quality [--threads N] [--sigmas 15,25,50] [--fast] [--no-clip] [--repeat R] "
                             "[--scales] image.png ...\n");
        return 2;
    }
    if (scales)
        std::printf("%-16s %5s %8s %8s %8s %8s\n", "image", "sigma", "8-bit", "16-bit", "float", "spread");
    else
        std::printf("%-16s %5s %8s %8s %7s %7s %8s %7s %7s\n", "image", "sigma", "noisy", "BM3D", "s", "cpu s", "NLM", "s",
                    "ratio");
    double allB = 0, allN = 0;
    for (double sigma : sigmas) {
        double sumB = 0, sumN = 0, sumTB = 0, sumTN = 0;
        int count = 0;
        for (const std::string& fn : files) {
            lumen::F2DTModel<lumen::uchar> IM, IR, IG, IB;
            bool rgb = false;
            if (!lumen::BitmapToF2UC(fn, IM, IR, IG, IB, rgb)) {
                std::fprintf(stderr, "cannot read %s\n", fn.c_str());
                continue;
            }
            lumen::F2DTModel<float> clean(IM.W, IM.H);
            for (int i = 0; i < IM.W * IM.H; ++i) clean.data[i] = IM.data[i];
            lumen::F2DTModel<float> noisy = clean;
            lumen::AddGaussianNoise(noisy, sigma, 1234);
            if (clip) ClipRound8(noisy);
            const std::string name = fn.substr(fn.find_last_of('/') + 1);
            opt.sigma = static_cast<float>(sigma);
            opt.clipped = clip;  // as the bm3d program does for 8-bit files
            if (scales) {
                ScaleCheck(name, clean, noisy, opt, sigma);
                continue;
            }
            std::vector<double> tb, cb, tn;
            lumen::F2DTModel<float> R, RN;
            for (int r = 0; r < repeat; ++r) {
                const auto t0 = std::chrono::steady_clock::now();
                const std::clock_t c0 = std::clock();
                lumen::Bm3dDenoise(noisy, R, opt);
                tb.push_back(Seconds(t0));
                cb.push_back(static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC);
#ifdef LUMEN_BENCH_OPENCV
                double t = 0;
                RN = Nlm(noisy, sigma, t);
                tn.push_back(t);
#endif
            }
            ClipRound8(R);
            const double pb = lumen::Psnr(R, clean), t = Median(tb);
            sumB += pb;
            sumTB += t;
            ++count;
#ifdef LUMEN_BENCH_OPENCV
            const double pn = lumen::Psnr(RN, clean), u = Median(tn);
            sumN += pn;
            sumTN += u;
            std::printf("%-16s %5.0f %8.2f %8.2f %7.3f %7.3f %8.2f %7.3f %7.2f\n", name.c_str(), sigma,
                        lumen::Psnr(noisy, clean), pb, t, Median(cb), pn, u, t / u);
#else
            std::printf("%-16s %5.0f %8.2f %8.2f %7.3f %7.3f   (OpenCV not installed)\n", name.c_str(), sigma,
                        lumen::Psnr(noisy, clean), pb, t, Median(cb));
#endif
            std::fflush(stdout);
        }
        if (count > 1 && !scales) {
            std::printf("%-16s %5.0f %8s %8.2f %7.3f %7s %8.2f %7.3f %7.2f\n", "mean", sigma, "", sumB / count,
                        sumTB / count, "", sumN / count, sumTN / count, sumTN > 0 ? sumTB / sumTN : 0.0);
        }
        allB += sumTB;
        allN += sumTN;
    }
    if (!scales && allN > 0) std::printf("time ratio over all images and sigmas: %.2f\n", allB / allN);
    return 0;
}
