// Making a batch of writes durable with one sync per file system rather than one fsync per file.
// The caller names every directory it wrote into (host paths); sync() flushes each distinct file
// system among them once (syncfs), which covers the new files, their data and the directory
// entries, and then forgets the list for the next batch.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <unordered_set>

#include "shared/dos/status.h"

namespace marl {

class FileSystemSync {
public:
    // Notes a directory written into during this batch (a host path). Cheap: a set insertion.
    void touched(std::string_view host_dir);
    bool empty() const { return dirs_.empty(); }
    // syncfs once per file system of the noted directories. The first error names the directory
    // and the system's reason; the others are still synced.
    Status sync();

private:
    std::unordered_set<std::string> dirs_;
};

}  // namespace marl
