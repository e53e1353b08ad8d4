// Denoising quality and speed: adds Gaussian noise with a fixed seed to each
// image (clipped to 8 bits), denoises it with BM3D and prints PSNR and
// seconds per image; with OpenCV, non-local means (template 7, search 21,
// best of h = 0.8, 1.0, 1.2 x sigma) on the same noisy input beside it.
//
//   bm3d_quality [--threads N] [--sigmas 15,25,50] [--fast] [--no-clip] image.png ...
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

void ClipRound8(lumen::F2DTModel<float>& I)
{
    for (int i = 0; i < I.W * I.H; ++i) I.data[i] = std::clamp(std::round(I.data[i]), 0.0f, 255.0f);
}

#ifdef LUMEN_BENCH_OPENCV
// Best PSNR of non-local means over three filter strengths.
double NlmPsnr(const lumen::F2DTModel<float>& noisy, const lumen::F2DTModel<float>& clean, double sigma,
               double& seconds)
{
    cv::Mat src(noisy.H, noisy.W, CV_8UC1);
    for (int y = 0; y < noisy.H; ++y)
        for (int x = 0; x < noisy.W; ++x) src.at<unsigned char>(y, x) = static_cast<unsigned char>(noisy(y, x));
    double best = -1;
    seconds = 0;
    for (double f : {0.8, 1.0, 1.2}) {
        cv::Mat dst;
        const auto t0 = std::chrono::steady_clock::now();
        cv::fastNlMeansDenoising(src, dst, static_cast<float>(f * sigma), 7, 21);
        const double s = Seconds(t0);
        lumen::F2DTModel<float> R(noisy.W, noisy.H);
        for (int y = 0; y < noisy.H; ++y)
            for (int x = 0; x < noisy.W; ++x) R(y, x) = dst.at<unsigned char>(y, x);
        const double p = lumen::Psnr(R, clean);
        if (p > best) {
            best = p;
            seconds = s;
        }
    }
    return best;
}
#endif

} // namespace

int main(int argc, char** argv)
{
    lumen::Bm3dOptions opt;
    std::vector<double> sigmas{15, 25, 50};
    std::vector<std::string> files;
    bool clip = true;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--threads" && i + 1 < argc) {
            opt.threads = std::atoi(argv[++i]);
        } else if (a == "--no-clip") {
            clip = false;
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
        std::fprintf(stderr, "usage: bm3d_quality [--threads N] [--sigmas 15,25,50] [--fast] [--no-clip] image.png ...\n");
        return 2;
    }
#ifdef LUMEN_BENCH_OPENCV
    std::printf("%-16s %5s %8s %8s %7s %7s %8s %7s %8s\n", "image", "sigma", "noisy", "BM3D", "s", "cpu s", "NLM", "s", "gain");
#else
    std::printf("%-16s %5s %8s %8s %7s %7s   (OpenCV not installed: no non-local means)\n", "image", "sigma", "noisy",
                "BM3D", "s", "cpu s");
#endif
    for (double sigma : sigmas) {
        double sumB = 0, sumN = 0, sumT = 0;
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
            lumen::F2DTModel<float> R;
            opt.sigma = static_cast<float>(sigma);
            opt.clipped = clip;  // as the bm3d program does for 8-bit files
            const auto t0 = std::chrono::steady_clock::now();
            const std::clock_t c0 = std::clock();
            lumen::Bm3dDenoise(noisy, R, opt);
            const double t = Seconds(t0);
            const double cpu = static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC;
            ClipRound8(R);
            const double pb = lumen::Psnr(R, clean);
            std::string name = fn.substr(fn.find_last_of('/') + 1);
            sumB += pb;
            sumT += t;
            ++count;
#ifdef LUMEN_BENCH_OPENCV
            double tn = 0;
            const double pn = NlmPsnr(noisy, clean, sigma, tn);
            sumN += pn;
            std::printf("%-16s %5.0f %8.2f %8.2f %7.2f %7.2f %8.2f %7.2f %8.2f\n", name.c_str(), sigma,
                        lumen::Psnr(noisy, clean), pb, t, cpu, pn, tn, pb - pn);
#else
            std::printf("%-16s %5.0f %8.2f %8.2f %7.2f %7.2f\n", name.c_str(), sigma, lumen::Psnr(noisy, clean), pb, t, cpu);
#endif
            std::fflush(stdout);
        }
        if (count > 1) {
#ifdef LUMEN_BENCH_OPENCV
            std::printf("%-16s %5.0f %8s %8.2f %7.2f %7s %8.2f %7s %8.2f\n", "mean", sigma, "", sumB / count,
                        sumT / count, "", sumN / count, "", (sumB - sumN) / count);
#else
            std::printf("%-16s %5.0f %8s %8.2f %7.2f\n", "mean", sigma, "", sumB / count, sumT / count);
#endif
        }
        (void)sumN;
    }
    return 0;
}
