// The sweep crew: worker threads that share out groups of brains.
#include "sim/brain_crew.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <semaphore>
#include <thread>
#include <vector>

// A round hands out groups g = t, t + n, t + 2n, ... to member t of the n it
// engages (the caller is member 0); the groups touch different brains, so
// which member sweeps which changes no byte. Only as many workers as there
// are groups beyond the caller's are woken.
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
    std::uint8_t* const* brains = nullptr;
    const brain_rule* rules = nullptr;
    int count = 0;
    int engaged = 1;

    ~brain_crew() {
        stop = true;
        for (auto& w : workers) {
            w->go.release();
            w->thread.join();
        }
    }

    int members() const { return static_cast<int>(workers.size()) + 1; }

    void share(int member) const {
        for (int first = member * brain_lanes; first < count; first += engaged * brain_lanes) {
            brain_steps_group(lanes, brains + first, rules + first,
                              std::min(brain_lanes, count - first));
        }
    }

    void work(worker& w, int member) {
        for (;;) {
            w.go.acquire();
            if (stop) return;
            share(member);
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
                w->thread = std::thread([this, &hired, t] { work(hired, t + 1); });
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

int brain_crew_members(const brain_crew* crew) {
    return crew == nullptr ? 1 : crew->members();
}

void brain_crew_run(brain_crew& crew, bool lanes, std::uint8_t* const* brains,
                    const brain_rule* rules, int count) {
    crew.lanes = lanes;
    crew.brains = brains;
    crew.rules = rules;
    crew.count = count;
    const int groups = (count + brain_lanes - 1) / brain_lanes;
    crew.engaged = std::min(crew.members(), groups);
    for (int t = 0; t + 1 < crew.engaged; ++t) crew.workers[t]->go.release();
    crew.share(0);
    for (int t = 0; t + 1 < crew.engaged; ++t) crew.done.acquire();
}
