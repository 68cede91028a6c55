/*
 * Builds ordered lists of candidate paths for the host's configuration files and returns the first
 * one that exists. The public find methods choose a per-line name, a fixed name or both and hand
 * them to first_existing, which walks the list made by candidates. That list starts with the
 * directory from IVR, if prefix accepts its value, and ends with the bare names, which are looked
 * up relative to the working directory. The candidate methods expose the same list, so a failure
 * message can show where a lookup searched.
 */
#include "shared/records/host_lookup.h"

#include <string>
#include <vector>

namespace marl {

namespace {

// "CONFIG.%d" for lines 2 to 250; every other number names line 1.
std::string per_line_name(std::string_view stem, int line) {
    const int n = (line >= 2 && line <= 250) ? line : 1;
    return std::string(stem) + '.' + std::to_string(n);
}

}  // namespace

int exists(DosFs& fs, std::string_view path) { return fs.exists(path) ? 1 : 0; }

void fixslash(std::string& text) {
    // The empty check must come first, because back() on an empty string is undefined.
    if (text.empty() || !is_dos_separator(text.back())) text += '\\';
}

std::string with_trailing_separator(std::string_view directory) {
    std::string text(directory);
    const bool slashes_only =
        text.find('/') != std::string::npos && text.find('\\') == std::string::npos;
    // A text that passes slashes_only contains a '/', so it is not empty and back() is valid here.
    if (slashes_only && text.back() != '/') {
        text += '/';
    } else {
        fixslash(text);
    }
    return text;
}

// The environment is read anew on each call. An unset or empty IVR becomes "\" and "/" stays "/";
// both have length 1 and give no prefix.
std::optional<std::string> HostLookup::prefix() const {
    // A host-style value ("/srv/bbs") keeps its own separator, so the candidates read
    // "/srv/bbs/CONFIG.IVR"; everything else gets the backslash of fixslash.
    const std::string text = with_trailing_separator(env_.get("IVR").value_or(std::string{}));
    // A lone separator (or no value at all) names no directory.
    if (text.size() <= 1) return std::nullopt;
    return text;
}

std::vector<std::string> HostLookup::candidates(std::optional<std::string_view> per_line,
                                                std::optional<std::string_view> fixed) const {
    std::vector<std::string> list;
    // Both directory candidates go in before both bare names, so a fixed name in the IVR directory
    // wins over a per-line name in the working directory. Without a prefix the list holds the bare
    // names alone.
    if (const auto dir = prefix()) {
        if (per_line) list.push_back(*dir + std::string(*per_line));
        if (fixed) list.push_back(*dir + std::string(*fixed));
    }
    if (per_line) list.emplace_back(*per_line);
    if (fixed) list.emplace_back(*fixed);
    return list;
}

std::optional<std::string> HostLookup::first_existing(std::optional<std::string_view> per_line,
                                                      std::optional<std::string_view> fixed) {
    for (auto& candidate : candidates(per_line, fixed)) {
        // Returns the candidate's own spelling, not the name found on disk. Moving it out is fine
        // because the list is a temporary that ends with this call.
        if (exists(fs_, candidate)) return std::move(candidate);
    }
    return std::nullopt;
}

std::vector<std::string> HostLookup::findc1_candidates(int line) const {
    // The view refers to a temporary string that lives until the end of this statement; candidates
    // copies the text into its own strings before then.
    return candidates(per_line_name("CONFIG", line), "CONFIG.IVR");
}

std::vector<std::string> HostLookup::fixed_candidates(std::string_view fixed) const {
    return candidates(std::nullopt, fixed);
}

std::optional<std::string> HostLookup::findc1(int line) {
    return first_existing(per_line_name("CONFIG", line), "CONFIG.IVR");
}

std::optional<std::string> HostLookup::finde(int line) {
    // With no fixed name there are at most two candidates: the per-line name in the IVR directory,
    // then the same name in the working directory.
    return first_existing(per_line_name("EXITINFO", line), std::nullopt);
}

std::optional<std::string> HostLookup::findc2() { return first_existing(std::nullopt, "CONSTANT.IVR"); }
std::optional<std::string> HostLookup::findm() { return first_existing(std::nullopt, "MESSAGES.IVR"); }
std::optional<std::string> HostLookup::findf() { return first_existing(std::nullopt, "FILES.IVR"); }
std::optional<std::string> HostLookup::findfp() { return first_existing(std::nullopt, "FILEPATH.IVR"); }
std::optional<std::string> HostLookup::findmu() { return first_existing(std::nullopt, "MENUSCRN.IVR"); }

std::string host_files_not_found_detail(DosFs& fs, const Environment& env,
                                        const std::vector<std::string>& candidates,
                                        std::string_view settings_file) {
    std::string out;
    for (const std::string& candidate : candidates) {
        // A candidate that cannot be turned into a host path is still listed, under its original
        // text with the reason in brackets.
        Result<std::string> host = fs.host_path(candidate);
        out += "  looked for " + (host ? *host : candidate + " (" + host.status().message() + ")") +
               "\n";
    }
    const std::optional<std::string> ivr = env.get("IVR");
    // An empty value is reported as not set, in line with prefix, which ignores it too.
    if (ivr && !ivr->empty()) {
        out += "  IVR is \"" + *ivr + "\"\n";
    } else {
        out += "  IVR is not set, so only the configuration directory " + fs.cwd() +
               " was searched\n";
    }
    out += "  Set IVR to the directory of the BBS's configuration files, or run without the "
           "BBS:\n  put bbs = \"none\" under [host] in " +
           std::string(settings_file) + "\n";
    return out;
}

std::string open_failure_detail(const Status& why) { return "  " + why.message() + "\n"; }

}  // namespace marl
