// The outcome lines a run adds to the processing log. The TIC echo and the refusal lines stay as
// they are; what the run did with each TIC follows them on lines of their own, each beginning with
// two spaces and one word (Stored, Listed, Sent, Deferred and Summary in every run), so that a reader (or a script) can tell them from the system's lines:
//
//   "  Stored <path>"                          the file's place in its area (", replacing the
//                                              older file of that name" when there was one)
//   "  Listed <where>"                         its file-base entry: FILES.BBS or the host's files
//   "  Sent <address>: <TIC>, <message or flow file>"   once per node served
//   "  Deferred <TIC>: <why>"                  a TIC left as it is for the next run
//   "  Retoss <what>"                          a refused TIC given its name back (--retoss, or
//                                              a BDE TIC whose file has arrived)
//   "  Dry run: <verdict>"                     what a run would do (--dry-run)
//   "  Summary: <n> accepted, <n> refused (<code> <n>, ...), <n> sent, <n> deferred, <s> seconds"
//                                              once, at the end of the run
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <set>
#include <ostream>
#include <string>
#include <string_view>

namespace marl {

class RunLog {
public:
    explicit RunLog(std::ostream& log) : log_(log), started_(std::chrono::steady_clock::now()) {}

    void stored(std::string_view path, bool replaced);
    void listed(std::string_view where);
    // `message`: the message's path or the flow file, as the dispatch wrote it.
    void sent(std::string_view address, std::string_view tic, std::string_view message);
    // --dry-run: a node that would be served, counted as sent.
    void would_send() { ++sent_; }
    // Counts each TIC once, however many of its steps are deferred.
    void deferred(std::string_view tic, std::string_view why);
    // --dry-run's verdict lines: "  Dry run: <text>".
    void dry_run(std::string_view text) { line("  Dry run: " + std::string(text)); }
    // A refused TIC given its name back: "  Retoss <text>".
    void retoss(std::string_view text) { line("  Retoss " + std::string(text)); }
    // Counts without writing: the refusal's own lines have said it.
    void refused(std::string_view code) { ++refused_[std::string(code)]; }
    void accepted() { ++accepted_; }
    // The summary line of the run, with the time since this log was made; `note` (such as
    // "dry run, nothing changed: ") stands after "Summary: ".
    void summary(std::string_view note = {});

    std::size_t accepted_count() const { return accepted_; }
    std::size_t refused_count() const;
    std::size_t deferred_count() const { return deferred_.size(); }

private:
    void line(std::string text);

    std::ostream& log_;
    std::chrono::steady_clock::time_point started_;
    std::size_t accepted_ = 0, sent_ = 0;
    std::set<std::string> deferred_;  // the TICs (one may be deferred for several reasons)
    std::map<std::string, std::size_t> refused_;
};

}  // namespace marl
