/*
 * Gathers the directories a node works in into one PathRoots, taking them from its TIC paths, two
 * fixed names, its areas and, when BSO is written, the outbound root.
 */
#include "shared/records/node_directories.h"

#include "shared/records/bso_outbound.h"

namespace marl {

PathRoots node_directories(DosFs& fs, const TICDIR& dir, const std::vector<TICAREA>& areas,
                           const NodeSettings& settings) {
    PathRoots roots;
    roots.add(fs, dir.file.str());
    roots.add(fs, dir.mail.str());
    roots.add(fs, "HOLD");
    roots.add(fs, kSpoolDir);
    for (const TICAREA& area : areas) roots.add(fs, area.move.str());
    if (settings.writes_bso()) roots.add(fs, bso_place(settings, fs.cwd()).root);
    return roots;
}

}  // namespace marl
