// Finding the host BBS's configuration files: the directory named by the environment variable
// IVR (when it names one), then the working directory, per-line names before fixed names.
// Each lookup returns the path text of the first candidate that exists, or nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/dos/dos_fs.h"
#include "shared/dos/environment.h"

namespace marl {

// 1 when a file or directory of that name exists, else 0.
int exists(DosFs& fs, std::string_view path);
// Appends a backslash unless the text already ends in a separator ('\' or '/');
// an empty text becomes "\".
void fixslash(std::string& text);
// A directory as the programs use it: ending with a separator, so file names can be appended.
// A text that already ends in '\' or '/' stays as it is; a host path written with '/' only gets
// '/'; any other text gets '\' (as fixslash gives it).
std::string with_trailing_separator(std::string_view directory);

class HostLookup {
public:
    HostLookup(DosFs& fs, const Environment& env) : fs_(fs), env_(env) {}

    std::optional<std::string> findc1(int line);  // "CONFIG.%d" (2..250, else CONFIG.1), CONFIG.IVR
    std::optional<std::string> finde(int line);   // "EXITINFO.%d", no fixed name
    std::optional<std::string> findc2();          // CONSTANT.IVR
    std::optional<std::string> findm();           // MESSAGES.IVR
    std::optional<std::string> findf();           // FILES.IVR
    std::optional<std::string> findfp();          // FILEPATH.IVR
    std::optional<std::string> findmu();          // MENUSCRN.IVR

    // The candidates a lookup tries, in order (for messages that say where it looked).
    std::vector<std::string> findc1_candidates(int line) const;
    std::vector<std::string> fixed_candidates(std::string_view fixed) const;

private:
    // The IVR prefix when usable (longer than one character after fixslash).
    std::optional<std::string> prefix() const;
    std::vector<std::string> candidates(std::optional<std::string_view> per_line,
                                        std::optional<std::string_view> fixed) const;
    std::optional<std::string> first_existing(std::optional<std::string_view> per_line,
                                              std::optional<std::string_view> fixed);
    DosFs& fs_;
    const Environment& env_;
};

// The lines after a start-up failure's own first line that say where the host files were looked
// for and how to go on: each candidate's host path, what IVR holds, and the two ways out (set IVR,
// or run without the BBS through `settings_file`). Each line begins with two spaces.
std::string host_files_not_found_detail(DosFs& fs, const Environment& env,
                                        const std::vector<std::string>& candidates,
                                        std::string_view settings_file);

// "  <what failed>: <cause>\n" for a file that was found but could not be opened or read.
std::string open_failure_detail(const Status& why);

}  // namespace marl
