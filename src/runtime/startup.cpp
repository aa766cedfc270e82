#include "runtime/startup.h"

#include "datafiles/cue_memory_file.h"
#include "datafiles/data_files.h"
#include "datafiles/default_values.h"
#include "datafiles/library_files.h"
#include "datafiles/memory_file.h"
#include "datafiles/preset_file.h"
#include "datafiles/setup_file.h"
#include "datafiles/threshold_file.h"
#include "memories/memories.h"
#include "platform/machine.h"
#include "platform/preloaded_files.h"
#include "platform/work_steps.h"
#include "playback/cue_fades.h"
#include "playback/cue_tables.h"
#include "playback/output_merge.h"
#include "playback/playback_jobs.h"
#include "programmer/effect_panels.h"
#include "programmer/effect_macros.h"
#include "programmer/fixture_pages.h"
#include "programmer/programmer_jobs.h"
#include "programmer/slave_consoles.h"
#include "runtime/card_access.h"
#include "runtime/card_discovery.h"
#include "runtime/channel_levels.h"
#include "runtime/config_records.h"
#include "runtime/console_state.h"
#include "runtime/fixture_tables.h"
#include "runtime/key_leds.h"
#include "runtime/key_reader.h"
#include "runtime/keyboard_isr.h"
#include "runtime/lamp_commands.h"
#include "runtime/long_work.h"
#include "runtime/main_loop.h"
#include "runtime/mouse_input.h"
#include "runtime/show_tables.h"
#include "runtime/step_log.h"
#include "runtime/timers.h"
#include "setup/global_settings.h"
#include "sync/audio_bands.h"
#include "sync/midi_codes.h"
#include "sync/midi_input.h"
#include "sync/sync_services.h"
#include "ui/helpers.h"
#include "ui/memory_access.h"
#include "ui/mode_keys.h"
#include "ui/panel_modes.h"
#include "ui/panels.h"
#include "ui/screens.h"

namespace runtime {

uint8_t restart_requested = 0;
uint8_t quit_requested = 0;
uint8_t program_ending = 0;

namespace {
bool show_records_held = false;  // a show cycle runs: its records are loaded
bool show_up = false;             // the show is initialised and its records not freed

// The levels the last keys set, which no frame's work has put on the cards
// yet (a quit typed right behind them), go to the cards before the end: the
// host sends them before it ends the output's streams.
void put_last_levels_out() { STEP(playback::update_dirty_outputs()); }
}  // namespace

void reset_startup_globals() {
    restart_requested = 0;
    quit_requested = 0;
    program_ending = 0;
    show_records_held = false;
    show_up = false;
}

namespace {

constexpr int kKeyboardLeds = 5;

// The "TIMECODE PLAY" key at matrix column 23, row 0, pressed and released
// twice, as the first words of the console key FIFO.
void queue_timecode_play_presses() {
    const uint16_t base = peek_card_word(console_card_selector, 0x420);
    constexpr std::array<uint16_t, 4> words = {0x8017, 0x0017, 0x8017, 0x0017};
    for (size_t i = 0; i < words.size(); ++i) {
        poke_card_word(console_card_selector, static_cast<uint32_t>(base - 0x4000 + 2 * i), words[i]);
    }
    poke_card_word(console_card_selector, 0x422, base);
    poke_card_word(console_card_selector, 0x424, static_cast<uint16_t>(base + 8));
}

void start_up(const char* program_path) {
    STEP(set_home_directory(program_path));
    STEP(load_console_config());
    STEP(load_keyboard_config());
    STEP(load_ini_file());
    STEP(discover_cards());
    STEP(read_card_memory_map());
    STEP(probe_interface_driver());
    STEP(read_eprom_versions());
    STEP(upload_card_parameters());
    STEP(datafiles::check_data_files());
    STEP(check_memory());
    STEP(read_console_options());
    STEP(install_keyboard_isr());
    STEP(synchro::init_cdrom());
    STEP(synchro::init_timecode_player());
    STEP(ui::start_graphics());
    STEP(init_mouse());
    STEP(synchro::start_audio_inputs());
}

// The show's start: what it reads is noted for the next restart's read
// ahead, and what a restart read ahead is served from memory.
void start_show() {
    platform::note_start_reads(true);
    platform::serve_preloaded_files(true);
    STEP(ui::show_hardware_check());
    STEP(init_show());
    STEP(ui::draw_main_screen());
    STEP(refresh_after_start());
    platform::note_start_reads(false);
    platform::drop_preloaded_files();
}

// A restart (a LOAD) stands the stage on the old show's last frame from the
// records' release to the new show's first frame: the host runs it ahead of
// ordinary work, as the frame's work.
void run_show_cycle() {
    do {
        show_records_held = true;
        start_show();
        platform::show_restarts(false);
        STEP(run_main_loop());
        if (quit_requested != 0) put_last_levels_out();
        if (restart_requested != 0) platform::show_restarts(true);
        STEP(free_show_records());
        show_records_held = false;
    } while (restart_requested != 0);
}

}  // namespace

void console_main(const char* program_path) {
    // A commit inside a LongWork waits for the disk beside the show's work.
    platform::set_disk_wait_hook(&show_may_run_in_disk_waits);
    platform::set_disk_wait_step(&step_in_disk_wait);
    start_up(program_path);
    run_show_cycle();
    end_program();
}

void end_program() {
    program_ending = 1;
    if (show_records_held) put_last_levels_out();
    STEP(synchro::stop_audio_inputs());
    STEP(shutdown_hardware());
    // Ended from inside the show cycle (a quit from a dialog): its records too.
    if (show_records_held) STEP(free_show_records());
    STEP(ui::free_memory_access_buffers());
    STEP(free_tables());
    datafiles::free_figure_drawings();  // kept for the whole run
    STEP(ui::free_screen_images());
    STEP(synchro::free_timecode_list());
    STEP(synchro::free_dos_buffer(synchro::cd_state.buffer_selector));
    STEP(ui::close_graphics());
    STEP(remove_keyboard_isr());  // the exit routine of the keyboard handler
    platform::exit_program(1);
}

void quit_console(uint64_t since_request_ms) {
    if (program_ending != 0) return;
    if (main_loop_passes == 0 || since_request_ms >= kQuitGrace_ms) end_program();
    quit_requested = 1;
}

void init_show() {
    show_speed = 100;
    STEP(shutdown_hardware());
    STEP(init_console_state());
    STEP(clear_console_state_flags());
    STEP(init_programmer_settings());
    STEP(set_screen_layout());
    STEP(reset_show_tables());
    STEP(datafiles::load_all_data());
    STEP(init_fixture_tables());
    STEP(load_reset_commands());
    STEP(datafiles::load_default_values_step());
    STEP(datafiles::load_transp_file());
    STEP(datafiles::load_soft_file());
    STEP(datafiles::load_midi_show_file());
    STEP(datafiles::build_library_index());
    STEP(datafiles::optimize_data_at_start());
    STEP(init_wheel_last_values());
    STEP(reset_wheel_states());
    STEP(init_master_fader_widgets());
    STEP(init_playback_fader_widgets());
    STEP(init_sequence_records());
    STEP(synchro::rebuild_midi_cue_table());
    STEP(upload_channel_tables());
    STEP(programmer::reset_slave_triggers());
    STEP(init_timers());
    programmer::fan_shape = 1;
    programmer::clear_macro_states();
    const uint16_t follow = datafiles::transp_show_default;
    mode_flags = (mode_flags & ~MODE_AUTO_PLAYBACKS) | ((follow & 1u) != 0 ? MODE_AUTO_PLAYBACKS : 0);
    mode_flags = (mode_flags & ~MODE_AUTO_SEQUENCES) | (((follow >> 8) & 1u) != 0 ? MODE_AUTO_SEQUENCES : 0);
    show_speed = 100;
    STEP(memories::recall_memory(1, 0));
    if ((mode_flags & MODE_CUE_TIMING) != 0) STEP(playback::reset_cue_fades());
    STEP(playback::go_to_cue(1, 0, 0));
    STEP(playback::scan_playback_faders(0));
    STEP(memories::update_masters(0));
    restart_requested = 0;
    show_up = true;
}

void shutdown_hardware() {
    ui::stop_job_tone();
    reset_led_rings();
    flush_key_buffers();
    for (uint8_t led = 1; led <= kKeyboardLeds; ++led) set_keyboard_leds(led, 0);
    // What the show's inputs gave the show being shut down is not played on
    // the next: MIDI waiting or kept through a hold, remote cue calls kept.
    synchro::reset_midi_input();
    drop_kept_remote_cue_calls();
    if (hw_option_flags.displays != 0) init_console_displays();
    if (hw_option_flags.sequence_belts != 0) {
        for (int belt = 1; belt <= kSequenceBelts; ++belt) {
            write_sequence_belt(static_cast<int16_t>(belt), 0, 0);
            write_sequence_belt(static_cast<int16_t>(belt), 1, 0);
        }
    }
    if (hw_option_flags.function_belts != 0) {
        for (int belt = 1; belt <= kFunctionBelts; ++belt) {
            write_function_belt(static_cast<int16_t>(belt), 0, 0);
            write_function_belt(static_cast<int16_t>(belt), 1, 0);
        }
    }
}

void refresh_after_start() {
    // The show's own settings: its setup record was loaded by init_show.
    setup::load_console_startup_settings();
    const setup::ConsoleStartupSettings& settings = setup::console_startup_settings;
    if (settings.mode == 1) {
        option_flags |= OPT_OUTPUT_VALUES_VIEW;
        playback::refresh_cue_mode();
    }
    // "VIEWMODE" 1 "TEXT" and 2 "VALUES" open their panel (value + 1); 0
    // "STAGE" and a value the setup file should not hold leave it as it is.
    switch (settings.view_mode) {
        case 1: STEP(ui::set_panel_mode(2)); break;
        case 2: STEP(ui::set_panel_mode(3)); break;
        default: break;
    }
    for (int s = 0; s < 4; ++s) {
        if (settings.sequences[static_cast<size_t>(s)] == 1) playback::toggle_sequence_run(static_cast<int16_t>(s + 1), 1);
    }
    // The show starts with cue timing on (init_show); "CUEFADING" "OFF" switches it off.
    if (settings.cue_fading == 1) ui::toggle_cue_mode();
    if (settings.values == 1) mode_flags |= MODE_PERCENT;
    if (settings.timecode_play == 1) queue_timecode_play_presses();
    datafiles::show_load_reports();
}

bool show_is_up() { return show_up; }

void free_show_records() {
    show_up = false;
    datafiles::free_memory_items();
    datafiles::free_memcue_items();
    playback::free_cue_records();
    datafiles::free_preset_tables();
    datafiles::free_threshold_tables();
    datafiles::free_default_values();
    datafiles::free_symbol_drawings();
    datafiles::free_fixture_type_defs();
    ui::free_panel_images();
    programmer::free_fixture_page_images();
    programmer::free_preview_images();
}

}  // namespace runtime
