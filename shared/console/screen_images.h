// A screen-image file (cfgscrn.dat, hatscrn.dat): 4000-byte images one after another, no header,
// opened once for reading and kept open. The file is looked up in the working directory first,
// then in the installed data directory.
#pragma once

#include <string>
#include <string_view>

#include "shared/console/console.h"
#include "shared/dos/dos_fs.h"
#include "shared/dos/file.h"
#include "shared/dos/status.h"

namespace marl {

// The data directory the build installs the image files into.
std::string_view installed_data_directory();

class ScreenImages {
public:
    // Opens `name` in fs's working directory, else in `data_directory`. The error names both
    // places: "cannot find cfgscrn.dat in /node/ or in /usr/local/share/marlock/".
    static Result<ScreenImages> open(DosFs& fs, std::string_view name,
                                     std::string_view data_directory = installed_data_directory());

    // Reads image k into a zeroed buffer; a short read (or a read past the end) leaves zeros.
    Result<ScreenImage> read(int k);
    // Showing image k: hides the pointer (when `mouse` is 1) and copies the image onto the whole
    // screen. The caller writes the screen's values and then shows the pointer (point(1)).
    Status show(Console& con, int k);

    const std::string& path() const { return file_.path(); }

private:
    explicit ScreenImages(File file) : file_(std::move(file)) {}
    File file_;
};

}  // namespace marl
