// The accepted path of a TIC (the file put in place, listed, recorded, forwarded) and the orphan
// clean-up at the end of the run. The work is done by the functions of file_placement.h,
// host_file_base.h, the duplicate cache, outbound_dispatch.h and orphan_cleanup.h.
#include "processor/file_placement.h"
#include "processor/host_file_base.h"
#include "processor/orphan_cleanup.h"
#include "processor/tic_processor.h"
#include "shared/records/outbound_dispatch.h"

namespace marl {

// A move that fails leaves the file and its TIC for the next run; `move` is then cleared, which
// tells the later steps that there is no file in place to list, record or forward.
void TicProcessor::move_file() {
    if (!marl::move_file(env.fs, from, move, tempstr, env.log)) move.clear();
}

void TicProcessor::write_data() {
    if (move.empty()) return;
    const WriteDataResult written =
        marl::write_data(env.fs, env.clock, {TicArea, tickout, move, filepath, fastidx}, env.log);
    if (written.curtime) {
        curtime = *written.curtime;
        stm = env.clock.local(curtime);
    }
    // A host file that cannot be opened ends the run, but only after this file has been recorded
    // and forwarded (the rest of the road still runs): the downlinks must not lose it.
    if (written.outcome == WriteDataOutcome::FatalAfterForwarding) fatal("");
}

void TicProcessor::add_dupe() {
    if (move.empty()) return;
    if (Status added = dupes.add(TicArea.name.str(), dupstr); !added) {
        env.log << "Unable to append to " << dupfile << ": " << added.message() << "\n";
    }
}

void TicProcessor::test_n_send() {
    if (move.empty()) return;
    DispatchContext ctx(env.fs, env.random, env.console, env.log, DispatchForm::Forwarding, TicDir,
                        TicNode);
    ctx.AreaNodes = AreaNodes;
    ctx.tickout = tickout;
    ctx.curtime = curtime;
    ctx.stm = stm;
    ctx.newmsg = newmsg;
    ctx.attached_file = move;
    ctx.settings = settings;
    marl::test_n_send(ctx);
    newmsg = ctx.newmsg;
}

void TicProcessor::del_old_tics() {
    console.heading(" Checking for old tic files\r\n");
    marl::del_old_tics(env.fs, TicDir.mail.str(), "HOLD", tic_references(settings, env.fs.cwd()),
                       env.console, env.log);
}

}  // namespace marl
