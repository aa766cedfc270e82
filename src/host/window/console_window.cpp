#include "host/window/console_window.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>

#include "host/belt_keys.h"
#include "host/fader_keys.h"
#include "host/window/canvas.h"
#include "host/window/frame.h"
#include "host/window/pointer_follow.h"
#include "host/window/screen_present.h"
#include "host/window/sdl_window.h"
#include "host/window/typed_text.h"
#include "host/window/window_fit.h"
#include "platform/mouse.h"
#include "platform/text_screen.h"

#if BRAVINOX_HAVE_SDL
#include <SDL.h>
#endif

namespace host {

#if BRAVINOX_HAVE_SDL

namespace {

ConsoleWindowLinks links;

struct WindowSide {
    std::chrono::milliseconds frame_interval{16};  // the display's refresh period
    MonotonicClock::time_point last_look{};
    // The first picture is composed whole; after that only what changed
    // (the window thread shows its copy whole when the window is exposed).
    bool exposed = true;
    ShownScreen shown;
    // The host pointer over the screen, which the trackerball follows.
    PointerFollow pointer;
    uint16_t trackerball_buttons = 0;  // buttons pressed over the screen
    // A click whose press and release come in one pass of the events is let
    // go only at the next pass, so the program sees the button down.
    uint16_t pressed_this_pass = 0;
    uint16_t release_next_pass = 0;
    TypedText typed_text;  // whether the text after the last key-down is typed
};

WindowSide window_side;  // the console's side of the window
std::unique_ptr<WindowThread> window_thread;
FrameRgb frame{};

// BIOS scan codes of the keys that reach the program as 0 then a code.
int extended_code(SDL_Keycode key) {
    switch (key) {
        case SDLK_F1: return 59;
        case SDLK_F2: return 60;
        case SDLK_F3: return 61;
        case SDLK_F4: return 62;
        case SDLK_F5: return 63;
        case SDLK_F6: return 64;
        case SDLK_F7: return 65;
        case SDLK_F8: return 66;
        case SDLK_F9: return 67;
        case SDLK_F10: return 68;
        case SDLK_F11: return 133;
        case SDLK_F12: return 134;
        case SDLK_HOME: return 71;
        case SDLK_UP: return 72;
        case SDLK_PAGEUP: return 73;
        case SDLK_LEFT: return 75;
        case SDLK_RIGHT: return 77;
        case SDLK_END: return 79;
        case SDLK_DOWN: return 80;
        case SDLK_PAGEDOWN: return 81;
        case SDLK_INSERT: return 82;
        case SDLK_DELETE: return 83;
        default: return 0;
    }
}

int control_character(SDL_Keycode key) {
    switch (key) {
        case SDLK_ESCAPE: return 27;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return 13;
        case SDLK_BACKSPACE: return 8;
        case SDLK_TAB: return 9;
        default: return 0;
    }
}

void on_key_down(const WindowEvent& key) {
    platform::TextScreen& text = links.machine->text;
    const SDL_Keycode sym = key.key;
    window_side.typed_text.key_down((key.modifiers & (KMOD_CTRL | KMOD_ALT)) != 0);
    if (sym == SDLK_c && (key.modifiers & KMOD_CTRL) != 0) {
        links.request_quit();
    } else if ((key.modifiers & KMOD_CTRL) != 0) {
        // Ctrl with a letter or a function key presses or lets go a held
        // console key; with a digit it moves a playback fader.
        if (sym >= SDLK_a && sym <= SDLK_z && !key.repeat) {
            links.surface_keys->toggle(links.machine->cards, static_cast<char>(sym));
        } else if (sym >= SDLK_F1 && sym <= SDLK_F12 && !key.repeat) {
            links.surface_keys->toggle_function_key(links.machine->cards, static_cast<int>(sym - SDLK_F1) + 1);
        } else if (sym >= SDLK_0 && sym <= SDLK_9) {
            const FaderMove move = fader_move_of(static_cast<char>(sym), (key.modifiers & KMOD_SHIFT) != 0);
            move_console_playback_fader(links.machine->cards, move);
        }
    } else if ((key.modifiers & KMOD_ALT) != 0) {
        // Alt with a belt key turns a function belt; the key types nothing.
        if (sym > 0 && sym < 128) {
            const BeltTurn turn = belt_turn_of(static_cast<char>(sym), (key.modifiers & KMOD_SHIFT) != 0);
            turn_console_belt(links.machine->cards, turn);
        }
    } else if (const int c = control_character(sym); c != 0) {
        text.push_key(static_cast<uint8_t>(c));
    } else if (const int code = extended_code(sym); code != 0) {
        text.push_extended_key(static_cast<uint8_t>(code));
    }
}

void on_text_input(const WindowEvent& input) {
    if (!window_side.typed_text.typed()) return;  // a surface key, a fader or a belt
    for (const char* p = input.text.data(); *p != '\0'; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c >= 32 && c < 127) links.machine->text.push_key(c);
    }
}

// The driver's button bit of an SDL button; 0 for the others.
uint16_t mouse_button_bit(uint8_t sdl_button) {
    switch (sdl_button) {
        case SDL_BUTTON_LEFT: return platform::kMouseLeft;
        case SDL_BUTTON_RIGHT: return platform::kMouseRight;
        case SDL_BUTTON_MIDDLE: return platform::kMouseMiddle;
        default: return 0;
    }
}

// The layout pixel under the pointer; nothing in the black bands.
std::optional<Point> layout_point(const WindowEvent& event) {
    if (!event.in_picture) return std::nullopt;
    return event.at;
}

void follow_host_pointer(Point p) { follow_pointer(links.machine->mouse, window_side.pointer, p); }

void on_mouse_motion(const WindowEvent& motion) {
    const std::optional<Point> p = layout_point(motion);
    platform::CardBus& cards = links.machine->cards;
    if (links.surface->captured()) {
        if (p) links.surface->pointer_move(cards, *p);
        return;
    }
    const bool over_screen = p && kScreenRect.contains(*p);
    if (over_screen) {
        follow_host_pointer(*p);
    } else {
        window_side.pointer.last.reset();
    }
    if (p) links.surface->hover(*p);
    // The driver's pointer is drawn; the host's stays out of its way.
    window_thread->hide_host_pointer(over_screen && links.machine->mouse.cursor_shown());
}

void on_mouse_button(const WindowEvent& button) {
    const uint16_t bit = mouse_button_bit(button.button);
    platform::CardBus& cards = links.machine->cards;
    if (button.kind == WindowEvent::Kind::button_down) {
        const std::optional<Point> p = layout_point(button);
        if (!p) return;
        if (kScreenRect.contains(*p)) {
            follow_host_pointer(*p);
            window_side.trackerball_buttons |= bit;
            window_side.pressed_this_pass |= bit;
        } else if (button.button == SDL_BUTTON_LEFT) {
            links.surface->pointer_down(cards, *p);
        }
    } else {
        if (button.button == SDL_BUTTON_LEFT) links.surface->pointer_up(cards);
        if ((window_side.pressed_this_pass & bit) != 0) {
            window_side.release_next_pass |= bit;
        } else {
            window_side.trackerball_buttons &= static_cast<uint16_t>(~bit);
        }
    }
    platform::mouse_set_buttons(window_side.trackerball_buttons);
}

void on_mouse_wheel(const WindowEvent& wheel) {
    if (const std::optional<Point> p = layout_point(wheel)) links.surface->wheel(links.machine->cards, *p, wheel.wheel);
}

void on_window_event(const WindowEvent& event) {
    switch (event.kind) {
        case WindowEvent::Kind::quit: links.request_quit(); break;
        case WindowEvent::Kind::key_down: on_key_down(event); break;
        case WindowEvent::Kind::text: on_text_input(event); break;
        case WindowEvent::Kind::pointer_motion: on_mouse_motion(event); break;
        case WindowEvent::Kind::button_down:
        case WindowEvent::Kind::button_up: on_mouse_button(event); break;
        case WindowEvent::Kind::wheel: on_mouse_wheel(event); break;
    }
}

bool pump_events() {
    if (window_side.release_next_pass != 0) {
        window_side.trackerball_buttons &= static_cast<uint16_t>(~window_side.release_next_pass);
        platform::mouse_set_buttons(window_side.trackerball_buttons);
    }
    window_side.pressed_this_pass = 0;
    window_side.release_next_pass = 0;
    return window_thread->take_events(on_window_event) > 0;
}

// The screen's changed part drawn again into the canvas.
void compose_screen(Canvas& canvas, const Rect& damage) {
    const platform::Machine& m = *links.machine;
    remember_screen(m, window_side.shown, damage);
    if (m.graphics.open) {
        render_frame(m, frame, damage);
    } else {
        render_text_screen(m.text, frame);
    }
    canvas.put_screen(kScreenRect.x, kScreenRect.y, frame, damage);
    if (window_side.shown.pointer.x >= 0) draw_mouse_pointer(canvas, window_side.shown.pointer.x, window_side.shown.pointer.y);
}

// What changed composed on the console's canvas and handed to the window
// thread (which presents it when the display lets it).
void present_if_changed() {
    const platform::Machine& m = *links.machine;
    const bool exposed = window_side.exposed;
    const Rect screen = screen_damage(m, window_side.shown, exposed);
    const bool panel = links.surface->look_changed(m) || exposed;
    if (screen.empty() && !panel) return;
    window_side.exposed = false;
    Canvas& canvas = window_thread->canvas();
    if (!screen.empty()) compose_screen(canvas, screen);
    const Size layout = canvas.size();
    // The surface: at first, everything; else what changed (often a blinking key or two).
    DrawnParts drawn;
    if (exposed) {
        links.surface->draw(m, canvas);
        drawn.add({0, 0, layout.width, layout.height});
    } else if (panel) {
        links.surface->draw_changes(m, canvas, drawn);
    }
    window_thread->hand_over(presented_parts(screen, drawn, layout).parts());
}

// A window thread that did not end when asked (its display held, or lost
// for good): left to the process's end, its objects kept.
WindowThread* window_thread_left = nullptr;

}  // namespace

// The picture and the events, at most once a display frame.
bool pump_window() {
    window_thread->hand_over_waiting();  // what the window thread's copy held up
    const auto now = MonotonicClock::now();
    if (now - window_side.last_look < window_side.frame_interval) return false;
    window_side.last_look = now;
    const bool events = pump_events();
    present_if_changed();
    return events;
}

bool window_display_lost() { return window_thread && window_thread->display_lost(); }

void end_window_thread(std::chrono::milliseconds limit) {
    if (window_thread && !window_thread->stop(limit)) window_thread_left = window_thread.release();
    window_thread.reset();
    window_side = WindowSide{};
}

bool window_thread_was_left() { return window_thread_left != nullptr; }

WindowOpen start_window_thread(const ConsoleWindowLinks& console) {
    if (!sdl_window_wanted()) return WindowOpen::none;
    links = console;
    window_thread = std::make_unique<WindowThread>(links.surface->layout_size(), sdl_window_display());
    const WindowOpen answer = window_thread->start(kWindowOpenWait);
    // Ended, unless the display was lost during the open: then it is left.
    if (answer == WindowOpen::none) end_window_thread(std::chrono::milliseconds(0));
    return answer;
}

bool has_window_thread() { return window_thread != nullptr; }

WindowOpen window_thread_opened() { return window_thread->opened(); }

void take_window_over() { window_side.frame_interval = window_thread->frame_period(); }

int window_events_fd(MonotonicClock::time_point& until) {
    const auto next_look = window_side.last_look + window_side.frame_interval;
    if (MonotonicClock::now() >= next_look) return window_thread->events_fd();
    if (window_thread->events_waiting()) {
        until = std::min(until, next_look);
        return -1;
    }
    return window_thread->events_fd();
}

#else

WindowOpen start_window_thread(const ConsoleWindowLinks&) { return WindowOpen::none; }
bool has_window_thread() { return false; }
WindowOpen window_thread_opened() { return WindowOpen::none; }
void take_window_over() {}
bool window_display_lost() { return false; }
bool pump_window() { return false; }
int window_events_fd(MonotonicClock::time_point&) { return -1; }
void end_window_thread(std::chrono::milliseconds) {}
bool window_thread_was_left() { return false; }

#endif

}  // namespace host
