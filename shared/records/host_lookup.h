// Finding the host BBS's configuration files: the directory named by the environment variable
// IVR (when it names one), then the working directory, per-line names before fixed names.
// Each lookup returns the path text of the first candidate that exists, or nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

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

private:
    // The IVR prefix when usable (longer than one character after fixslash).
    std::optional<std::string> prefix() const;
    std::optional<std::string> first_existing(std::optional<std::string_view> per_line,
                                              std::optional<std::string_view> fixed);
    DosFs& fs_;
    const Environment& env_;
};

}  // namespace marl
