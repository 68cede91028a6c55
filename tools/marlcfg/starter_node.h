// `marlcfg init`: the starter configuration of a node without the BBS that passes its files to
// binkd, written into an empty node directory: a commented configuration document (node.toml)
// imported as DIR.TIC, NODES.TIC and AREAS.TIC, a commented marlock.toml, and the directories
// they name. marlock runs on it as it is.
#pragma once

#include <string_view>

#include "shared/dos/dos_fs.h"
#include "shared/dos/status.h"

namespace marl::cfg {

// The name of the document in the node directory, which the sysop edits and imports.
inline constexpr std::string_view kStarterDocumentName = "node.toml";

// The texts written, as they are.
std::string_view starter_document();
std::string_view starter_settings();

// Writes the starter into the node directory `fs.cwd()` (which exists). Refused, with nothing
// written, when the directory holds any of the files it would write: the error names the first.
Status init_configuration(DosFs& fs);

}  // namespace marl::cfg
