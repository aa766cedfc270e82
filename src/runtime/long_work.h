// The show's work between the steps of long foreground work, and while the
// disk makes a commit durable.
//
// A command whose work grows with the show (a sort of a long timecode list,
// a save's files, a load's copies, a compaction) or that waits for the disk
// (a store's commit) holds a LongWork while nothing a periodic job reads is
// half changed. Its loops call let_show_run_and_end_on_quit() between their
// steps: the jobs then run at their frames as in a plain delay (main_loop.h,
// run_show_work_in_delay), under the same conditions, and a quit asked
// meanwhile ends the program there. Its durable steps (a file's commit,
// a replacement's rename) wait for the disk as a tone waits: the jobs run at their
// frames while the disk works (platform/work_steps.h); a quit is left to the
// next poll. Where no frame is due a step costs a look at the clock; outside
// a LongWork it costs nothing and a durable step runs in place (the loops
// that write a file serve stores too, whose tables may be half changed while
// they write).
//
// A LongWork is opened only around the file work it covers, never across a
// question: a key read there runs foreground commands (a MIDI event opens a
// list, a store), which would run inside it.
#pragma once

namespace runtime {

class LongWork {
public:
    LongWork();
    ~LongWork();
    LongWork(const LongWork&) = delete;
    LongWork& operator=(const LongWork&) = delete;
};

// The show's frame work where it is due; then a quit asked meanwhile ends
// the program (the long work holds nothing half written it would leave).
void let_show_run_and_end_on_quit();

// True while a LongWork is open and the periodic jobs are not running: the
// disk's durable steps may wait beside the show's work. The console installs
// it as the platform's disk wait hook at its start.
bool show_may_run_in_disk_waits();

}  // namespace runtime
