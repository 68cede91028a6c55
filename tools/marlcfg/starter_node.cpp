/*
 * Holds two built-in texts, a configuration document and a settings file, and writes them into a
 * node directory as a new configuration. The work runs in three stages: refuse if a target name is
 * taken, parse both texts in memory, then write. The parsed forms drive the import and name the
 * outbound directory, while the files on disk get the raw texts, so their explanatory comments
 * survive. The two texts describe one node and have to agree, for instance on the host having no
 * BBS.
 */
#include "tools/marlcfg/starter_node.h"

#include <cstdint>
#include <span>
#include <string>

#include "shared/records/config_files.h"
#include "shared/records/node_settings.h"
#include "tools/marlcfg/config_document.h"
#include "tools/marlcfg/node_configuration.h"

namespace marl::cfg {
namespace {

// Parsed and written from this same literal, so an edit here changes both the imported
// configuration and the file the sysop sees. Node numbers tie the parts together: the area's links
// name 1 and 2, which must match the [[node]] entries. A closing parenthesis directly followed by
// a double quote would end the raw string early.
constexpr std::string_view kDocument = R"(# A starter configuration for a node without the BBS that passes its files to binkd, written
# by `marlcfg init`. marlock runs on it as it is; make it yours (the addresses, the passwords,
# the areas), then write it into the node directory as DIR.TIC, NODES.TIC and AREAS.TIC:
#   marlcfg -c DIR import DIR/node.toml --mkdirs
# (--mkdirs makes the directories of new areas). The settings beyond those files (binkd's
# outbound, the node without the BBS) are in marlock.toml beside this file: edit them there.
#
# Relative directories start at the node directory. marlcfg init made these:
#   inbound/         what binkd receives: binkd.conf's `inbound` line names this directory
#   netmail/         the netmail directory (the "bso" outbound writes no messages into it)
#   files/starter/   the area below, its files listed in its FILES.BBS
#   outbound/        binkd's outbound (marlock.toml's [outbound] bso)

[dirs]
mail = "netmail/"
inbound = "inbound/"

# The uplink, which sends you the files: its address, your own address as it knows you, and
# the TIC password you agreed with it (at most 8 characters).
[[node]]
number = 1
address = "2:9999/1"
own_address = "2:9999/999"
password = "CHANGE1"

# A downlink, which you pass the files on to.
[[node]]
number = 2
address = "2:9999/2"
own_address = "2:9999/999"
password = "CHANGE2"

# One file echo area (its tag: at most 8 characters). Without the BBS an area keeps its files
# in its directory, listed in the directory's FILES.BBS. The uplink sends into it (receive),
# the downlink gets what arrives (send). Add an [[area]] for each area you carry.
[[area]]
tag = "STARTER"
directory = "files/starter/"
links = [
  { node = 1, receive = true },
  { node = 2, send = true },
]

# No BBS: no program reads the BBS's files (marlock.toml says so too).
[host]
bbs = "none"
)";

// The zone matches the 2 in the document's addresses such as 2:9999/1, so change them together.
constexpr std::string_view kSettings = R"(# marlock's settings beyond its DOS files (see marlock.toml(5)), written by `marlcfg init` for
# a node without the BBS that passes its files to binkd.

[outbound]
# "bso": each file goes out through the node's flow file in binkd's outbound, which binkd
# sends, and no netmail message is written. ("msg" writes stored messages for a mailer that
# reads them; "both" writes both.)
mode = "bso"
# binkd's outbound root: the directory of binkd.conf's `domain` line, for example
#   domain fidonet /srv/fido/marlock/outbound 2
# A relative path starts at this directory.
bso = "outbound/"
# The zone of that root (the domain line's last number); other zones go to outbound.zzz.
zone = 2

[host]
# No BBS: every area lists its files in its directory's FILES.BBS.
bbs = "none"
)";

std::span<const std::uint8_t> bytes_of(std::string_view text) {
    // The span owns nothing and is valid only as long as the text behind it; the callers here pass
    // literals, which last for the whole run.
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

std::string_view starter_document() { return kDocument; }
std::string_view starter_settings() { return kSettings; }

Status init_configuration(DosFs& fs) {
    // The order decides which name is reported when several exist: with both the areas file and
    // the document present, the areas file is named.
    for (const std::string_view name :
         {kDirFile, kNodesFile, kAreasFile, kNodeSettingsFileName, kStarterDocumentName}) {
        if (!fs.exists(name)) continue;
        // Named as it is on disk, found without regard to case as the programs find it.
        const Result<std::string> path = fs.host_path(name);
        // If the on-disk path cannot be resolved, the message falls back to the current directory
        // joined with the name as spelled here.
        return Status::error((path ? *path : fs.cwd() + "/" + std::string(name)) +
                             " exists already: init writes a new configuration only, nothing "
                             "written");
    }
    // Both texts are parsed before the first write, so a mistake in either one returns an error
    // with the directory untouched.
    Result<ConfigDocument> document = parse_config_document(kDocument, kStarterDocumentName);
    if (!document) return document.status();
    Result<NodeSettings> settings = parse_node_settings(kSettings, kNodeSettingsFileName);
    if (!settings) return settings.status();

    // marlock.toml first: the import below then finds the settings it would write in place.
    if (Status made = fs.make_directory(settings->bso_root); !made) {
        return with_context(made, "cannot create directory " + settings->bso_root);
    }
    // Nothing is rolled back from here on: if a later step fails, this file stays, and another run
    // stops at the check above.
    if (Status w = fs.write_new_file_atomically(kNodeSettingsFileName, bytes_of(kSettings)); !w) {
        return with_context(w, std::string(kNodeSettingsFileName));
    }
    ImportOptions options;
    // Lets the import create the directories of areas, such as files/starter/; the outbound root
    // comes from the settings, not the document, and so is made separately above.
    options.make_directories = true;
    if (Status imported = import_configuration(fs, *document, options); !imported) return imported;
    // Written last, so the document appears only once its import has succeeded.
    if (Status w = fs.write_new_file_atomically(kStarterDocumentName, bytes_of(kDocument)); !w) {
        return with_context(w, std::string(kStarterDocumentName));
    }
    return Status::ok();
}

}  // namespace marl::cfg
