// --retoss: refused TICs given their .TIC name back before the scan, so the run processes them
// like new ones (after the cause of the refusal has been put right: an area added, a password
// corrected, the file arrived). A name that is taken already is never replaced: that TIC stays as
// it is and the log says so. The same renaming gives a BDE TIC its name back when its file has
// arrived within the grace period (grace_period.cpp).
#include "processor/plain_file_name.h"
#include "processor/tic_processor.h"

namespace marl {

void TicProcessor::retoss(const std::vector<std::string>& codes) {
    const std::string inbound(TicDir.file.str());
    for (const std::string& code : codes) {
        Result<std::vector<DirEntry>> found = env.fs.find(inbound + "*." + code);
        if (!found) {
            env.log << "  Unable to search " << inbound << ": " << found.status().message()
                    << "\n";
            continue;
        }
        for (const DirEntry& entry : *found) {
            if (!is_plain_file_name(entry.name) || entry.name.size() < 4) continue;
            give_back(inbound + entry.name);
        }
    }
}

void TicProcessor::give_back(const std::string& refused, std::string_view why) {
    const std::string tic = refused.substr(0, refused.size() - 3) + "TIC";
    if (env.fs.exists(tic)) {
        run_log.retoss(refused + " left as it is: " + tic + " exists");
        return;
    }
    if (Status renamed = env.fs.rename_noreplace(refused, tic); !renamed) {
        run_log.retoss(refused + " left as it is: " + renamed.message());
        return;
    }
    run_log.retoss(refused + " back as " + tic + (why.empty() ? "" : ": ") + std::string(why));
}

}  // namespace marl
