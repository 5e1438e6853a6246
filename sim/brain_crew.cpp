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

// Rounds are numbered from 1, and round r is kept in place r % depth, so the
// caller may hand out `depth` rounds before the first of them is done. While
// the rounds handed out cut the same brains into the same groups, group g of
// every round forms a chain: group g of round r + 1 holds the brains of group
// g of round r, and may be swept as soon as that one is, whatever the other
// groups of round r are doing. A member takes the group that is ready in the
// oldest round, its own chain (the one it swept last, still in its caches)
// among equals; so a member held up (a core shared, an interrupt) holds up
// only its own chain, and members ahead take over the next groups of a chain
// left behind. A round whose groups hold other brains than the round before
// waits until every earlier round is done; then every chain starts again.
//
// chain_taken[g] and chain_swept[g] hold the last round whose group g was
// taken and is done: a member takes group g of round s + 1 by moving
// chain_taken[g] from s to s + 1 once chain_swept[g] is s, and round s + 1 is
// handed out. The groups of one round touch different brains, and the two
// rounds that hold a brain sweep it in their order, so which member sweeps
// which group changes no byte.
struct brain_crew {
    struct worker {
        std::thread thread;
        // Its own working memory for sweeping side by side, made on its own
        // thread; without it the worker sweeps one brain at a time.
        brain_lanes_buffer* scratch = nullptr;
        ~worker() { brain_lanes_buffer_free(scratch); }
    };

    static constexpr int depth = 4;

    std::vector<std::unique_ptr<worker>> workers;
    // The last round handed out, read by every member; the groups of every
    // round since the chains last started.
    alignas(64) std::atomic<std::uint64_t> handed{0};
    std::atomic<int> chains{0};
    // Moved on by every round handed out and every group swept, for members
    // waiting for a group to be ready: one store that every watching member
    // sees at once.
    alignas(64) std::atomic<std::uint32_t> progress{0};
    alignas(64) std::atomic<std::uint64_t> chain_taken[brain_crew_groups_most] = {};
    alignas(64) std::atomic<std::uint64_t> chain_swept[brain_crew_groups_most] = {};
    // Groups swept of the round in each place.
    alignas(64) std::atomic<int> swept[depth] = {};
    std::atomic<bool> stop{false};
    // Set by the caller when it let the workers go: it then sweeps alone.
    bool gone = false;
    // Members taking part: the caller and engaged - 1 workers; the others
    // sleep on it until it is raised.
    alignas(64) std::atomic<int> engaged{1};
    // The rounds, and whether each is swept side by side (every member in its
    // own working memory) or one brain at a time.
    brain_round rounds[depth];
    bool lanes[depth] = {};
    // The caller's: its working memory, the last round it handed out and the
    // last of them it knows to be done, with every one before it.
    brain_lanes_buffer* caller_scratch = nullptr;
    std::uint64_t round = 0;
    std::uint64_t complete = 0;

    ~brain_crew() {
        let_go();
        for (auto& w : workers) w->thread.join();
    }

    // Every worker, asleep or waiting for a group, wakes and ends.
    void let_go() {
        gone = true;
        stop.store(true, std::memory_order_release);
        engaged.store(brain_threads_most + 1, std::memory_order_release);
        engaged.notify_all();
        moved_on();
    }

    int hired() const { return gone ? 1 : static_cast<int>(workers.size()) + 1; }

    void moved_on() {
        progress.fetch_add(1, std::memory_order_release);
        progress.notify_all();
    }

    // The round of the next group of chain g when it may be swept now, else 0.
    std::uint64_t ready(int g, std::uint64_t last) const {
        const std::uint64_t s = chain_swept[g].load(std::memory_order_acquire);
        return s < last && chain_taken[g].load(std::memory_order_relaxed) == s ? s + 1 : 0;
    }

    // Takes a group that is ready, the oldest, `mine` among equals, and
    // sweeps it; `mine` becomes its chain. Returns false when none was ready.
    bool take_one(int& mine, brain_lanes_buffer* scratch) {
        // The chains are read after the round: a round of chains started
        // since is not ready before they are.
        const std::uint64_t last = handed.load(std::memory_order_acquire);
        const int count = chains.load(std::memory_order_acquire);
        int pick = -1;
        std::uint64_t at = 0;
        if (mine >= 0 && mine < count && (at = ready(mine, last)) != 0) pick = mine;
        for (int g = 0; g < count; ++g) {
            const std::uint64_t r = ready(g, last);
            if (r != 0 && (pick < 0 || r < at)) {
                pick = g;
                at = r;
            }
        }
        if (pick < 0) return false;
        std::uint64_t before = at - 1;
        // Taken by another meanwhile: there may be more to look at.
        if (!chain_taken[pick].compare_exchange_strong(before, at, std::memory_order_acquire)) {
            return true;
        }
        const int place = static_cast<int>(at % depth);
        brain_group_sweep(lanes[place] ? scratch : nullptr, rounds[place].groups[pick]);
        chain_swept[pick].store(at, std::memory_order_release);
        swept[place].fetch_add(1, std::memory_order_release);
        moved_on();
        mine = pick;
        return true;
    }

    void work_loop(worker& w, int member) {
        w.scratch = brain_lanes_buffer_new();
        int mine = member - 1;
        for (;;) {
            // Not engaged: asleep until it is, or the crew is dismissed.
            for (int now = engaged.load(std::memory_order_acquire); member >= now;
                 now = engaged.load(std::memory_order_acquire)) {
                engaged.wait(now, std::memory_order_acquire);
            }
            if (stop.load(std::memory_order_acquire)) return;
            // Read before looking, so that a group made ready after the look
            // is not waited past.
            const std::uint32_t seen = progress.load(std::memory_order_acquire);
            if (!take_one(mine, w.scratch)) await_change(progress, seen);
        }
    }

    bool round_done(std::uint64_t r) const {
        const int place = static_cast<int>(r % depth);
        return swept[place].load(std::memory_order_acquire) == rounds[place].count;
    }

    // Sweeps alongside the crew, or waits, until round r and every one
    // before it are done.
    void await_done(std::uint64_t r) {
        int mine = -1;
        while (complete < r) {
            const std::uint32_t seen = progress.load(std::memory_order_acquire);
            if (round_done(complete + 1)) {
                ++complete;
            } else if (!take_one(mine, caller_scratch)) {
                await_change(progress, seen);
            }
        }
    }

    brain_round& next() {
        if (round + 1 > depth) await_done(round + 1 - depth);
        return rounds[(round + 1) % depth];
    }

    static bool same_groups(const brain_round& a, const brain_round& b) {
        if (a.count != b.count) return false;
        for (int g = 0; g < a.count; ++g) {
            const brain_group &x = a.groups[g], &y = b.groups[g];
            if (x.count != y.count || !std::equal(x.brains, x.brains + x.count, y.brains)) {
                return false;
            }
        }
        return true;
    }

    void hand_out(brain_lanes_buffer* scratch) {
        const std::uint64_t r = round + 1;
        const int place = static_cast<int>(r % depth);
        const brain_round& work = rounds[place];
        if (round == 0 || !same_groups(rounds[round % depth], work)) {
            await_done(round);
            for (int g = 0; g < brain_crew_groups_most; ++g) {
                chain_taken[g].store(round, std::memory_order_relaxed);
                chain_swept[g].store(round, std::memory_order_relaxed);
            }
            chains.store(work.count, std::memory_order_release);
        }
        swept[place].store(0, std::memory_order_relaxed);
        lanes[place] = scratch != nullptr;
        caller_scratch = scratch;
        round = r;
        handed.store(r, std::memory_order_release);
        moved_on();
    }

    bool busy() const { return complete < round && !round_done(round); }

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

void brain_crew_let_go(brain_crew& crew) {
    crew.await_done(crew.round);
    crew.let_go();
}

int brain_crew_members(const brain_crew* crew) {
    return crew == nullptr || crew->gone ? 1 : crew->engaged.load(std::memory_order_relaxed);
}

int brain_crew_hired(const brain_crew* crew) {
    return crew == nullptr ? 1 : crew->hired();
}

int brain_crew_engage(brain_crew& crew, int count) {
    // Workers let go stay gone: lowering `engaged` could put one back to sleep.
    if (crew.gone) return 1;
    crew.await_done(crew.round);
    count = std::clamp(count, 1, crew.hired());
    crew.engaged.store(count, std::memory_order_release);
    crew.engaged.notify_all();
    return count;
}

brain_round& brain_crew_next_round(brain_crew& crew) {
    return crew.next();
}

void brain_crew_run(brain_crew& crew, brain_lanes_buffer* scratch) {
    crew.hand_out(scratch);
    crew.await_done(crew.round);
}

void brain_crew_start(brain_crew& crew, brain_lanes_buffer* scratch) {
    crew.hand_out(scratch);
}

void brain_crew_finish(brain_crew& crew) {
    crew.await_done(crew.round);
}

bool brain_crew_busy(const brain_crew& crew) {
    return crew.busy();
}
