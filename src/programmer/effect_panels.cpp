/*
 * Drives the two effect-parameter fader banks and their live previews. update_figure_state toggles
 * the faders between the channel bank and a parameter bank. That is the generator bank or the
 * figure bank, chosen from the selected channel's pan/tilt role. The show_*_fader_labels functions
 * then label the widgets and draw the preview box empty. Each pass, draw_generator_preview moves a
 * horizontal marker up and down while draw_figure_preview traces a dot along a two-axis figure,
 * both stepping a phase kept in runtime::preview_phases. The PreviewState of each preview ties the
 * passes together: drawing the box marks it fresh, which restarts the phase on the next pass, and
 * close_pass records what later passes compare against.
 */
#include "programmer/effect_panels.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "memcheck/memcheck.h"
#include "platform/colours.h"
#include "programmer/channel_generators.h"
#include "programmer/commands.h"
#include "programmer/fader_panel.h"
#include "programmer/fixture_functions.h"
#include "programmer/fixture_selection.h"
#include "programmer/pantilt_figures.h"
#include "runtime/config_records.h"
#include "runtime/console_flags.h"
#include "runtime/console_state.h"
#include "runtime/fixture_tables.h"
#include "runtime/key_codes.h"
#include "runtime/key_leds.h"
#include "runtime/show_tables.h"
#include "runtime/timers.h"
#include "setup/setup_data.h"
#include "ui/fader_widget.h"
#include "ui/helpers.h"
#include "ui/panel_modes.h"

namespace programmer {

// Indexed by kGeneratorPreview and kFigurePreview; each entry owns its saved box picture, which
// free_preview_images releases.
PreviewState preview_states[2];

namespace {

using runtime::WheelState;

// Widgets are numbered 1..16; erase_widgets_from clears everything past a bank's last label up to
// this one.
constexpr int kPanelWidgets = 16;
constexpr int kGeneratorWidgets = 7;
constexpr int kFigureWidgets = 10;
constexpr int kFadersPerPage = 16;
// Function records with pan/tilt role 1..4 open the figure bank; role 0 or any larger role opens
// the generator bank.
constexpr int kLastPanTiltRole = 4;
// Caps the figure direction class at 2: mode / 4 + 1 reaches 2 from mode 4 up, so modes 0..3 run
// forward and all higher modes run backward.
constexpr int kLastDirectionClass = 2;
// Strip colours: marked widgets hold the main parameters, or for generator widget 1 a channel with
// predefined entries.
constexpr int kStripMarked = 14;
constexpr int kStripPlain = 7;
using namespace platform::colours;
constexpr uint8_t kTablePanel = 3;  // the value table; 4 shows the output values
// The marker scale: twice the SWING limit, so that a full swing reaches the box's edge.
constexpr float kMarkerScale = 2.0f * static_cast<float>(generator_param_limits[kSwing]);

// Widget colours of a parameter bank: frame, label background, label,
// number, strip, bar background, bar.
struct WidgetColours {
    int16_t frame, label_background, label, number, strip, bar_background, bar;
};
// The two banks differ only in frame colour (10 against 7) and label colour (10 against 15).
constexpr WidgetColours kGeneratorWidgetColours{10, 8, 10, 10, 8, 0, 4};
constexpr WidgetColours kFigureWidgetColours{7, 8, 15, 10, 8, 0, 4};

// Indexed by widget number, so entry 0 is never shown; generator widget 1 shows the channel value
// and has an empty label.
constexpr const char* kGeneratorLabels[kGeneratorWidgets + 1] = {"", "", "SWING", "SPEED", "MODE", "DELAY", "SHIFT",
                                                                 "WAIT"};
constexpr const char* kFigureLabels[kFigureWidgets + 1] = {"",        "X-SWING", "Y-SWING", "SPEED",  "MODE", "FIGURE1",
                                                           "FIGURE2", "ROTATE",  "DELAY",   "SHIFT", "WAIT"};

bool flag(uint32_t word, uint32_t bits) { return (word & bits) != 0; }
// Returned as 0 or 1 so that it can be added to a panel number and compared with
// PreviewState::last_follow.
int16_t faders_follow_output() {
    return flag(runtime::option_flags, runtime::OPT_FADERS_FOLLOW_OUTPUT) ? int16_t{1} : int16_t{0};
}

// A parameter as the faders give it (`raw` of the bank's wheel), kept within
// its limit so that it can index the phase tables.
int generator_param(int k) {
    // Example: a raw value of -3 gives 0, and a raw value above the limit gives the limit.
    const int raw = runtime::wheel_states.generator_params[static_cast<size_t>(k)].raw;
    return std::clamp(raw, 0, int{generator_param_limits[static_cast<size_t>(k)]});
}
int figure_param(int k) {
    const int raw = runtime::wheel_states.figure_params[static_cast<size_t>(k)].raw;
    return std::clamp(raw, 0, int{figure_param_limits[static_cast<size_t>(k)]});
}

// The selected bank-0 function, page * 16 + fader - 16.
int selected_channel() {
    // Example: page 2, fader 5 gives 2 * 16 + 5 - 16 = 21; page 1, fader 1 gives channel 1.
    return runtime::function_page * kFadersPerPage + runtime::selected_fader_bank0 - kFadersPerPage;
}

// Whether the current type's library function on channel n has predefined
// entries (the setup's second per-type map).
bool channel_has_entries(int n) {
    const int type = runtime::current_fixture_type;
    const int f = channel_library_function(n);
    // No type (-1), or a function outside 1..kTypeChannels, has no entries; the field takes the
    // type counted from 1 and the function counted from 0.
    if (type < 0 || type >= runtime::kTypes || f < 1 || f > runtime::kTypeChannels) return false;
    return setup::setup_data.u8(setup::SetupData::type_function_flag_field(type + 1, f - 1)) != 0;
}

void label_widget(int n, const WidgetColours& c, int16_t strip, const char* text) {
    ui::FaderWidget& widget = ui::function_fader_widgets[static_cast<size_t>(n)];
    ui::set_fader_widget_number(widget, static_cast<int16_t>(n));
    ui::set_fader_widget_colours(widget, c.frame, c.label_background, c.label, c.number, c.strip, c.bar_background,
                                 c.bar);
    // Only an unshown widget is shown, so one already on screen is not drawn again; the label is
    // set after the colours it is drawn with.
    if (widget.shown == 0) ui::show_fader_widget(widget);
    set_fader_strip_colour(static_cast<int16_t>(n), strip);
    ui::set_fader_widget_label(widget, text);
}

void erase_widgets_from(int first) {
    // Inclusive of widget 16; a first widget above 16 erases nothing.
    for (int n = first; n <= kPanelWidgets; ++n) {
        ui::erase_fader_widget(ui::function_fader_widgets[static_cast<size_t>(n)], 1);
    }
}

// The empty box: filled, with its two dotted centre lines, saved the first
// time; afterwards the saved picture is put back. Without a block for the
// picture the box is drawn again each time.
void draw_preview_box(PreviewState& state, const platform::Rect& box, int fill, int centre_x) {
    // Needed in both branches: the restore copies exactly this many bytes of the saved picture.
    const auto size = platform::_imagesize(box.x1, box.y1, box.x2, box.y2);
    if (state.image == nullptr) {
        ui::fill_box(static_cast<int16_t>(box.x1), static_cast<int16_t>(box.y1), static_cast<int16_t>(box.x2),
                     static_cast<int16_t>(box.y2), static_cast<int16_t>(fill));
        platform::_setcolor(kWhite);
        platform::_setlinestyle(platform::kDottedLine, 0, platform::kNormalWidth);
        platform::_line(centre_x, box.y1, centre_x, box.y2);
        platform::_line(box.x1, kPreviewCentreY, box.x2, kPreviewCentreY);
        platform::_setlinestyle(platform::kSolidLine, 0, platform::kNormalWidth);
        // If allocation or _getimage fails, image stays null and the next call draws the box again
        // instead of restoring it.
        if (size != 0) {
            auto* image = static_cast<uint8_t*>(memcheck::mc_malloc_at(size, __FILE__, __LINE__));
            if (image != nullptr && !platform::_getimage(box.x1, box.y1, box.x2, box.y2, std::span<uint8_t>(image, size))) {
                memcheck::mc_free_at(image, __FILE__, __LINE__);
                image = nullptr;
            }
            state.image = image;
        }
    } else {
        platform::_putimage(box.x1, box.y1, std::span<const uint8_t>(state.image, size), platform::kCopyPut);
    }
    // The box now shows no point, so the next draw must not repaint an old position as trace;
    // fresh makes the next pass restart the phase.
    state.last_x = kPreviewNoneDrawn;
    state.last_y = kPreviewNoneDrawn;
    state.last_flag = 0;
    state.fresh = 1;
}

// The preview phase of a pass: a fresh box starts from the shared phase of
// its speed and direction; otherwise a running preview advances by the
// pass's time, backward for direction 1, and restarts at 0 beyond the limit.
// True when the preview runs on (SPEED not 0 and the box not fresh).
bool start_or_advance(PreviewState& state, long double& phase, int speed, int direction) {
    if (state.fresh != 0) {
        state.previous_speed = static_cast<int16_t>(speed);
        // A fresh box draws no point on this pass; only the phase and previous_speed are set up.
        phase = runtime::shared_phases[static_cast<size_t>(direction)][static_cast<size_t>(speed)];
        return false;
    }
    // SPEED 0 freezes the preview: no phase step and no point.
    if (speed == 0) return false;
    const auto delta = static_cast<long double>(runtime::clock_delta);
    // Example: phase 100, a clock step of 20 and direction 1 give 80.
    phase += direction == 0 ? delta : -delta;
    if (phase > kEffectPhaseLimit_ms || phase < -kEffectPhaseLimit_ms) phase = 0.0L;
    return true;
}

// True once per check interval, when the clock has moved on that far from
// the last check (either way, so a clock restart does not stop the checks).
bool check_due(PreviewState& state) {
    const int64_t since = static_cast<int64_t>(runtime::clock_ms) - static_cast<int64_t>(state.check_time);
    // Comparing the absolute difference makes a clock that went back count as elapsed too.
    if (std::llabs(since) <= static_cast<int64_t>(kPreviewCheckInterval_ms)) return false;
    state.check_time = runtime::clock_ms;
    return true;
}

void close_pass(PreviewState& state, int speed) {
    // previous_speed keeps the last non-zero SPEED, which the point calculations receive together
    // with the current one.
    if (speed != 0) state.previous_speed = static_cast<int16_t>(speed);
    state.last_fixture = runtime::current_fixture;
    state.fresh = 0;
    // Recording the option lets the next pass notice it being turned on and redraw the box.
    state.last_follow = faders_follow_output();
}

// trunc(v * 38), worked out exactly: a float product can round up to the
// next pixel (the float just below 3/38 gives 3, not 2).
int pixel_offset(float v) { return static_cast<int>(static_cast<double>(v) * kPreviewRadius); }

void draw_marker_rows(float v) {
    // Screen y grows downward, so the offset is negated; the marker is three rows thick, y - 1 to
    // y + 1.
    const int y = -pixel_offset(v) + kPreviewCentreY;
    for (int row = y - 1; row <= y + 1; ++row) platform::_line(kGeneratorMarkerLeft, row, kGeneratorMarkerRight, row);
}

void draw_dot(float x, float y, int colour) {
    platform::_setcolor(colour);
    platform::_setfillstyle(platform::kSolidFill, colour);
    // A full circle of radius 1 at the point's pixel position.
    platform::_pieslice(pixel_offset(x) + kFigurePreviewCentreX, -pixel_offset(y) + kPreviewCentreY, 0, 360, 1);
}

void release(uint8_t*& image) {
    if (image != nullptr) memcheck::mc_free_at(image, __FILE__, __LINE__);
    // Nulling the pointer makes the next box drawing draw and save the picture again.
    image = nullptr;
}

}  // namespace

void free_preview_images() {
    for (PreviewState& state : preview_states) release(state.image);
}

void reset_effect_panels_globals() {
    // Freed before the states are reset, since the reset drops the only pointers to the pictures.
    free_preview_images();
    for (PreviewState& state : preview_states) state = PreviewState{};
}

void update_figure_state() {
    using runtime::set_key_led;
    const bool pantilt_mode = flag(runtime::mode_flags, runtime::MODE_TRACKERBALL_PANTILT);
    const bool typed = runtime::current_fixture_type != -1;
    // From the channel bank the FIGURE key opens a parameter bank. In trackerball pan/tilt mode,
    // or with no fixture type, it is the figure bank. Otherwise it is the bank that matches the
    // selected channel's pan/tilt role.
    if (runtime::fader_bank == kChannelBank) {
        int16_t bank = kFigureBank;
        if (!pantilt_mode && typed) {
            runtime::selected_function_type = runtime::current_fixture_type;
            runtime::selected_function = static_cast<int16_t>(selected_channel());
            const int r = get_function_record_index(runtime::current_fixture, runtime::selected_function);
            int role = 0;
            // A record index outside 1..function_record_count, or a missing table, leaves role 0,
            // which gives the generator bank.
            if (r >= 1 && r <= runtime::function_record_count && runtime::function_record_table != nullptr) {
                role = runtime::function_record_table[r].pantilt_role;
            }
            bank = role == 0 || role > kLastPanTiltRole ? kGeneratorBank : kFigureBank;
        }
        runtime::fader_bank = bank;
        set_key_led(runtime::KEY_FIGURE, runtime::LED_ON);
        set_key_led(runtime::KEY_FUNCTION_PAGE_1, runtime::LED_OFF);
        set_key_led(runtime::KEY_FUNCTION_PAGE_2, runtime::LED_OFF);
        set_key_led(runtime::KEY_TRACKERBALL_PANTILT, runtime::LED_OFF);
    } else if (runtime::fader_bank == kGeneratorBank || runtime::fader_bank == kFigureBank) {
        runtime::fader_bank = kChannelBank;
        set_key_led(runtime::KEY_FIGURE, runtime::LED_OFF);
        if (runtime::display_mode == 2 && typed && pantilt_mode) {
            set_key_led(runtime::KEY_TRACKERBALL_PANTILT, runtime::LED_ON);
        }
    } else {
        return;  // the timing bank keeps the key
    }
    // Both directions reload the current fixture type for editing; in table view they also
    // reselect the value panel (3) or output panel (4).
    if (typed) set_edit_fixture_type(runtime::current_fixture_type, 1);
    if (flag(runtime::option_flags, runtime::OPT_TABLE_VIEW)) {
        ui::set_panel_mode(static_cast<uint8_t>(kTablePanel + faders_follow_output()));
    }
}

void show_figure_fader_labels() {
    for (int n = 1; n <= kFigureWidgets; ++n) {
        // X-SWING, Y-SWING, SPEED and DELAY get the marked strip; widgets 11..16 are then erased
        // and the box drawn empty, which marks the preview fresh.
        const bool marked = n == kXSwing || n == kYSwing || n == kFigureSpeed || n == kFigureDelay;
        label_widget(n, kFigureWidgetColours, marked ? kStripMarked : kStripPlain, kFigureLabels[n]);
    }
    erase_widgets_from(kFigureWidgets + 1);
    draw_figure_preview_box();
}

void show_generator_fader_labels() {
    for (int n = 1; n <= kGeneratorWidgets; ++n) {
        // Widget 1 is the selected channel's value; widgets 2..7 its parameters 1..6.
        const int k = n - 1;
        // SWING, SPEED and DELAY are marked; widget 1 is marked instead when the selected channel
        // has predefined entries.
        bool marked = k == kSwing || k == kSpeed || k == kDelay;
        if (n == 1) marked = channel_has_entries(selected_channel());
        label_widget(n, kGeneratorWidgetColours, marked ? kStripMarked : kStripPlain, kGeneratorLabels[n]);
    }
    erase_widgets_from(kGeneratorWidgets + 1);
    draw_generator_preview_box();
}

void draw_generator_preview_box() {
    draw_preview_box(preview_states[kGeneratorPreview], kGeneratorPreviewBox, kGeneratorPreviewFill,
                     kGeneratorPreviewCentreX);
}

void draw_figure_preview_box() {
    draw_preview_box(preview_states[kFigurePreview], kFigurePreviewBox, kFigurePreviewFill, kFigurePreviewCentreX);
}

void draw_figure_preview() {
    PreviewState& state = preview_states[kFigurePreview];
    long double& phase = runtime::preview_phases[kFigurePreview];
    const int speed = figure_param(kFigureSpeed);
    const int mode = figure_param(kFigureMode);
    const int figure1 = figure_param(kFigure1);
    const int figure2 = figure_param(kFigure2);
    // Example: modes 0..3 give class 1 and run forward; mode 4 or more gives class 2 and runs
    // backward.
    const int direction = std::min(mode / 4 + 1, kLastDirectionClass) == 2 ? 1 : 0;

    // Turning faders-follow-output on since the last pass wipes the trace and restarts the phase
    // on this pass.
    if (state.last_follow == 0 && faders_follow_output() != 0) draw_figure_preview_box();
    // A fresh box takes the current figures as the baseline for the change check below.
    if (state.fresh != 0) {
        state.watched[0] = static_cast<int16_t>(figure1);
        state.watched[1] = static_cast<int16_t>(figure2);
    }
    if (start_or_advance(state, phase, speed, direction)) {
        // A figure change is looked at once per check interval. The box is wiped only while the
        // same fixture stays selected, but the baseline moves on in either case. This wipe comes
        // after start_or_advance, and close_pass clears fresh again, so the phase keeps running.
        if (check_due(state) && (figure1 != state.watched[0] || figure2 != state.watched[1])) {
            state.watched[0] = static_cast<int16_t>(figure1);
            state.watched[1] = static_cast<int16_t>(figure2);
            if (runtime::current_fixture == state.last_fixture) draw_figure_preview_box();
        }
        const auto i16 = [](int v) { return static_cast<int16_t>(v); };
        float x = 0;
        float y = 0;
        // Figures up to kLastLissajousFigure are drawn from both FIGURE1 and FIGURE2; a higher
        // FIGURE2 gives a polygon, which does not use FIGURE1.
        if (figure2 <= kLastLissajousFigure) {
            compute_lissajous_point(state.previous_speed, i16(speed), i16(mode), i16(figure1), i16(figure2),
                                    i16(figure_param(kFigureDelay)), i16(figure_param(kFigureShift)),
                                    i16(figure_param(kFigureWait)), &phase, &x, &y);
        } else {
            compute_polygon_point(state.previous_speed, i16(speed), i16(mode), i16(figure2),
                                  i16(figure_param(kFigureDelay)), i16(figure_param(kFigureShift)),
                                  i16(figure_param(kFigureWait)), &phase, &x, &y);
        }
        draw_figure_preview_point(x, y);
    }
    close_pass(state, speed);
}

void draw_figure_preview_point(float x, float y) {
    PreviewState& state = preview_states[kFigurePreview];
    // A point on the same pixel as the last one is skipped, so the live dot is not repainted as
    // trace.
    if (pixel_offset(x) == pixel_offset(state.last_x) && pixel_offset(y) == pixel_offset(state.last_y)) return;
    // The old dot is repainted in the trace colour, leaving the path visible, and then the new one
    // is drawn in the live colour.
    if (state.last_x != kPreviewNoneDrawn && state.last_y != kPreviewNoneDrawn) {
        draw_dot(state.last_x, state.last_y, kPreviewTraceColour);
    }
    state.last_x = x;
    state.last_y = y;
    draw_dot(x, y, kPreviewLiveColour);
}

void draw_generator_preview() {
    PreviewState& state = preview_states[kGeneratorPreview];
    long double& phase = runtime::preview_phases[kGeneratorPreview];
    const int swing = generator_param(kSwing);
    const int speed = generator_param(kSpeed);
    const int mode = generator_param(kMode);
    // Odd classes run forward and even ones backward: modes 0..3 give class 1, 4..7 class 2, 8..11
    // class 3; from mode 44 the class stays at 12, backward.
    const int direction = (std::min(mode / 4 + 1, 12) % 2 == 0) ? 1 : 0;

    if (state.last_follow == 0 && faders_follow_output() != 0) draw_generator_preview_box();
    // A fresh box takes the current SWING as the baseline for the check below.
    if (state.fresh != 0) state.watched[0] = static_cast<int16_t>(swing);
    if (start_or_advance(state, phase, speed, direction)) {
        if (check_due(state) && swing != state.watched[0]) {
            // Only a smaller swing wipes the trace: a larger one draws over it.
            if (runtime::current_fixture == state.last_fixture && swing < state.watched[0]) {
                draw_generator_preview_box();
            }
            state.watched[0] = static_cast<int16_t>(swing);
        }
        const float w = compute_generator_value(
            state.previous_speed, static_cast<int16_t>(speed), static_cast<int16_t>(mode),
            static_cast<int16_t>(generator_param(kDelay)), static_cast<int16_t>(generator_param(kShift)),
            static_cast<int16_t>(generator_param(kWait)), &phase);
        // The marker shows the offset d from the channel's own value; base + d is then checked
        // against the 0..255 range.
        const int d = swing_offset(swing, w);
        const int n = selected_channel();
        // Channels outside 1..kFunctionWheels count from a base of 0.
        const int base = n >= 1 && n <= runtime::kFunctionWheels
                             ? runtime::wheel_states.functions[static_cast<size_t>(n)].value
                             : 0;
        const int s = base + d;
        // Example: base 200 and d = 80 give 280, flag 1; base 10 and d = -30 give -20, flag -1.
        const int16_t range_flag = s > 255 ? int16_t{1} : s < 0 ? int16_t{-1} : int16_t{0};
        draw_generator_preview_marker(static_cast<float>(d) / kMarkerScale, range_flag);
    }
    close_pass(state, speed);
}

void draw_generator_preview_marker(float v, int16_t range_flag) {
    PreviewState& state = preview_states[kGeneratorPreview];
    // Skipped when neither the pixel row nor the range flag changed.
    if (pixel_offset(v) == pixel_offset(state.last_x) && range_flag == state.last_flag) return;
    // The old marker is repainted in the out-of-range colour if its base + d left 0..255,
    // otherwise in the trace colour, so the trail shows where the range was left.
    platform::_setcolor(state.last_flag != 0 ? kPreviewOutOfRangeColour : kPreviewTraceColour);
    if (state.last_x != kPreviewNoneDrawn) draw_marker_rows(state.last_x);
    state.last_flag = range_flag;
    state.last_x = v;
    platform::_setcolor(kPreviewLiveColour);
    draw_marker_rows(v);
}

}  // namespace programmer
