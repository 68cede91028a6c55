// Importing a configuration document into a node directory, and reading one back out.
// The DosFs's working directory is the node directory: DIR.TIC, NODES.TIC, AREAS.TIC, DUPES and
// HOLD are taken relative to it, and so are the relative directories the document names, as the
// programs that run in the node directory will take them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shared/dos/dos_fs.h"
#include "tools/marlcfg/config_document.h"

namespace marl::cfg {

struct ImportOptions {
    // Write the host files here and create the file base's AREAn directories (needs [host]).
    std::optional<std::string> host_dir;
    // Also create the netmail, inbound and area directories the document names.
    bool make_directories = false;
};

// Creates DUPES and HOLD (and what `options` asks for), then replaces DIR.TIC, NODES.TIC and
// AREAS.TIC, each atomically. The node files are written last, so a failure before them leaves
// the old configuration as it was.
Status import_configuration(DosFs& fs, const ConfigDocument& config, const ImportOptions& options);

// `status` with `what` before its message ("what: message"), its error code kept.
Status with_context(const Status& status, std::string_view what);

// Reads the three files (and the host files of `host_dir`, when given).
Result<ConfigDocument> read_configuration(DosFs& fs, std::optional<std::string_view> host_dir);

}  // namespace marl::cfg
