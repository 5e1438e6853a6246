// The sweep crew: worker threads that share out groups of brains.
#include "sim/brain_crew.h"

#include "sim/brain_lanes.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <thread>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif
#if defined(__linux__)
#include <sched.h>
#endif

namespace {

void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}

// How long a member with nothing to do watches for its next call before it
// sleeps. A batch of a full world comes back to its sweeps well within
// this, so through a run a round starts and ends with a store and a load
// rather than a wake-up for each worker (tens of microseconds on a virtual
// machine); between the desktop's frames the workers sleep.
constexpr auto watch_time = std::chrono::microseconds(200);

// Waits until `value` no longer holds `seen`, watching it for a while before
// sleeping on it. Returns the value it saw last.
template <typename T>
T await_change(const std::atomic<T>& value, T seen) {
    T now = value.load(std::memory_order_acquire);
    if (now != seen) return now;
    const auto until = std::chrono::steady_clock::now() + watch_time;
    for (int spin = 1;; ++spin) {
        cpu_relax();
        now = value.load(std::memory_order_acquire);
        if (now != seen) return now;
        if (spin % 64 == 0 && std::chrono::steady_clock::now() > until) break;
    }
    for (;;) {
        value.wait(seen, std::memory_order_acquire);
        now = value.load(std::memory_order_acquire);
        if (now != seen) return now;
    }
}

} // namespace

// In a round of E members (the caller is member 0), member m first takes
// groups m, m + E, m + 2E, ... and then any group no member has taken yet.
// A pass of a steady population cuts the same groups every time, so a
// member mostly sweeps the brains it swept last time, still in its caches;
// one held up is helped by the others. The groups touch different brains,
// so which member sweeps which changes no byte. Only as many workers as
// there are groups beyond the caller's are called: the caller moves each
// one's `round` on, and the round ends when `busy`, the workers still in it,
// reaches zero.
struct brain_crew {
    // Each on a cache line of its own, so that watching for its call does
    // not slow the others' stores.
    struct alignas(64) worker {
        std::atomic<std::uint32_t> round{0};
        std::thread thread;
        // Its own working memory for sweeping side by side, made when it is
        // hired; without it the worker sweeps one brain at a time.
        brain_lanes_buffer* scratch = nullptr;
        ~worker() { brain_lanes_buffer_free(scratch); }
    };

    std::vector<std::unique_ptr<worker>> workers;
    alignas(64) std::atomic<int> busy{0};
    std::atomic<bool> stop{false};
    // The round's work, set before the round starts.
    brain_lanes_buffer* caller_scratch = nullptr; // nullptr: one brain at a time
    const brain_group* groups = nullptr;
    int count = 0;
    int engaged = 0;
    std::atomic<bool> taken[brain_crew_groups_most];

    ~brain_crew() {
        stop.store(true, std::memory_order_relaxed);
        for (auto& w : workers) call(*w);
        for (auto& w : workers) w->thread.join();
    }

    int members() const { return static_cast<int>(workers.size()) + 1; }

    static void call(worker& w) {
        w.round.fetch_add(1, std::memory_order_release);
        w.round.notify_one();
    }

    void sweep_if_free(int g, brain_lanes_buffer* scratch) {
        if (taken[g].load(std::memory_order_relaxed) ||
            taken[g].exchange(true, std::memory_order_relaxed)) {
            return;
        }
        brain_steps_group(scratch, groups[g].brains, groups[g].rules, groups[g].count);
    }

    void share(int member, brain_lanes_buffer* scratch) {
        for (int g = member; g < count; g += engaged) sweep_if_free(g, scratch);
        for (int g = count - 1; g >= 0; --g) sweep_if_free(g, scratch);
    }

    void work(worker& w, int member) {
        std::uint32_t seen = 0;
        for (;;) {
            seen = await_change(w.round, seen);
            if (stop.load(std::memory_order_acquire)) return;
            share(member, caller_scratch == nullptr ? nullptr : w.scratch);
            if (busy.fetch_sub(1, std::memory_order_acq_rel) == 1) busy.notify_one();
        }
    }

    void run(brain_lanes_buffer* scratch, const brain_group* groups_now, int count_now) {
        caller_scratch = scratch;
        groups = groups_now;
        count = count_now;
        engaged = std::min(members(), count);
        for (int g = 0; g < count; ++g) taken[g].store(false, std::memory_order_relaxed);
        busy.store(engaged - 1, std::memory_order_relaxed);
        for (int t = 0; t + 1 < engaged; ++t) call(*workers[static_cast<std::size_t>(t)]);
        share(0, caller_scratch);
        for (int left = busy.load(std::memory_order_acquire); left != 0;) {
            left = await_change(busy, left);
        }
    }

    // Hires up to `wanted` workers; as many as the system grants.
    void hire(int wanted) {
        try {
            workers.reserve(static_cast<std::size_t>(wanted));
            for (int t = 0; t < wanted; ++t) {
                auto w = std::make_unique<worker>();
                w->scratch = brain_lanes_buffer_new();
                worker& hired = *w;
                const int member = t + 1;
                w->thread = std::thread([this, &hired, member] { work(hired, member); });
                workers.push_back(std::move(w));
            }
        } catch (const std::exception&) {
            // Fewer threads than asked: the rounds share among those there are.
        }
    }
};

brain_crew* brain_crew_hire(int count) {
    count = std::clamp(count, 1, brain_threads_most);
    if (count == 1) return nullptr;
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    // A WebAssembly build without threads would abort at the first one.
    return nullptr;
#endif
    auto crew = std::make_unique<brain_crew>();
    crew->hire(count - 1);
    if (crew->workers.empty()) return nullptr;
    return crew.release();
}

void brain_crew_dismiss(brain_crew* crew) {
    delete crew;
}

int brain_cores() {
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
#endif
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

int brain_crew_members(const brain_crew* crew) {
    return crew == nullptr ? 1 : crew->members();
}

void brain_crew_run(brain_crew& crew, brain_lanes_buffer* scratch, const brain_group* groups,
                    int count) {
    crew.run(scratch, groups, count);
}
