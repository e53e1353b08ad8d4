#include "lumen/core/threads.hpp"
#include "lumen/core/detail/parallel.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include <sched.h>

namespace lumen {

namespace {

std::atomic<int> g_requested{0};

int Processors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return n;
    }
    const unsigned h = std::thread::hardware_concurrency();
    return h > 0 ? static_cast<int>(h) : 1;
}

// LUMEN_NUM_THREADS when it holds a positive integer, else the processor count.
int DefaultThreads()
{
    static const int n = [] {
        if (const char* s = std::getenv("LUMEN_NUM_THREADS")) {
            char* end = nullptr;
            errno = 0;
            const long v = std::strtol(s, &end, 10);
            if (end != s && *end == '\0' && errno == 0 && v > 0) return v > 1024 ? 1024 : static_cast<int>(v);
        }
        return Processors();
    }();
    return n;
}

// True on a thread while it runs a band: loops met there run on that thread.
thread_local bool t_inBand = false;

class BandScope {
public:
    BandScope() : was_(t_inBand) { t_inBand = true; }
    ~BandScope() { t_inBand = was_; }
    BandScope(const BandScope&) = delete;
    BandScope& operator=(const BandScope&) = delete;

private:
    bool was_;
};

// One parallel call: its bands are claimed one at a time from `next` by the
// caller and by the workers that join.
struct Job {
    void (*run)(void*, int) = nullptr;
    void* context = nullptr;
    int bands = 0;
    int seats = 0;                // workers that may still join
    std::atomic<int> inside{0};   // workers that joined and have not left (joins under the pool's lock)
    std::atomic<int> next{0};     // next band to claim
    std::atomic<bool> failed{false};
    std::exception_ptr error;     // the first exception, written by the thread that set `failed`

    // Claims and runs bands until none is left, a band has failed, or `most`
    // bands have run.
    void Work(int most = INT_MAX)
    {
        BandScope scope;
        for (int k = 0; k < most; ++k) {
            const int b = next.fetch_add(1, std::memory_order_relaxed);
            if (b >= bands) return;
            try {
                run(context, b);
            } catch (...) {
                if (!failed.exchange(true, std::memory_order_acq_rel)) error = std::current_exception();
                next.store(bands, std::memory_order_relaxed);  // the bands not started are dropped
                return;
            }
        }
    }
};

// Workers started on the first parallel call and kept for the life of the
// process (never destroyed, so that no worker outlives its pool at exit).
// A call publishes its job, wakes sleeping workers and starts on its own
// bands at once; a worker that wakes joins the job in progress, if any.
// After finishing a job a worker watches for the next one for a short while
// before it sleeps, so that back-to-back calls find it awake.
class Pool {
public:
    static Pool& Get()
    {
        static Pool* p = new Pool;
        return *p;
    }

    // Runs the job with up to `helpers` workers; false when another call is
    // using the pool (the caller then runs every band itself).
    bool Run(Job& job, int helpers)
    {
        bool wakeNeeded = false;
        {
            std::unique_lock<std::mutex> lock(m_);
            if (current_) return false;
            try {
                for (; started_ < helpers; ++started_) std::thread([this] { Loop(); }).detach();
            } catch (const std::system_error&) {  // no more threads: fewer helpers
                helpers = started_;
            }
            job.seats = helpers;
            current_ = &job;
            epoch_.fetch_add(1, std::memory_order_release);
            wakeNeeded = sleeping_ > 0;
        }
        const auto start = std::chrono::steady_clock::now();
        // The caller runs its first band before it wakes sleeping workers: a
        // worker woken on the caller's processor may take it over for a while.
        job.Work(1);
        if (wakeNeeded) {
            std::lock_guard<std::mutex> lock(m_);
            wake_.notify_all();
        }
        job.Work();
        {
            std::lock_guard<std::mutex> lock(m_);
            current_ = nullptr;  // no worker joins from now on
        }
        // The workers still running a band finish it. Sleeping now would add
        // a wake-up of the caller (long on a busy machine), so the caller
        // watches for about as long as it has worked so far, giving way to
        // other threads now and then (a worker may be waiting for this
        // processor), and only then sleeps.
        const auto now = std::chrono::steady_clock::now();
        const auto until = now + std::max<std::chrono::steady_clock::duration>(now - start, std::chrono::microseconds(200));
        for (int k = 1; job.inside.load(std::memory_order_acquire) != 0; ++k) {
            if (k % 64 == 0) {
                if (std::chrono::steady_clock::now() >= until) break;
                std::this_thread::yield();
            } else {
                Relax();
            }
        }
        if (job.inside.load(std::memory_order_acquire) != 0) {
            std::unique_lock<std::mutex> lock(m_);
            left_.wait(lock, [&] { return job.inside.load(std::memory_order_acquire) == 0; });
        }
        return true;
    }

private:
    Pool() = default;

    void Loop()
    {
        std::uint64_t seen = epoch_.load(std::memory_order_acquire);
        for (;;) {
            // Watch for a while (about 50 microseconds), then sleep.
            const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
            while (epoch_.load(std::memory_order_acquire) == seen && std::chrono::steady_clock::now() < until)
                Relax();
            Job* job = nullptr;
            {
                std::unique_lock<std::mutex> lock(m_);
                if (epoch_.load(std::memory_order_relaxed) == seen) {
                    ++sleeping_;
                    wake_.wait(lock, [&] { return epoch_.load(std::memory_order_relaxed) != seen; });
                    --sleeping_;
                }
                seen = epoch_.load(std::memory_order_relaxed);
                if (current_ && current_->seats > 0) {
                    job = current_;
                    --job->seats;
                    ++job->inside;
                }
            }
            if (!job) continue;
            job->Work();
            // The job may end as soon as `inside` reaches 0: it is not touched after.
            if (job->inside.fetch_sub(1, std::memory_order_acq_rel) == 1) {
                std::lock_guard<std::mutex> lock(m_);
                left_.notify_all();
            }
        }
    }

    static void Relax()
    {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#else
        std::this_thread::yield();
#endif
    }

    std::mutex m_;
    std::condition_variable wake_;  // a job was published
    std::condition_variable left_;  // the last worker left a job
    std::atomic<std::uint64_t> epoch_{0};
    Job* current_ = nullptr;
    int sleeping_ = 0;
    int started_ = 0;
};

} // namespace

void SetNumThreads(int n) { g_requested.store(n > 0 ? (n > 1024 ? 1024 : n) : 0, std::memory_order_relaxed); }

int GetNumThreads()
{
    const int n = g_requested.load(std::memory_order_relaxed);
    return n > 0 ? n : DefaultThreads();
}

void ParallelForEach(std::int64_t n, const std::function<void(std::int64_t)>& task)
{
    if (n <= 0) return;
    if (n == 1) {
        task(0);
        return;
    }
    // One band per task, so that each is claimed by the next thread free; the
    // band count is an int, hence runs of at most INT_MAX tasks.
    constexpr std::int64_t kMost = 1 << 30;
    for (std::int64_t first = 0; first < n; first += kMost) {
        const int bands = static_cast<int>(std::min(kMost, n - first));
        detail::ParallelBands(bands, bands, [&](int, std::int64_t b, std::int64_t) { task(first + b); });
    }
}

namespace detail {

bool InParallelRegion() { return t_inBand; }

void RunBands(int bands, void (*run)(void* context, int band), void* context)
{
    if (bands <= 0) return;
    Job job;
    job.run = run;
    job.context = context;
    job.bands = bands;
    const int helpers = t_inBand ? 0 : std::min(bands, GetNumThreads()) - 1;
    if (helpers <= 0 || !Pool::Get().Run(job, helpers)) job.Work();
    if (job.failed.load(std::memory_order_acquire)) std::rethrow_exception(job.error);
}

} // namespace detail

} // namespace lumen
