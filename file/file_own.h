// The files a program keeps in a folder of its own (a sweep's runs): they
// are regular files and folders it made, never a link to elsewhere, a FIFO
// or a device that someone put in their place. Whatever else stands where
// one of them goes is named and taken away (a link is removed, what it
// points to untouched), so that the program writes only its own folder.
#pragma once

#include <string>
#include <vector>

// What stands at `path` where a regular file (or, with `folder`, a folder)
// belongs, when it is something else: "a symbolic link", "a FIFO", "a
// device", "a socket", "a folder" or "a file"; "" when it is what belongs
// there or nothing is there.
std::string file_own_stray(const std::string& path, bool folder = false);

// Removes a stray at `path` (see file_own_stray): a link, a FIFO, a device,
// a socket or a file goes; a folder in place of a file goes only when it is
// empty, since what it holds is not the program's. Returns what was there,
// or "" when nothing had to go; `error` is set when it could not go.
std::string file_own_clear(const std::string& path, bool folder, int& error);

// Removes, in `folder`, the temporary files the safe replace left for the
// files named `names` (of a run killed before it put them in place).
// Returns the paths removed.
std::vector<std::string> file_own_temporaries_clear(const std::string& folder,
                                                    const std::vector<std::string>& names);
