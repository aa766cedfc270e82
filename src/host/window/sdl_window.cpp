#include "host/window/sdl_window.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "host/window/display_connection.h"
#include "host/window/x11_picture.h"

#if BRAVINOX_HAVE_SDL
#include <SDL.h>
#endif

namespace host {

NamedDisplay named_display() {
    for (const char* setting : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* name = std::getenv(setting);
        if (name != nullptr && name[0] != '\0') return NamedDisplay{setting, name};
    }
    return NamedDisplay{};
}

bool window_asked() {
    const char* headless = std::getenv("BRAVINOX_HEADLESS");
    return named_display().setting != nullptr && (headless == nullptr || headless[0] != '1');
}

bool sdl_window_wanted() {
#if BRAVINOX_HAVE_SDL
    // Without a display server there is no window, whatever SDL could fall back on.
    return window_asked();
#else
    return false;
#endif
}

#if BRAVINOX_HAVE_SDL

namespace {

struct SdlWindow {
    SDL_Window* window = nullptr;
    // With a GPU: a texture of the picture, updated where it changed, drawn
    // scaled by the renderer.
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    // Without one: the picture as a surface, blitted where it changed into
    // the window's picture, and only those parts sent to the display. On X
    // the window's picture is sent as image requests (x11_picture.h), else
    // it is the window's own surface.
    SDL_Surface* picture_surface = nullptr;
    // Freed only by close_sdl_window: a display lost for good is not touched
    // again, not even at the process's end.
    X11Picture* x11_picture = nullptr;
    Size surface_size{};  // of the window's surface when last drawn whole
    Size layout{};
    int connection = -1;  // the X server connection's descriptor
    SDL_AudioDeviceID audio = 0;
    bool audio_paused = true;  // the console's thread's, once the window is open
};

SdlWindow sdl;  // the window thread's, but for the audio's fields
std::atomic<int32_t> tone_freq_hz{0};  // read by the audio thread

// A square wave at the speaker's frequency; the device rests while silent.
void audio_callback(void*, Uint8* stream, int length) {
    static double phase = 0.0;
    constexpr double kRate = 44100.0;
    const int32_t freq_hz = tone_freq_hz.load(std::memory_order_relaxed);
    auto* samples = reinterpret_cast<int16_t*>(stream);
    const int count = length / 2;
    for (int i = 0; i < count; ++i) {
        if (freq_hz <= 0) {
            samples[i] = 0;
            continue;
        }
        phase += freq_hz / kRate;
        if (phase >= 1.0) phase -= 1.0;
        samples[i] = phase < 0.5 ? 3000 : -3000;
    }
}

void open_audio() {
    // Sound only where the machine has a sound card.
    if (!std::filesystem::exists("/dev/snd") || SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
    SDL_AudioSpec want{};
    want.freq = 44100;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 512;
    want.callback = audio_callback;
    sdl.audio = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
}

// A display without a GPU to draw with: an X server on another machine, or a
// machine with no render node. Its picture is drawn by the processor either
// way, and the window's own surface does that cheaper than an OpenGL
// rasteriser in software (and without its threads and memory).
bool display_without_gpu() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver != nullptr && std::string_view(driver) == "x11") {
        const std::string_view name = named_display().name;
        const bool local = name.starts_with(":") || name.starts_with("unix:") || name.starts_with("/");
        if (!local) return true;
    }
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
        if (entry.path().filename().string().starts_with("renderD")) return false;
    }
    return true;
}

// True when the renderer's OpenGL driver rasterises on the processor (an X
// server without direct rendering, as a virtual frame buffer is).
bool renderer_rasterises_in_software() {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(sdl.renderer, &info) != 0 || info.name == nullptr) return false;
    const std::string_view name = info.name;
    if (name == "software") return true;
    if (!name.starts_with("opengl")) return false;
    using GetString = const unsigned char* (*)(unsigned);
    constexpr unsigned kGlRenderer = 0x1F01;
    const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* text = get_string != nullptr ? get_string(kGlRenderer) : nullptr;
    if (text == nullptr) return false;
    const std::string_view renderer = reinterpret_cast<const char*>(text);
    for (const std::string_view soft : {"llvmpipe", "softpipe", "Software Rasterizer", "SWR"}) {
        if (renderer.find(soft) != std::string_view::npos) return true;
    }
    return false;
}

std::optional<std::chrono::milliseconds> open_sdl_window(Size layout) {
    sdl.layout = layout;
    // Ctrl-C and SIGTERM go to the host's own handlers, not into the event queue.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // A display server that goes away ends the window, not the program.
    guard_display_connections();
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return std::nullopt;
    // A display that cannot be reached leaves SDL on a driver without a
    // window: no window then, the program runs headless.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || (std::string_view(driver) != "x11" && std::string_view(driver) != "wayland")) {
        return std::nullopt;
    }
    SDL_Rect usable{0, 0, layout.width, layout.height};
    SDL_GetDisplayUsableBounds(0, &usable);
    const Size start = start_window_size(layout, {usable.w, usable.h});
    const auto create_window = [&] {
        sdl.window = SDL_CreateWindow(program_invocation_short_name, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                         start.width, start.height, SDL_WINDOW_RESIZABLE);
        if (sdl.window != nullptr) SDL_SetWindowMinimumSize(sdl.window, layout.width / 4, layout.height / 4);
        return sdl.window != nullptr;
    };
    if (!create_window()) return std::nullopt;
    if (!display_without_gpu()) {
        sdl.renderer = SDL_CreateRenderer(sdl.window, -1, SDL_RENDERER_ACCELERATED);
        if (sdl.renderer != nullptr && renderer_rasterises_in_software()) {
            // Its rasteriser would cost more than the window's own surface:
            // a fresh window without the renderer's context.
            SDL_DestroyRenderer(sdl.renderer);
            sdl.renderer = nullptr;
            SDL_DestroyWindow(sdl.window);
            sdl.window = nullptr;
            if (!create_window()) return std::nullopt;
        }
    }
    if (sdl.renderer != nullptr) {
        sdl.texture = SDL_CreateTexture(sdl.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                           layout.width, layout.height);
        if (sdl.texture == nullptr) return std::nullopt;
    } else {
        sdl.x11_picture = X11Picture::open(sdl.window).release();
        // SDL would back the window's surface with a renderer of its own.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        if (sdl.x11_picture == nullptr && SDL_GetWindowSurface(sdl.window) == nullptr) return std::nullopt;
    }
    std::chrono::milliseconds frame_period{16};
    SDL_DisplayMode mode{};
    if (SDL_GetCurrentDisplayMode(0, &mode) == 0 && mode.refresh_rate > 0) {
        frame_period = std::chrono::milliseconds(1000 / mode.refresh_rate);
    }
    sdl.connection = display_connection_fd(sdl.window);
    keep_guarding_display_connections();
    SDL_StartTextInput();
    open_audio();
    return frame_period;
}

void close_sdl_window() {
    if (sdl.audio != 0) SDL_CloseAudioDevice(sdl.audio);
    if (sdl.picture_surface != nullptr) SDL_FreeSurface(sdl.picture_surface);
    delete sdl.x11_picture;
    if (sdl.texture != nullptr) SDL_DestroyTexture(sdl.texture);
    if (sdl.renderer != nullptr) SDL_DestroyRenderer(sdl.renderer);
    if (sdl.window != nullptr) SDL_DestroyWindow(sdl.window);
    SDL_Quit();
    sdl = SdlWindow{};
}

// Whole multiples stay sharp; other sizes are smoothed.
bool whole_multiple(const Viewport& view, Size layout) {
    return view.width % layout.width == 0 && view.height % layout.height == 0;
}

// With a GPU: the changed parts into the texture, the picture drawn whole.
void present_with_renderer(const Canvas& picture, std::span<const Rect> parts) {
    const Size layout = picture.size();
    for (const Rect& part : parts) {
        if (part.empty()) continue;
        const SDL_Rect area{part.x, part.y, part.width, part.height};
        const uint32_t* first = picture.data() + static_cast<size_t>(part.y) * static_cast<size_t>(layout.width) +
                                static_cast<size_t>(part.x);
        SDL_UpdateTexture(sdl.texture, &area, first, layout.width * 4);
    }
    Size output;
    SDL_GetRendererOutputSize(sdl.renderer, &output.width, &output.height);
    const Viewport view = letterbox(layout, output);
    SDL_SetTextureScaleMode(sdl.texture, whole_multiple(view, layout) ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
    const SDL_Rect target{view.x, view.y, view.width, view.height};
    SDL_SetRenderDrawColor(sdl.renderer, 0, 0, 0, 255);
    SDL_RenderClear(sdl.renderer);
    SDL_RenderCopy(sdl.renderer, sdl.texture, nullptr, &target);
    SDL_RenderPresent(sdl.renderer);
}

// The picture as a surface of the window surface's format where that is
// 32-bit RGB (the blit is then a copy), else as it is.
bool open_picture_surface(const Canvas& picture, const SDL_Surface* target) {
    if (sdl.picture_surface != nullptr) return true;
    const Size layout = picture.size();
    const uint32_t format = target->format->format == SDL_PIXELFORMAT_RGB888 ? SDL_PIXELFORMAT_RGB888 : SDL_PIXELFORMAT_ARGB8888;
    sdl.picture_surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(picture.data()), layout.width,
                                                                layout.height, 32, layout.width * 4, format);
    if (sdl.picture_surface == nullptr) return false;
    SDL_SetSurfaceBlendMode(sdl.picture_surface, SDL_BLENDMODE_NONE);
    return true;
}

// The surface that stands for the window's picture.
SDL_Surface* window_picture() {
    if (sdl.x11_picture == nullptr) return SDL_GetWindowSurface(sdl.window);
    Size size;
    SDL_GetWindowSize(sdl.window, &size.width, &size.height);
    return sdl.x11_picture->surface(size);
}

// Those areas of the window's picture sent to the display.
void send_window_picture(std::span<const SDL_Rect> areas) {
    if (sdl.x11_picture != nullptr) {
        sdl.x11_picture->send(areas);
    } else {
        SDL_UpdateWindowSurfaceRects(sdl.window, areas.data(), static_cast<int>(areas.size()));
    }
}

// Without a GPU: the changed parts blitted into the window's picture and
// only they sent to the display; the whole picture after an expose, a new
// size, or at a size that is no whole multiple (smoothed then).
void present_on_surface(const Canvas& picture, std::span<const Rect> parts) {
    SDL_Surface* target = window_picture();
    if (target == nullptr || !open_picture_surface(picture, target)) return;
    const Size layout = picture.size();
    const Size output{target->w, target->h};
    const Viewport view = letterbox(layout, output);
    const bool whole = whole_multiple(view, layout);
    SDL_Rect view_rect{view.x, view.y, view.width, view.height};
    if (sdl.surface_size.width != output.width || sdl.surface_size.height != output.height || !whole) {
        sdl.surface_size = output;
        SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
        if (whole || SDL_SoftStretchLinear(sdl.picture_surface, nullptr, target, &view_rect) != 0) {
            SDL_BlitScaled(sdl.picture_surface, nullptr, target, &view_rect);
        }
        const SDL_Rect all{0, 0, output.width, output.height};
        send_window_picture({&all, 1});
        return;
    }
    std::array<SDL_Rect, kDrawnPartsMax> shown{};
    int count = 0;
    for (const Rect& part : parts) {
        if (part.empty() || count == static_cast<int>(shown.size())) continue;
        SDL_Rect from{part.x, part.y, part.width, part.height};
        const Rect to = layout_to_window(layout, view, part);
        SDL_Rect into{to.x, to.y, to.width, to.height};
        SDL_BlitScaled(sdl.picture_surface, &from, target, &into);
        shown[static_cast<size_t>(count++)] = into;
    }
    if (count > 0) send_window_picture({shown.data(), static_cast<size_t>(count)});
}

void present(const Canvas& picture, std::span<const Rect> parts, bool whole) {
    if (whole) sdl.surface_size = {};
    if (sdl.renderer != nullptr) {
        present_with_renderer(picture, parts);
    } else {
        present_on_surface(picture, parts);
    }
}

// The layout pixel under a window position; nothing in the black bands.
void place(WindowEvent& event, int window_x, int window_y) {
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(sdl.window, &width, &height);
    const std::optional<Point> p =
        window_to_layout(sdl.layout, letterbox(sdl.layout, {width, height}), {window_x, window_y});
    event.in_picture = p.has_value();
    if (p) event.at = *p;
}

// The window's events into the queue while it has room; true when the
// picture is to be presented whole.
bool take_events(WindowEventQueue& events) {
    bool whole = false;
    SDL_Event event;
    while (!events.full() && SDL_PollEvent(&event)) {
        WindowEvent taken;
        switch (event.type) {
            case SDL_QUIT: taken.kind = WindowEvent::Kind::quit; break;
            case SDL_KEYDOWN:
                taken.kind = WindowEvent::Kind::key_down;
                taken.key = event.key.keysym.sym;
                taken.modifiers = event.key.keysym.mod;
                taken.repeat = event.key.repeat != 0;
                break;
            case SDL_TEXTINPUT:
                taken.kind = WindowEvent::Kind::text;
                std::memcpy(taken.text.data(), event.text.text,
                            std::min(taken.text.size() - 1, std::strlen(event.text.text)));
                break;
            case SDL_MOUSEMOTION:
                taken.kind = WindowEvent::Kind::pointer_motion;
                place(taken, event.motion.x, event.motion.y);
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                taken.kind = event.type == SDL_MOUSEBUTTONDOWN ? WindowEvent::Kind::button_down
                                                               : WindowEvent::Kind::button_up;
                taken.button = event.button.button;
                place(taken, event.button.x, event.button.y);
                break;
            case SDL_MOUSEWHEEL: {
                taken.kind = WindowEvent::Kind::wheel;
                taken.wheel = event.wheel.y;
                int x = 0;
                int y = 0;
                SDL_GetMouseState(&x, &y);
                place(taken, x, y);
                break;
            }
            case SDL_WINDOWEVENT:
                if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                    event.window.event == SDL_WINDOWEVENT_RESTORED || event.window.event == SDL_WINDOWEVENT_SHOWN) {
                    whole = true;
                }
                continue;
            default: continue;
        }
        events.push(taken);
    }
    return whole;
}

}  // namespace

WindowDisplay sdl_window_display() {
    return WindowDisplay{
        .open = &open_sdl_window,
        .present = &present,
        .take_events = &take_events,
        .hide_host_pointer = [](bool hidden) { SDL_ShowCursor(hidden ? SDL_DISABLE : SDL_ENABLE); },
        .connection_fd = [] { return sdl.connection; },
        .close = &close_sdl_window,
        .lost = &display_connection_lost,
    };
}

void sdl_window_tone(int32_t freq_hz) {
    tone_freq_hz.store(freq_hz, std::memory_order_relaxed);
    if (sdl.audio == 0 || sdl.audio_paused == (freq_hz <= 0)) return;
    sdl.audio_paused = freq_hz <= 0;
    SDL_PauseAudioDevice(sdl.audio, sdl.audio_paused ? 1 : 0);
}

#else

WindowDisplay sdl_window_display() { return {}; }
void sdl_window_tone(int32_t) {}

#endif

}  // namespace host
