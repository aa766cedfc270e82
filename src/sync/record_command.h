// REC on the timecode screen: the start-time prompt, the source started,
// and the loop that keeps the console running while the operator's actions
// are recorded into the loaded list (timecode_record.* inserts them).
#pragma once

namespace synchro {

// The REC key: refused with the MANUAL source; asks for the start time
// (or for REC), records until STOP and says how it ended.
void record_timecode_events();
// The loop between REC and STOP; false when memory ran out at the start.
bool run_timecode_record_loop();

}  // namespace synchro
