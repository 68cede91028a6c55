// The host BBS's configuration files of a test node: CONFIG.IVR, CONSTANT.IVR, FILES.IVR and
// FILEPATH.IVR, as far as this system reads them, so a node can be run without the BBS.
#pragma once

#include <string_view>

#include "shared/dos/dos_fs.h"
#include "tools/marlcfg/config_document.h"

namespace marl::cfg {

inline constexpr std::string_view kHostConfigFile = "CONFIG.IVR";
inline constexpr std::string_view kHostConstantFile = "CONSTANT.IVR";
inline constexpr std::string_view kHostFilesFile = "FILES.IVR";
inline constexpr std::string_view kHostFilePathFile = "FILEPATH.IVR";

// Writes the four files into `host_dir` (created when missing), each replaced atomically.
// FILES.IVR holds max_file() records (unnamed area numbers get empty records) and CONSTANT.IVR's
// MaxFile says as much.
Status write_host_files(DosFs& fs, std::string_view host_dir, const HostDocument& host);

// Reads them back: the first MaxFile records of FILES.IVR (empty names left out) and every
// FILEPATH.IVR record.
Result<HostDocument> read_host_files(DosFs& fs, std::string_view host_dir);

}  // namespace marl::cfg
