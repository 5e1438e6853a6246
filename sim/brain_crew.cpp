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

// How long after handing out a round a caller that comes to finish it early
// (a cycle whose dead must wait for the brains) leaves its groups to the
// workers, which take each the group it swept last time, still in its
// caches, within a microsecond or two when they are watching. Taking one
// itself from a worker not yet there would put a whole sweep in front of
// the rest of its cycle, from caches that do not hold those brains.
constexpr auto take_time = std::chrono::microseconds(20);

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

// What a worker needs to know of a round before it takes a group, in one
// word so that it is read whole: the round's number, its groups, the members
// taking part (the others stay out), and how many of them have a share of
// their own, the caller first when it has one.
struct round_ticket {
    std::uint32_t round = 0;
    int count = 0;
    int members = 0;
    int sharers = 0;
    bool caller_shares = false;
};

std::uint64_t ticket_word(const round_ticket& t) {
    return std::uint64_t{t.round} | static_cast<std::uint64_t>(t.count) << 32 |
           static_cast<std::uint64_t>(t.members) << 40 |
           static_cast<std::uint64_t>(t.sharers) << 48 | std::uint64_t{t.caller_shares} << 56;
}

round_ticket ticket_of(std::uint64_t word) {
    return {static_cast<std::uint32_t>(word), static_cast<int>((word >> 32) & 255),
            static_cast<int>((word >> 40) & 255), static_cast<int>((word >> 48) & 255),
            ((word >> 56) & 1) != 0};
}

static_assert(brain_crew_groups_most <= 255 && brain_threads_most <= 255,
              "a round ticket holds the groups and the members in a byte each");

} // namespace

// A round's groups are taken one at a time: taken[g] holds the number of the
// round that last took group g, and a member takes it by moving it from the
// round before to its own. Member m of the E members with a share first
// takes groups m, m + E, m + 2E, ... and then any group not taken yet, from
// the last down. A pass of a steady population cuts the same groups every
// time, so a member mostly sweeps the brains it swept last time, still in
// its caches; one held up is helped by the others. The groups touch
// different brains, so which member sweeps which changes no byte.
//
// A round ends when `done` reaches its groups, not when every worker called
// has looked: one that is late (still making its working memory, or not
// given a core) finds the next rounds' groups taken or the round moved on,
// and a group it could still take belongs to a round that has not ended, so
// the round's work it then reads stays as the caller left it. The caller
// writes the next round only after the last one's groups are all done.
struct brain_crew {
    struct worker {
        std::thread thread;
        // Its own working memory for sweeping side by side, made on its own
        // thread; without it the worker sweeps one brain at a time.
        brain_lanes_buffer* scratch = nullptr;
        ~worker() { brain_lanes_buffer_free(scratch); }
    };

    std::vector<std::unique_ptr<worker>> workers;
    // Moved on to call the workers: one store that every watching worker
    // sees at once, where calling each in turn would cost the caller a
    // cache line from every one of them.
    alignas(64) std::atomic<std::uint32_t> calls{0};
    alignas(64) std::atomic<std::uint64_t> ticket{0};
    alignas(64) std::atomic<int> done{0};
    std::atomic<std::uint32_t> taken[brain_crew_groups_most] = {};
    std::atomic<bool> stop{false};
    // The round's work, and the caller's working memory (nullptr: every
    // member sweeps one brain at a time).
    brain_round work;
    brain_lanes_buffer* caller_scratch = nullptr;
    std::uint32_t round = 0;
    std::chrono::steady_clock::time_point handed_out;
    bool busy = false;
    // Members taking part: the caller and engaged - 1 workers; the others
    // sleep on it until it is raised.
    alignas(64) std::atomic<int> engaged{1};

    ~brain_crew() {
        stop.store(true, std::memory_order_release);
        engaged.store(brain_threads_most + 1, std::memory_order_release);
        engaged.notify_all();
        call();
        for (auto& w : workers) w->thread.join();
    }

    int hired() const { return static_cast<int>(workers.size()) + 1; }

    void call() {
        calls.fetch_add(1, std::memory_order_release);
        calls.notify_all();
    }

    void sweep_if_free(int g, const round_ticket& t, brain_lanes_buffer* scratch) {
        std::uint32_t before = t.round - 1;
        if (taken[g].load(std::memory_order_relaxed) != before ||
            !taken[g].compare_exchange_strong(before, t.round, std::memory_order_relaxed)) {
            return;
        }
        brain_group_sweep(caller_scratch == nullptr ? nullptr : scratch, work.groups[g]);
        // Once the last group is done the caller may write the next round.
        if (done.fetch_add(1, std::memory_order_release) + 1 == t.count) done.notify_one();
    }

    void share(int member, const round_ticket& t, brain_lanes_buffer* scratch) {
        if (member >= t.members) return;
        const int place = t.caller_shares ? member : member - 1;
        if (place >= 0 && place < t.sharers) {
            for (int g = place; g < t.count; g += t.sharers) sweep_if_free(g, t, scratch);
        }
        for (int g = t.count - 1; g >= 0; --g) sweep_if_free(g, t, scratch);
    }

    void work_loop(worker& w, int member) {
        w.scratch = brain_lanes_buffer_new();
        std::uint32_t seen = 0;
        for (;;) {
            seen = await_change(calls, seen);
            // Not engaged: asleep until it is, or the crew is dismissed.
            for (int now = engaged.load(std::memory_order_acquire); member >= now;
                 now = engaged.load(std::memory_order_acquire)) {
                engaged.wait(now, std::memory_order_acquire);
            }
            if (stop.load(std::memory_order_acquire)) return;
            share(member, ticket_of(ticket.load(std::memory_order_acquire)), w.scratch);
        }
    }

    void begin(brain_lanes_buffer* scratch, bool caller_shares) {
        handed_out = std::chrono::steady_clock::now();
        caller_scratch = scratch;
        ++round;
        for (int g = 0; g < work.count; ++g) taken[g].store(round - 1, std::memory_order_relaxed);
        done.store(0, std::memory_order_relaxed);
        const int members = engaged.load(std::memory_order_relaxed);
        const int sharers = std::min(caller_shares ? members : members - 1, work.count);
        ticket.store(ticket_word({round, work.count, members, sharers, caller_shares}),
                     std::memory_order_release);
        call();
        busy = true;
    }

    // Until every group of the round is taken, or take_time after it was
    // handed out.
    void await_takers(const round_ticket& t) const {
        const auto until = handed_out + take_time;
        for (int spin = 0;; ++spin) {
            bool all = true;
            for (int g = 0; g < t.count && all; ++g) {
                all = taken[g].load(std::memory_order_relaxed) == t.round;
            }
            if (all || (spin % 16 == 0 && std::chrono::steady_clock::now() > until)) return;
            cpu_relax();
        }
    }

    void finish() {
        if (!busy) return;
        const round_ticket t = ticket_of(ticket.load(std::memory_order_relaxed));
        if (!t.caller_shares) await_takers(t);
        share(0, t, caller_scratch);
        for (int left = done.load(std::memory_order_acquire); left != work.count;) {
            left = await_change(done, left);
        }
        busy = false;
    }

    // Hires up to `wanted` workers; as many as the system grants.
    void hire(int wanted) {
        try {
            workers.reserve(static_cast<std::size_t>(wanted));
            for (int t = 0; t < wanted; ++t) {
                auto w = std::make_unique<worker>();
                worker& hired = *w;
                const int member = t + 1;
                w->thread = std::thread([this, &hired, member] { work_loop(hired, member); });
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
    crew->engaged.store(crew->hired(), std::memory_order_relaxed);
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
    return crew == nullptr ? 1 : crew->engaged.load(std::memory_order_relaxed);
}

int brain_crew_hired(const brain_crew* crew) {
    return crew == nullptr ? 1 : crew->hired();
}

int brain_crew_engage(brain_crew& crew, int count) {
    crew.finish();
    count = std::clamp(count, 1, crew.hired());
    crew.engaged.store(count, std::memory_order_release);
    crew.engaged.notify_all();
    return count;
}

brain_round& brain_crew_round(brain_crew& crew) {
    return crew.work;
}

void brain_crew_run(brain_crew& crew, brain_lanes_buffer* scratch) {
    crew.begin(scratch, true);
    crew.finish();
}

void brain_crew_start(brain_crew& crew, brain_lanes_buffer* scratch) {
    crew.begin(scratch, false);
}

void brain_crew_finish(brain_crew& crew) {
    crew.finish();
}

bool brain_crew_busy(const brain_crew& crew) {
    return crew.busy;
}
