// A small world with a behaviour script: load a text as Open Script does, run
// it for one being, and read the error list back.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/error_list.h"
#include "script/script_compile.h"
#include "script/script_run.h"
#include "tests/test_script.h"
#include "tests/test_world.h"

// The index of `name` in the names table, or -1.
inline int script_name_index(const std::string& name) {
    const script_name_table& t = script_names(test_world());
    for (std::uint32_t i = 0; i < t.count; ++i) {
        if (name == t.names[i]) return static_cast<int>(i);
    }
    return -1;
}

// Counts the pauses of runs instead of sleeping.
inline int script_pauses = 0;
inline void script_count_pause(int milliseconds) {
    EXPECT_EQ(milliseconds, 10);
    ++script_pauses;
}

// A flat daytime world (height 140) with one being at (1000, 2000), the
// names table at its built-ins, an empty error list and no script loaded.
class script_world : public ::testing::Test {
  protected:
    void SetUp() override {
        script_release(test_world());
        script_names_reset(test_world());
        group& g = test_world_flat(140);
        test_add_being(g, 1000, 2000, 10, 5, 3000, 0x1234);
        error_list_reset(test_world().errors);
        script_pauses = 0;
        script_set_pause_handler(test_world(), script_count_pause);
    }
    void TearDown() override {
        script_release(test_world());
        script_names_reset(test_world());
        script_set_pause_handler(test_world(), nullptr);
    }

    group& world() { return test_world().g; }
    being& first() { return test_world().g.beings[0]; }
    static std::vector<std::string> error_texts() { return test_error_texts(test_world().errors); }
    static int script_load_text(const std::string& text) {
        return test_script_load(test_world(), text);
    }

    // Loads `text` (which must compile) and runs it once for being `index`.
    int run(const std::string& text, std::uint32_t index = 0) {
        EXPECT_EQ(script_load_text(text), 0) << text << "\n"
                                             << ::testing::PrintToString(error_texts());
        if (script_loaded(test_world()) == nullptr) return -2;
        return script_run_being(test_world(), *script_loaded(test_world()), index);
    }

    // A variable of the loaded script as the last run left it.
    static std::int32_t var(const std::string& name) {
        const int index = script_name_index(name);
        EXPECT_GE(index, script_first_variable) << name;
        if (index < script_first_variable || script_loaded(test_world()) == nullptr) return 0;
        return script_loaded(test_world())->variables[index - script_first_variable];
    }
};
