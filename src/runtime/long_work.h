// The show's work between the steps of long foreground work, and while the
// disk makes a commit durable.
//
// A command whose work grows with the show (a sort of a long timecode list,
// a save's files, a load's copies, a compaction) or that waits for the disk
// (a store's commit) holds a LongWork while nothing a periodic job reads is
// half changed. Its loops call let_show_run_and_end_on_quit() between their
// steps: the jobs then run at their frames as in a plain delay (main_loop.h,
// run_show_work_in_delay), under the same conditions, and a quit asked
// meanwhile ends the program there. Its durable steps (a file's commit, a
// replacement's rename) wait for the disk as a tone waits: the jobs run at
// their frames while the disk works (platform/work_steps.h), and a quit asked
// in such a wait ends the program there at once (step_in_disk_wait). Where
// no frame is due a step costs a look at the clock; outside a LongWork it
// costs nothing and a durable step runs in place (the loops that write a
// file serve stores too, whose tables may be half changed while they write).
//
// A LongWork is opened only around the file work it covers, never across a
// question: a key read there runs foreground commands (a MIDI event opens a
// list, a store), which would run inside it.
#pragma once
#include <cstdint>
#include <string>

#include "platform/work_steps.h"

namespace runtime {

class LongWork {
public:
    LongWork();
    ~LongWork();
    LongWork(const LongWork&) = delete;
    LongWork& operator=(const LongWork&) = delete;
};

// A look at the disk before a question (what holds a name, a folder's
// names), which changes nothing the jobs read: in a LongWork of its own, so
// that it waits for the disk beside the show's frames, and ended before the
// question is asked. Its result.
template <typename Look>
auto look_beside_show(Look&& look) {
    const LongWork long_work;
    return look();
}

// The show's frame work where it is due; then a quit asked meanwhile ends
// the program (the long work holds nothing half written it would leave).
void let_show_run_and_end_on_quit();

// What the console is told of each disk wait beside the show
// (platform::DiskWaitStep; the console installs it at its start). At each
// step a quit asked meanwhile begins the program's end at once, as between
// the steps of long work (what the disk holds is what a cut at that instant
// leaves: the old state or the new). The time the long work's calls have
// taken is added up across them, from its first call: once it has passed
// kDiskWaitSaid_ms, whatever the length of each call, the message line says
// it ("WAITING FOR THE DISK: GROUPS.DAT, KEYS WAIT", the file the disk works
// on at each call) until the long work ends. Words the command gives
// meanwhile are kept for that end rather than drawn (ui::set_words_keeper),
// and shown then: the line does not go back and forth between them and the
// wait. A message of the show's jobs is drawn, and stays to be read. Keys
// typed meanwhile wait; as it ends the host
// hands over what its inputs hold (platform::take_host_input), and the keys
// are taken one a frame (keys_one_a_frame), each with the stage showing its
// effect, keys the reader acts on itself too, until those the keyboards
// held as it ended have been read (key_reader.h,
// take_keys_of_the_wait_one_a_frame).
constexpr uint32_t kDiskWaitSaid_ms = 1000;
void step_in_disk_wait(const char* file, platform::DiskWaitPhase phase);
// The file a wait names, as the line says it: the name in capitals, a
// staged copy named one letter short ("SETUP.DA") as the file it replaces
// ("SETUP.DAT").
std::string waited_file_name(const char* path);
extern bool keys_one_a_frame;

// Where a wait is said while the scope lasts: a screen whose own line stands
// in for the message line (the fixture setup's status box) gives its writer,
// which keeps the text it shows in ui::last_message_text as the message line
// does, so that the wait's end shows that text again (on the line the wait
// was said on). Outside any scope, the message line. They nest.
using WaitLineWriter = void (*)(const char* text);
class DiskWaitSaidOn {
public:
    explicit DiskWaitSaidOn(WaitLineWriter writer);
    ~DiskWaitSaidOn();
    DiskWaitSaidOn(const DiskWaitSaidOn&) = delete;
    DiskWaitSaidOn& operator=(const DiskWaitSaidOn&) = delete;

private:
    WaitLineWriter outer_;
};

// True while a LongWork is open and the periodic jobs are not running: the
// disk's durable steps may wait beside the show's work. The console installs
// it as the platform's disk wait hook at its start.
bool show_may_run_in_disk_waits();

// A change the foreground made in the show's tables that the periodic jobs
// must not read until the disk holds it (a store whose commit waits, says
// its refusal or asks a question between its files): while one is open,
// each pass of the jobs runs with the tables as they were, so a cue or a
// step the jobs load meanwhile never takes what a refused commit takes
// back. `swap` exchanges the change in the tables with what was, whole, and
// undoes itself: it runs before each pass of the jobs and again after it.
// The foreground sees the change throughout. They nest; the newest is
// swapped out first and back last.
class ChangeKeptFromJobs {
public:
    using Swap = void (*)(void* context);
    ChangeKeptFromJobs(Swap swap, void* context);
    ~ChangeKeptFromJobs();
    ChangeKeptFromJobs(const ChangeKeptFromJobs&) = delete;
    ChangeKeptFromJobs& operator=(const ChangeKeptFromJobs&) = delete;

    void exchange() const { swap_(context_); }
    const ChangeKeptFromJobs* outer() const { return outer_; }

private:
    Swap swap_;
    void* context_;
    ChangeKeptFromJobs* outer_;
};

// Around each pass of the periodic jobs (main_loop.cpp): the kept changes
// swapped out of the tables before it and back in after it.
void hide_changes_from_jobs();
void show_changes_after_jobs();

// True while a LongWork is open or a change is kept from the jobs. A key
// read then (a store's warning asked between its change and its commit)
// leaves the input that runs the show's commands, a remote cue call and
// MIDI, waiting until it ends: a GO never reads a change the disk may still
// refuse, and takes the show as the commit leaves it. Both inputs are still
// read meanwhile, at every poll and in the long work's steps and disk
// waits (main_loop.h): a call seen is kept, MIDI goes into a queue of its
// own with its clock followed, and both are taken in order after the hold.
bool show_commands_held();

// The clean start: no LongWork open, no change kept from the jobs.
void reset_long_work_globals();

}  // namespace runtime
