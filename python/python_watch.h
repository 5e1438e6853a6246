// What a task that has released the GIL tells Python now and then: how far
// it is, and whether a Ctrl-C asks it to stop. What Python raised is kept and
// raised again once the task has stopped and holds the GIL again.
#pragma once

#include <pybind11/pybind11.h>

#include <chrono>
#include <cstdint>
#include <exception>

struct python_watch {
    const pybind11::object& progress; // called with (done, total); None: nothing told
    std::uint64_t total = 0;
    std::chrono::steady_clock::time_point told = std::chrono::steady_clock::now();
    std::exception_ptr raised = nullptr;

    // A tenth of a second after the last time, and whenever `due`: tells
    // the progress (`done` of `total`) and looks for a signal, with the GIL.
    // False: stop.
    bool tell(std::uint64_t done, bool due) {
        const auto now = std::chrono::steady_clock::now();
        if (now - told < std::chrono::milliseconds(100) && !due) return true;
        told = now;
        pybind11::gil_scoped_acquire held;
        try {
            if (!progress.is_none()) progress(done, total);
            if (PyErr_CheckSignals() != 0) throw pybind11::error_already_set();
        } catch (...) {
            raised = std::current_exception();
            return false;
        }
        return true;
    }

    // Raises again what Python raised, if anything; with the GIL.
    void raise_again() const {
        if (raised) std::rethrow_exception(raised);
    }
};
