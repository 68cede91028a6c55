/*
 * Turns a run's outcomes into log lines, which all go out through one flushing writer, while the
 * sent count and the deferred set grow alongside for the closing summary.
 */
#include "processor/run_log.h"

#include <cstdio>

namespace marl {

void RunLog::line(std::string text) {
    text += '\n';
    log_ << text;
    // Flushed per line, so a run that dies later has already passed on what it reported.
    log_.flush();
}

void RunLog::stored(std::string_view path, bool replaced) {
    std::string text = "  Stored " + std::string(path);
    if (replaced) text += ", replacing the older file of that name";
    line(std::move(text));
}

void RunLog::listed(std::string_view where) { line("  Listed " + std::string(where)); }

void RunLog::sent(std::string_view address, std::string_view tic, std::string_view message) {
    ++sent_;
    line("  Sent " + std::string(address) + ": " + std::string(tic) + ", " + std::string(message));
}

void RunLog::deferred(std::string_view tic, std::string_view why) {
    deferred_.emplace(tic);
    line("  Deferred " + std::string(tic) + ": " + std::string(why));
}

// Summed from the per-code counts on each call, so the total cannot disagree with the summary's
// breakdown.
std::size_t RunLog::refused_count() const {
    std::size_t n = 0;
    for (const auto& [code, count] : refused_) n += count;
    return n;
}

void RunLog::summary(std::string_view note) {
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started_;
    std::string codes;
    // Codes come out in map order: A01 twice and B02 once give " (A01 2, B02 1)"; with no refusals
    // the text stays empty, without brackets.
    for (const auto& [code, count] : refused_) {
        codes += (codes.empty() ? " (" : ", ") + code + " " + std::to_string(count);
    }
    if (!codes.empty()) codes += ")";
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f", took.count());
    line("  Summary: " + std::string(note) + std::to_string(accepted_) + " accepted, " +
         std::to_string(refused_count()) + " refused" + codes + ", " + std::to_string(sent_) +
         " sent, " + std::to_string(deferred_.size()) + " deferred, " + seconds + " seconds");
}

}  // namespace marl
