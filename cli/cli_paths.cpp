// The paths of a command, checked together before any is touched, and its
// outputs, put in place together.
#include <string>
#include <vector>

#include "cli/cli.h"
#include "file/file_read.h"

namespace {

std::string shown(const std::string& path) {
    return path == file_standard_stream ? "standard output" : path;
}

} // namespace

// Returns cli_exit_usage for a clash of paths, cli_exit_refused for an output that cannot be
// written, else cli_exit_ok. targets[k] belongs to outputs[k]; an output with an empty path is
// skipped throughout and keeps its default target.
int cli_paths_check(const std::string& command, const std::vector<cli_path>& inputs,
                    const std::vector<cli_path>& outputs, std::vector<file_target>& targets,
                    bool out_replaces_in) {
    const std::string usage = std::string(cli_name) + " " + command;
    std::vector<file_identity> read;
    // Kept so that a second input from standard input can be refused by both names, as when IN and
    // --script are both "-".
    const cli_path* from_standard_input = nullptr;
    for (const cli_path& in : inputs) {
        // Every input gets an entry, even one with an empty path, so that read[i] stays in step
        // with inputs[i].
        read.push_back(file_input_identity(in.path));
        if (in.path != file_standard_stream) continue;
        if (from_standard_input != nullptr) {
            cli_usage_error(usage, from_standard_input->option + " and " + in.option +
                                       " cannot both read standard input");
            return cli_exit_usage;
        }
        from_standard_input = &in;
    }

    // Every output is found and checked first; clashes are usage errors, so
    // they are told before a path that cannot be written.
    targets.assign(outputs.size(), file_target{});
    std::vector<file_write_result> checked(outputs.size());
    for (std::size_t k = 0; k < outputs.size(); ++k) {
        if (outputs[k].path.empty()) continue;
        checked[k] = file_target_check(outputs[k].path, targets[k]);
    }
    for (std::size_t k = 0; k < outputs.size(); ++k) {
        const cli_path& out = outputs[k];
        if (out.path.empty()) continue;
        // Looking only at earlier outputs compares each pair once. The identities found by the
        // check are compared, not the text of the paths.
        for (std::size_t j = 0; j < k; ++j) {
            if (outputs[j].path.empty()) continue;
            if (file_identity_same(targets[j].identity, targets[k].identity)) {
                cli_usage_error(usage, outputs[j].option + " and " + out.option +
                                           " name one file, " + shown(out.path));
                return cli_exit_usage;
            }
        }
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            if (inputs[i].path.empty() || !read[i].exists) continue;
            if (!file_identity_same(read[i], targets[k].identity)) continue;
            // Only the world written may take the place of the one read.
            const bool first_by_o = out.option == "-o" && i == 0;
            // Goes on to the next input rather than accepting the output: when -o may replace the
            // first input but the same file is also a later one, that later match is still
            // refused.
            if (first_by_o && out_replaces_in) continue;
            cli_usage_error(usage, out.option + " " + shown(out.path) + " is the file " +
                                       inputs[i].option + " reads; " +
                                       (first_by_o ? "what " + command +
                                                         " makes is written beside it, never "
                                                         "over it"
                                                   : "only -o may name " + inputs[0].option));
            return cli_exit_usage;
        }
    }
    // The loop does not stop at the first failure, so each output that cannot be written is told
    // in one go.
    bool writable = true;
    for (std::size_t k = 0; k < outputs.size(); ++k) {
        if (!outputs[k].path.empty() && !checked[k].ok()) {
            writable = cli_write_failed(outputs[k].path, checked[k]);
        }
    }
    return writable ? cli_exit_ok : cli_exit_refused;
}

// True only when every output is finished and committed. The order of the three loops matters: no
// output is committed until all have finished, so a failed write of one leaves none of them put in
// place.
bool cli_outputs_commit(const std::vector<file_output*>& outputs) {
    // All on their way before the first flush waits for its own.
    for (file_output* out : outputs) file_output_send(*out);
    bool whole = true;
    for (file_output* out : outputs) {
        // Failures are gathered rather than returned at once, so that the remaining outputs are
        // still finished and their own failures told.
        if (!file_output_finish(*out).ok()) whole = cli_write_failed(out->target.path, out->result);
    }
    if (!whole) {
        cli_outputs_abandon(outputs);
        return false;
    }
    bool put = true;
    for (file_output* out : outputs) {
        // A failed commit does not end the loop: the outputs after it are still committed, and
        // those before it stay as they are.
        if (!file_output_commit(*out).ok()) put = cli_write_failed(out->target.path, out->result);
    }
    return put;
}

void cli_outputs_abandon(const std::vector<file_output*>& outputs) {
    for (file_output* out : outputs) file_output_abandon(*out);
}
