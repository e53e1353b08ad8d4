#include "lumen/core/threads.hpp"
#include "lumen/core/detail/parallel.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <exception>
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

// The pool's workers are started on the first parallel call and kept for the
// life of the process (never destroyed, so that no worker outlives the pool
// at exit). One parallel call at a time uses the pool; its bands are claimed
// one at a time from a counter, by the caller and by the workers that join.
//
// The call's state lives in the pool, never on the caller's stack, and is
// tagged with the call's number, so that a worker that arrives late (after
// the call ended, or during the next one) can neither run a band twice nor
// touch a finished call: a worker claims band b of call c by moving the
// counter from (c, b) to (c, b + 1), which fails once the counter belongs to
// another call. The caller claims whatever is left when it runs out of work
// and waits only for bands already claimed (running): a worker that wakes
// late, or that the system holds up before it claims a band, costs the caller
// nothing.
//
// The caller publishes the call and wakes sleeping workers with one futex
// wake, without a lock and only when a worker sleeps, then starts on the
// bands at once. After a call a worker watches for the next one for about 50
// microseconds before it sleeps, so that back-to-back calls find it awake.
class Pool {
public:
    static Pool& Get()
    {
        static Pool* p = new Pool;
        return *p;
    }

    // Runs bands [0, bands) of run(context, b) with up to `helpers` workers;
    // false when another call is using the pool (the caller then runs every
    // band itself). Sleeping workers are woken only when `wake` is true. The
    // first exception of a band is left in `error`.
    bool Run(int bands, void (*run)(void*, int), void* context, int helpers, bool wake, std::exception_ptr& error)
    {
        if (busy_.exchange(true, std::memory_order_acquire)) return false;
        try {
            for (; started_ < helpers; ++started_) std::thread([this] { Loop(); }).detach();
        } catch (const std::system_error&) {  // no more threads: fewer helpers
        }
        helpers = std::min(helpers, started_);
        const std::uint32_t call = ++calls_;
        run_.store(run, std::memory_order_relaxed);
        context_.store(context, std::memory_order_relaxed);
        failed_.store(false, std::memory_order_relaxed);
        error_ = nullptr;
        finished_.store(0, std::memory_order_relaxed);
        bands_.store(Tag(call, static_cast<std::uint32_t>(bands)), std::memory_order_relaxed);
        seats_.store(Tag(call, static_cast<std::uint32_t>(helpers)), std::memory_order_relaxed);
        claim_.store(Tag(call, 0), std::memory_order_release);  // publishes the call
        epoch_.store(call, std::memory_order_seq_cst);
        if (wake && sleeping_.load(std::memory_order_seq_cst) > 0) {
            if (helpers > 1)
                epoch_.notify_all();
            else
                epoch_.notify_one();
        }
        int mine = 0;
        {
            BandScope scope;
            for (;;) {
                const int b = static_cast<int>(claim_.fetch_add(1, std::memory_order_acq_rel) & 0xffffffffu);
                if (b >= bands) break;
                RunBand(b);
                ++mine;
            }
        }
        // Bands claimed by workers are running: watch them for a while before
        // sleeping (a wake-up of the caller is slow on a busy machine), giving
        // way now and then (a worker held up may be waiting for this processor).
        int done = finished_.fetch_add(mine, std::memory_order_acq_rel) + mine;
        if (done != bands) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(100);
            for (int k = 1; done != bands; ++k) {
                if (k % 64 != 0) {
                    Relax();
                } else if (std::chrono::steady_clock::now() < until) {
                    std::this_thread::yield();
                } else {
                    finished_.wait(done, std::memory_order_acquire);
                }
                done = finished_.load(std::memory_order_acquire);
            }
        }
        if (failed_.load(std::memory_order_acquire)) error = error_;
        busy_.store(false, std::memory_order_release);
        return true;
    }

private:
    Pool() = default;

    static std::uint64_t Tag(std::uint32_t call, std::uint32_t value) { return std::uint64_t{call} << 32 | value; }

    // Runs band b of the current call, or skips it once a band has failed.
    void RunBand(int b)
    {
        if (failed_.load(std::memory_order_relaxed)) return;
        try {
            run_.load(std::memory_order_relaxed)(context_.load(std::memory_order_relaxed), b);
        } catch (...) {
            if (!failed_.exchange(true, std::memory_order_acq_rel)) error_ = std::current_exception();
        }
    }

    // Takes a seat in call `call`: false when that call is over or full.
    bool Join(std::uint32_t call)
    {
        std::uint64_t s = seats_.load(std::memory_order_relaxed);
        while ((s >> 32) == call && (s & 0xffffffffu) > 0)
            if (seats_.compare_exchange_weak(s, s - 1, std::memory_order_relaxed)) return true;
        return false;
    }

    // Claims the next band of call `call`: -1 when that call has no band left
    // or is over.
    int Claim(std::uint32_t call, int& bands)
    {
        std::uint64_t c = claim_.load(std::memory_order_acquire);
        for (;;) {
            if ((c >> 32) != call) return -1;
            const std::uint64_t n = bands_.load(std::memory_order_relaxed);
            if ((n >> 32) != call) return -1;
            bands = static_cast<int>(n & 0xffffffffu);
            const int b = static_cast<int>(c & 0xffffffffu);
            if (b >= bands) return -1;
            if (claim_.compare_exchange_weak(c, c + 1, std::memory_order_acq_rel, std::memory_order_acquire)) return b;
        }
    }

    void Loop()
    {
        std::uint32_t seen = epoch_.load(std::memory_order_acquire);
        for (;;) {
            // Watch for a while (about 50 microseconds), then sleep.
            const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
            while (epoch_.load(std::memory_order_acquire) == seen && std::chrono::steady_clock::now() < until)
                Relax();
            if (epoch_.load(std::memory_order_seq_cst) == seen) {
                sleeping_.fetch_add(1, std::memory_order_seq_cst);
                while (epoch_.load(std::memory_order_seq_cst) == seen) epoch_.wait(seen, std::memory_order_seq_cst);
                sleeping_.fetch_sub(1, std::memory_order_relaxed);
            }
            seen = epoch_.load(std::memory_order_acquire);
            if (!Join(seen)) continue;
            int mine = 0, bands = 0;
            {
                BandScope scope;
                for (int b; (b = Claim(seen, bands)) >= 0; ++mine) RunBand(b);
            }
            // The caller may return as soon as `finished_` reaches the band
            // count; only the pool's own counter is touched after.
            if (mine > 0 && finished_.fetch_add(mine, std::memory_order_acq_rel) + mine == bands) finished_.notify_one();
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

    std::atomic<bool> busy_{false};                // a call is using the pool
    int started_ = 0;                              // workers started (changed by the call holding busy_)
    std::uint32_t calls_ = 0;                      // number of the last call (likewise)
    std::atomic<std::uint32_t> epoch_{0};          // number of the last call, waited on by sleeping workers
    std::atomic<int> sleeping_{0};                 // workers asleep or about to be
    std::atomic<std::uint64_t> claim_{0};          // (call, next band)
    std::atomic<std::uint64_t> bands_{0};          // (call, band count)
    std::atomic<std::uint64_t> seats_{0};          // (call, workers that may still join)
    std::atomic<int> finished_{0};                 // bands of the call run (or skipped after a failure)
    std::atomic<void (*)(void*, int)> run_{nullptr};
    std::atomic<void*> context_{nullptr};
    std::atomic<bool> failed_{false};
    std::exception_ptr error_;                     // the first exception, written by the thread that set `failed_`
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

void RunBands(int bands, void (*run)(void* context, int band), void* context, bool wake)
{
    if (bands <= 0) return;
    const int helpers = t_inBand ? 0 : std::min(bands, GetNumThreads()) - 1;
    std::exception_ptr error;
    if (helpers <= 0 || !Pool::Get().Run(bands, run, context, helpers, wake, error)) {
        BandScope scope;
        for (int b = 0; b < bands; ++b) run(context, b);  // the first exception leaves at once
    }
    if (error) std::rethrow_exception(error);
}

} // namespace detail

} // namespace lumen
