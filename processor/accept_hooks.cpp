// The accepted path of a TIC and the orphan clean-up: hook points, each doing nothing yet. An
// accepted TIC therefore stays in the inbound directory with its file.
#include "processor/tic_processor.h"

namespace marl {

void TicProcessor::move_file() {}
void TicProcessor::write_data() {}
void TicProcessor::add_dupe() {}
void TicProcessor::test_n_send() {}
void TicProcessor::del_old_tics() {}

}  // namespace marl
