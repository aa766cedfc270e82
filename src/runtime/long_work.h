// The show's work between the steps of long foreground work.
//
// A command whose work grows with the show (a sort of a long timecode list,
// a save's files, a load's copies, a compaction) holds a LongWork while
// nothing a periodic job reads is half changed, and its loops call
// let_show_run_between_steps() between their steps: the jobs then run at
// their frames as in a plain delay (main_loop.h, run_show_work_in_delay),
// under the same conditions, and a quit asked meanwhile ends the program
// there. Where no frame is due a step costs a look at the clock; outside a
// LongWork it costs nothing (the loops that write a file serve stores too,
// whose tables may be half changed while they write).
#pragma once

namespace runtime {

class LongWork {
public:
    LongWork();
    ~LongWork();
    LongWork(const LongWork&) = delete;
    LongWork& operator=(const LongWork&) = delete;
};

void let_show_run_between_steps();

}  // namespace runtime
