// The pedigree of a run: started with the world as loaded, or read from an
// earlier pedigree of the same world to go on from.
#include <string>
#include <string_view>
#include <vector>

#include "app/pedigree.h"
#include "cli/cli.h"
#include "file/file_read.h"

int cli_pedigree_begin(world& w, pedigree& p, const cli_run_options& options) {
    if (options.pedigree_from.empty()) {
        pedigree_start(p, w);
        return cli_exit_ok;
    }
    std::vector<std::uint8_t> bytes;
    if (!cli_read_file(options.pedigree_from, cli_file_kind::pedigree, bytes)) {
        return cli_exit_refused;
    }
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const pedigree_continue_result read = pedigree_continue(p, w, text);
    switch (read.outcome) {
    case pedigree_continued::started:
        return cli_exit_ok;
    case pedigree_continued::not_a_pedigree:
        cli_complain(options.pedigree_from, "not a pedigree the tool writes: " + read.why);
        return cli_exit_refused;
    case pedigree_continued::other_world:
        break;
    }
    // The file is a pedigree, but of another world (or of this one at
    // another time): the command line pairs the wrong two files.
    cli_complain(
        options.pedigree_from,
        "is not a pedigree of " +
            (options.in == file_standard_stream ? std::string("the world read") : options.in) +
            " as it stands: " + read.why);
    return cli_exit_usage;
}
