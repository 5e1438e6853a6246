// The sweep crew: worker threads that share out groups of brains.
#include "sim/brain_crew.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <semaphore>
#include <thread>
#include <vector>

// A round's members (the caller is member 0) take the groups one at a time,
// each the next one no member has taken; the groups touch different brains,
// so which member sweeps which changes no byte. Only as many workers as
// there are groups beyond the caller's are woken.
struct brain_crew {
    struct worker {
        std::thread thread;
        std::binary_semaphore go{0};
    };

    std::vector<std::unique_ptr<worker>> workers;
    std::counting_semaphore<brain_threads_most> done{0};
    bool stop = false;
    // The round's work, set before the workers are woken.
    bool lanes = false;
    const brain_group* groups = nullptr;
    int count = 0;
    std::atomic<int> next{0};

    ~brain_crew() {
        stop = true;
        for (auto& w : workers) {
            w->go.release();
            w->thread.join();
        }
    }

    int members() const { return static_cast<int>(workers.size()) + 1; }

    void share() {
        for (int g = next.fetch_add(1, std::memory_order_relaxed); g < count;
             g = next.fetch_add(1, std::memory_order_relaxed)) {
            brain_steps_group(lanes, groups[g].brains, groups[g].rules, groups[g].count);
        }
    }

    void work(worker& w) {
        for (;;) {
            w.go.acquire();
            if (stop) return;
            share();
            done.release();
        }
    }

    // Hires up to `wanted` workers; as many as the system grants.
    void hire(int wanted) {
        try {
            workers.reserve(static_cast<std::size_t>(wanted));
            for (int t = 0; t < wanted; ++t) {
                auto w = std::make_unique<worker>();
                worker& hired = *w;
                w->thread = std::thread([this, &hired] { work(hired); });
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
    auto crew = std::make_unique<brain_crew>();
    crew->hire(count - 1);
    if (crew->workers.empty()) return nullptr;
    return crew.release();
}

void brain_crew_dismiss(brain_crew* crew) {
    delete crew;
}

int brain_cores() {
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

int brain_crew_members(const brain_crew* crew) {
    return crew == nullptr ? 1 : crew->members();
}

void brain_crew_run(brain_crew& crew, bool lanes, const brain_group* groups, int count) {
    crew.lanes = lanes;
    crew.groups = groups;
    crew.count = count;
    crew.next.store(0, std::memory_order_relaxed);
    const int engaged = std::min(crew.members(), count);
    for (int t = 0; t + 1 < engaged; ++t) crew.workers[t]->go.release();
    crew.share();
    for (int t = 0; t + 1 < engaged; ++t) crew.done.acquire();
}
