/*
 * Reads the console startup group out of a setup record byte by byte;
 * load_console_startup_settings keeps the result, taken from the global setup_data, in
 * console_startup_settings.
 */
#include "setup/global_settings.h"

namespace setup {

ConsoleStartupSettings console_startup_settings;

void reset_global_settings_globals() {
    console_startup_settings = {};
}

ConsoleStartupSettings read_console_startup_settings(const SetupData& data) {
    ConsoleStartupSettings s;
    s.mode = data.u8(kSetupStartMode);
    s.view_mode = data.u8(kSetupStartViewMode);
    // The four sequence flags come from consecutive bytes starting at kSetupStartSequences.
    for (size_t i = 0; i < s.sequences.size(); ++i) s.sequences[i] = data.u8(kSetupStartSequences + i);
    s.cue_fading = data.u8(kSetupStartCueFading);
    s.values = data.u8(kSetupStartValues);
    s.timecode_play = data.u8(kSetupStartTimecodePlay);
    return s;
}

void load_console_startup_settings() {
    console_startup_settings = read_console_startup_settings(setup_data);
}

}  // namespace setup
