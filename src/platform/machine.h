// The simulated PC that the console runs on.
//
// One Machine owns every stand-in: the clock, the interface cards and the
// SMPTE/MIDI card, the PC devices, the text screen and the frame buffer.
// Console code never holds a Machine: it uses the stand-in calls, which reach
// the machine installed with install_machine(). Tests build a Machine, set it
// up (which segments hold a card, which firmware ...), install it and drive it;
// a real run fits its machine from the description (machine_description.h).
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bios.h"
#include "platform/card_bus.h"
#include "platform/cd_drive.h"
#include "platform/cdrom.h"
#include "platform/clock.h"
#include "platform/dos_files.h"
#include "platform/graphics.h"
#include "platform/interrupts.h"
#include "platform/keyboard_controller.h"
#include "platform/mouse.h"
#include "platform/selectors.h"
#include "platform/speaker.h"
#include "platform/sync_card.h"
#include "platform/text_screen.h"

namespace platform {

// How the console's waiting reaches whoever runs it: the host in a real run,
// the test rig in a test. Plain function pointers with a context, so a call on
// the hot path neither allocates nor throws by itself.
struct RunHooks {
    void* context = nullptr;
    void (*poll)(void* context) = nullptr;                    // one pass of the console's input step
    void (*delay)(void* context, uint32_t delay_ms) = nullptr;  // a plain delay
    void (*exit)(void* context, int code) = nullptr;          // program end; must not return
    // The console has finished writing its displays (a message, a display
    // field): whoever echoes them sees each change as it is made.
    void (*displays)(void* context) = nullptr;
    // The program takes a key from the keyboard queue (getch): whoever echoes
    // the screen shows what the key answers before it is taken, also when
    // the key was already waiting (keys piped in at once).
    void (*key_taken)(void* context) = nullptr;
    // The host takes in what its inputs hold now (standard input, the
    // window's keys), outside its pass: keys typed while the console could
    // not read them reach the keyboard queue before its next pass.
    void (*take_input)(void* context) = nullptr;
    // A show's restart begins (true) or has ended (false): no frame's work
    // runs in it, so whoever runs the console runs it as the frame's work.
    void (*restart)(void* context, bool begins) = nullptr;
};

// Room kept for a message's whole text (the console's longest is under it).
constexpr size_t kMessageTextRoom = 256;

// An empty text with room for `room` characters.
inline std::string text_with_room(size_t room) {
    std::string text;
    text.reserve(room);
    return text;
}

struct Machine {
    Clock clock;
    std::array<uint8_t, kConventionalBytes> conventional_memory{};  // the first 640 KB, in the machine itself
    DescriptorTable descriptors;
    CardBus cards;
    SyncCard sync;
    InterruptTable interrupts;
    KeyboardController keyboard;
    Mouse mouse;
    CdromDriver cdrom;
    CdDrive cd_drive;  // behind the CD-ROM driver when the machine has a drive
    Bios bios;
    Speaker speaker;
    TextScreen text;
    DosFiles dos;
    Graphics graphics;
    RunHooks hooks;
    // The whole text of the message the console last mirrored to its message
    // display, which shows only what fits of it; the headless echo prints it.
    // Its room is taken with the machine, so that a message allocates nothing.
    std::string message_text = text_with_room(kMessageTextRoom);
    // Messages the console has said on its message display, the same text
    // said again included: the headless echo prints each.
    uint64_t messages_said = 0;
    // Words the echo adds to one message, in brackets after it, while the
    // console gives them (message_aside): what failed, beside the words the
    // display shows.
    std::string aside_message = text_with_room(kMessageTextRoom);
    std::string aside = text_with_room(kMessageTextRoom);
    // Whether the show's periodic work is due in the pass the input step
    // returns to: the host says so once a DMX frame (and not in the passes
    // that only take waiting input); without a host, every pass.
    bool show_work_due = true;
    // Passes in which the program asked whether the work is due (it asks
    // only where it would run it): the host tells from this whether the
    // program is done with an input and whether the work ran.
    uint64_t show_work_asks = 0;
    // The host paces the work: it is due once a DMX frame, and the program
    // runs it then however much input waits. Unpaced (a test's machine) it
    // is due at every pass, and waiting input is taken first.
    bool show_work_paced = false;

    // Moves the clock on and lets every device that counts time follow it.
    void advance_ms(uint32_t ms);
};

// The machine the stand-in calls reach. Installing nullptr uninstalls.
void install_machine(Machine* machine);
Machine& machine();
bool machine_installed();

// Stand-in calls for the running program.
void idle_poll();                     // the console's input step: host pump or rig hand-over
void delay_ms(uint32_t delay_ms);     // a plain delay that polls nothing
[[noreturn]] void exit_program(int code);  // the one way the program ends
void displays_written();              // the console's displays hold a whole new text
void message_shown(std::string_view text);  // the message display now shows (the start of) this text, said once more
void message_aside(std::string_view message, std::string_view aside);  // message, when said, is echoed "message (aside)"; empty aside: none
bool show_work_due();                 // the show's periodic work runs in this pass (asked where it would run)
bool show_work_offered();             // a paced frame's work is due now, whatever input waits (not an ask)
void take_host_input();               // the host's inputs into the keyboard queue now (RunHooks::take_input)
void show_restarts(bool begins);      // a show's restart begins or has ended (RunHooks::restart)

}  // namespace platform
