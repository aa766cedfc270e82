// The window's picture sent to an X server as plain image requests, for a
// window drawn by the processor (no GPU). The window surface of the window
// library sends its picture through shared memory and then waits for the
// server's answer, a second wake-up of the window thread at every picture;
// an image request carries the pixels in the request itself and is answered
// by nothing, so presenting costs one wake-up (the hand-over's) and the
// changed parts of a picture are a few small requests.
#pragma once
#include <memory>
#include <span>

#include "host/window/window_fit.h"

struct SDL_Window;
struct SDL_Surface;
struct SDL_Rect;

namespace host {

class X11Picture {
public:
    // Null where the window is not on X, or its visual is not 24-bit
    // colour in 32-bit pixels of the machine's byte order (the window
    // surface is used then).
    static std::unique_ptr<X11Picture> open(SDL_Window* window);
    ~X11Picture();
    X11Picture(const X11Picture&) = delete;
    X11Picture& operator=(const X11Picture&) = delete;

    // The picture as it is to stand in the window, at the window's size
    // (made anew when that changed, its pixels then black); null when it
    // cannot be made.
    SDL_Surface* surface(Size window);
    // The areas of the surface sent to the window, without waiting for the
    // server.
    void send(std::span<const SDL_Rect> areas);

private:
    struct Connection;
    explicit X11Picture(std::unique_ptr<Connection> connection);
    void release_surface();
    std::unique_ptr<Connection> connection_;
};

}  // namespace host
