// The file commands: opening a simulation or a script, and saving the
// simulation in place or under a new name, through dialogs and message boxes
// that tests can stand in for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "app/screen_state.h"
#include "file/file_replace.h"
#include "sim/world.h"

// Takes a whole file's bytes into the world; 0 when it accepted them, -1
// when not.
using file_process = int (*)(world& w, std::uint8_t* bytes, std::uint32_t size);

inline constexpr char file_error_title[] = "Quenvale File Error";
inline constexpr char file_open_title[] = "Quenvale File Open...";
inline constexpr char file_open_filter[] = "All Files (*.*)";
inline constexpr char file_save_title[] = "Quenvale File Save...";
inline constexpr char file_save_filter[] = "Quenvale Files (*.qvs)";

inline constexpr char file_message_handle[] = "Invalid file handle";
inline constexpr char file_message_size[] = "Unable to get file size";
inline constexpr char file_message_pointer[] = "Unable to set file pointer";
inline constexpr char file_message_read[] = "Unable to read from file";
inline constexpr char file_message_processing[] = "File processing failed";
inline constexpr char file_message_write[] = "Unable to write to file";
inline constexpr char file_message_flush[] = "Unable to flush file";
inline constexpr char file_message_replace[] = "Unable to replace file";
inline constexpr char file_message_save_as[] = "Unable to save file";

// No cycle runs while a command has a dialog or a box open.
struct file_command_scope {
    explicit file_command_scope(frame_run_state& shown) : run(shown) {
        run.file_dialog_open = true;
    }
    ~file_command_scope() { run.file_dialog_open = false; }
    frame_run_state& run;
    file_command_scope(const file_command_scope&) = delete;
    file_command_scope& operator=(const file_command_scope&) = delete;
};

// The dialogs and the message box the commands use.
struct file_dialogs {
    // The path chosen in an open dialog, or empty when none was chosen.
    std::function<std::string(const char* title, const char* filter)> open;
    // The path chosen in a save dialog, or empty; `failed` is set when the
    // dialog itself failed rather than being cancelled.
    std::function<std::string(const char* title, const char* filter, bool& failed)> save;
    // A modal box titled file_error_title with the text and one OK button.
    std::function<void(const char* text)> message;
};

// The dialogs in use: Qt's until a test puts its own in place.
file_dialogs& file_ui();
file_dialogs file_ui_qt();

// The path that Save writes to; empty at start.
std::string& current_file_name();

// Asks for a file and hands its whole content to `process`; true when
// `process` accepted it. After a simulation file was accepted, its path is
// the current file and the Meters title names it.
bool file_open(world& w, file_process process);
// The same for a path already chosen.
bool file_open_path(world& w, const std::string& path, file_process process);

// Saves the simulation to the current file; true when every step succeeded.
// The text goes to a new file beside the old one and takes its place only
// once it is on the disk, so a failure at any step leaves the old file as it
// was; a file that may not be written is refused before anything is.
bool file_save(world& w);
// Asks for a name (".qvs" added when the name has no three-letter
// extension), makes it the current file and saves; true when a name was
// given, whatever the save did.
bool file_save_as(world& w);

// Asks for a name to save under with the save dialog; `extension` (such as
// ".png") is added when the name has no three-letter one. The path is as the
// file layer takes it, a file named "-" included. Empty when none was given;
// a dialog that failed has said so.
std::string file_ask_save(const char* title, const char* filter, const char* extension);
// Shows in the box what a write that did not succeed failed at.
void file_show_write_failure(file_write_outcome outcome);
// Asks for a name as file_ask_save does and puts the bytes there through the
// safe replace, showing what failed. True when they were written.
bool file_save_bytes_as(const char* title, const char* filter, const char* extension,
                        const void* bytes, std::size_t size);
