// A sweep that grows: a plan whose axes gained values, swept into the folder
// of the plan it extends. A run is known by its parameters, not its number,
// so the runs already made are kept, their folders renumbered for the grown
// plan, and only the new ones are made.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "study/plan.h"
#include "study/study_exit.h"

// How the runs of the folder's plan become runs of the grown one: the
// number each has in it, by its number in the folder's plan.
struct sweep_growth {
    std::vector<std::uint64_t> moved_to;
};

// Whether `plan` extends the plan whose normalised text is `stored`: the
// same settings and scripts, and every value of every axis still there. ""
// when it does, with the new number of every run in `growth`; else the
// difference, "KEY: WHAT".
std::string sweep_grow_plan(const std::string& stored, const sweep_plan& plan,
                            sweep_growth& growth);

// Renumbers the runs in `dir` for the grown `plan`, writes their records
// again as its runs' and puts its plan in the folder's place, in steps that
// a sweep of the same plan finishes if one is cut short (a journal in the
// folder says how far it got). A refusal when a step cannot be made. The
// caller is alone in the folder: no other sweep works in it.
study_refusal sweep_grow(const std::string& dir, const sweep_plan& plan,
                         const sweep_growth& growth);

// The journal's folder in `dir`: while it is there, a renumbering was cut
// short.
inline constexpr char sweep_grow_folder[] = ".renumber";

// Whether a renumbering of the runs in `dir` was cut short.
bool sweep_grow_unfinished(const std::string& dir);

// Finishes the renumbering cut short in `dir` when `plan` is the plan it
// was for; a refusal when it is another's. The caller is alone in the
// folder.
study_refusal sweep_grow_resume(const std::string& dir, const sweep_plan& plan);
