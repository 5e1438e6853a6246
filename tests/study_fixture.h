// What the tests of the study engine share: a scratch folder with plans
// written into it and read as a sweep reads them, and merges kept as text.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "study/merge.h"
#include "study/plan.h"
#include "tests/test_files.h"

// A merge sink that keeps what it is handed in the std::string at `context`.
inline bool study_keep_text(void* context, const std::string& text) {
    *static_cast<std::string*>(context) += text;
    return true;
}

class study_folder_test : public ::testing::Test {
  protected:
    test_scratch_folder scratch;

    // The plan `text`, written as plan.toml in the scratch folder and read.
    sweep_plan plan_of(const std::string& text) {
        test_write_file(scratch.at("plan.toml"), text);
        sweep_plan plan;
        std::string error;
        EXPECT_EQ(plan_read(scratch.at("plan.toml").string(), plan, error), plan_outcome::read)
            << error;
        return plan;
    }
    std::string dir(const std::string& name) const { return scratch.at(name).string(); }

    // The stats table merged from the sweep folder at `path`, into `text`.
    static merge_outcome merge_of(const std::string& path, std::string& text) {
        merge_source source;
        const study_refusal opened = merge_open(path, source);
        EXPECT_TRUE(opened.ok()) << opened.note;
        text.clear();
        return merge_write(source, merge_table::stats,
                           merge_sink{&text, study_keep_text, nullptr, nullptr});
    }
};
