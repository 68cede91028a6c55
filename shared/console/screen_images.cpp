/*
 * Finds a screen-image file, reads single images from it by offset and puts them on a console.
 * Failures come back as a Status, and only a file that does not exist makes the search go on to
 * the second directory.
 */
#include "shared/console/screen_images.h"

#include <cerrno>

namespace marl {

namespace {

std::string join(std::string_view dir, std::string_view name) {
    std::string path(dir);
    if (!path.empty() && path.back() != '/') path += '/';
    path += name;
    return path;
}

}  // namespace

std::string_view installed_data_directory() { return MARL_DATADIR; }

Result<ScreenImages> ScreenImages::open(DosFs& fs, std::string_view name, std::string_view data_directory) {
    Result<File> here = fs.open(name, OpenMode::Read);
    if (here) return ScreenImages(std::move(here.value()));
    if (here.status().error_code() != ENOENT) return here.status();  // there, but unreadable
    const std::string installed = join(data_directory, name);
    Result<File> there = fs.open(installed, OpenMode::Read);
    if (there) return ScreenImages(std::move(there.value()));
    if (there.status().error_code() != ENOENT) return there.status();
    return Status::error("cannot find " + std::string(name) + " in the working directory (" + fs.cwd() +
                             ") or in " + std::string(data_directory),
                         ENOENT);
}

Result<ScreenImage> ScreenImages::read(int k) {
    ScreenImage image{};
    // Tested before the cast below, which would turn -1 into a huge unsigned offset; a negative k
    // gives a blank image.
    if (k < 0) return image;
    // Image 2 starts at byte 2 * 4000 = 8000.
    Result<std::size_t> got = file_.read_at(static_cast<std::uint64_t>(k) * kScreenImageSize, image);
    if (!got) return got.status();
    return image;
}

Status ScreenImages::show(Console& con, int k) {
    // Read before the console is touched, so a failed read leaves the pointer and screen as they
    // were.
    Result<ScreenImage> image = read(k);
    if (!image) return image.status();
    con.point(2);
    con.put_image(*image);
    return Status::ok();
}

}  // namespace marl
