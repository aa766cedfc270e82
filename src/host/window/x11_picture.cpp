#if BRAVINOX_HAVE_SDL

#include "host/window/x11_picture.h"

#include <SDL_syswm.h>
#if defined(SDL_VIDEO_DRIVER_X11) && BRAVINOX_HAVE_X11
#include <X11/Xutil.h>
#endif

#include <bit>
#include <cstdint>
#include <vector>

namespace host {

#if defined(SDL_VIDEO_DRIVER_X11) && BRAVINOX_HAVE_X11

// The display and window are borrowed from the window library and never closed here; the GC, image
// and surface are made and freed by this object.
struct X11Picture::Connection {
    ::Display* display = nullptr;
    ::Window window = 0;
    ::Visual* visual = nullptr;
    int depth = 0;
    GC gc = nullptr;
    // The picture at the window's size, in the server's pixel layout; the
    // image and the surface both look at these pixels.
    std::vector<uint32_t> pixels;
    XImage* image = nullptr;
    SDL_Surface* surface = nullptr;
    // Zero while there is no picture; surface compares it with the window's size to decide whether
    // to remake.
    Size size{};
};

namespace {

// 24-bit colour in 32-bit pixels, red highest, in the machine's own byte
// order: the layout of SDL's RGB888, so the surface's pixels go as they
// are. (The window library picks a direct colour visual where there is one,
// for its gamma ramps; its pixels are the same as true colour's.)
bool plain_true_colour(::Display* display, const XWindowAttributes& attributes) {
    const ::Visual* visual = attributes.visual;
    if (visual == nullptr || attributes.depth != 24) return false;
    if ((visual->c_class != TrueColor && visual->c_class != DirectColor) || visual->red_mask != 0xFF0000 ||
        visual->green_mask != 0x00FF00 || visual->blue_mask != 0x0000FF) {
        return false;
    }
    // The server must take image bytes in the machine's own order, or the 32-bit words the surface
    // writes would reach it with their bytes swapped.
    const int machine_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
    if (ImageByteOrder(display) != machine_order) return false;
    int formats = 0;
    XPixmapFormatValues* listed = XListPixmapFormats(display, &formats);
    bool thirty_two = false;
    // The last format listed for depth 24 decides: its pixels must take 32 bits, the size the
    // image and surface are made with.
    for (int i = 0; i < formats; ++i) {
        if (listed[i].depth == 24) thirty_two = listed[i].bits_per_pixel == 32;
    }
    if (listed != nullptr) XFree(listed);
    return thirty_two;
}

}  // namespace

X11Picture::X11Picture(std::unique_ptr<Connection> connection) : connection_(std::move(connection)) {}

std::unique_ptr<X11Picture> X11Picture::open(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    // A null window, window-manager info SDL cannot give, or a window not on X all give null, with
    // nothing made.
    if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
        return nullptr;
    }
    auto connection = std::make_unique<Connection>();
    connection->display = info.info.x11.display;
    connection->window = info.info.x11.window;
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(connection->display, connection->window, &attributes) == 0 ||
        !plain_true_colour(connection->display, attributes)) {
        return nullptr;
    }
    connection->visual = attributes.visual;
    connection->depth = attributes.depth;
    // Made with default values only; XPutImage needs a GC, and the destructor frees it.
    connection->gc = XCreateGC(connection->display, connection->window, 0, nullptr);
    if (connection->gc == nullptr) return nullptr;
    return std::unique_ptr<X11Picture>(new X11Picture(std::move(connection)));
}

// Frees only what this object made; the display and window stay with the window library.
X11Picture::~X11Picture() {
    release_surface();
    if (connection_->gc != nullptr) XFreeGC(connection_->display, connection_->gc);
}

void X11Picture::release_surface() {
    Connection& c = *connection_;
    if (c.image != nullptr) {
        // XDestroyImage frees the image's data as well; cleared first, it leaves the vector's
        // buffer alone, which clear() below then releases.
        c.image->data = nullptr;  // the pixels are the vector's
        XDestroyImage(c.image);
        c.image = nullptr;
    }
    if (c.surface != nullptr) SDL_FreeSurface(c.surface);
    c.surface = nullptr;
    c.pixels.clear();
    c.size = {};
}

SDL_Surface* X11Picture::surface(Size window) {
    Connection& c = *connection_;
    // At the same size the surface is kept with what was drawn on it; any other size remakes it
    // with all pixels zero.
    if (c.surface != nullptr && c.size.width == window.width && c.size.height == window.height) return c.surface;
    release_surface();
    // A zero or negative size leaves nothing made and returns null.
    if (window.width <= 0 || window.height <= 0) return nullptr;
    c.pixels.assign(static_cast<size_t>(window.width) * static_cast<size_t>(window.height), 0);
    // Rows of 4-byte pixels with no padding: a window 640 wide gives a pitch of 2560 bytes, the
    // same for image and surface.
    const int pitch = window.width * 4;
    c.image = XCreateImage(c.display, c.visual, static_cast<unsigned>(c.depth), ZPixmap, 0,
                           reinterpret_cast<char*>(c.pixels.data()), static_cast<unsigned>(window.width),
                           static_cast<unsigned>(window.height), 32, pitch);
    c.surface = SDL_CreateRGBSurfaceWithFormatFrom(c.pixels.data(), window.width, window.height, 32, pitch,
                                                   SDL_PIXELFORMAT_RGB888);
    // Either failing undoes both, so the image and the surface exist together or not at all.
    if (c.image == nullptr || c.surface == nullptr) {
        release_surface();
        return nullptr;
    }
    c.size = window;
    return c.surface;
}

void X11Picture::send(std::span<const SDL_Rect> areas) {
    Connection& c = *connection_;
    if (c.image == nullptr) return;
    for (const SDL_Rect& area : areas) {
        if (area.w <= 0 || area.h <= 0) continue;
        // Source and destination coordinates are the same because the image covers the whole
        // window at its own size.
        XPutImage(c.display, c.window, c.gc, c.image, area.x, area.y, area.x, area.y, static_cast<unsigned>(area.w),
                  static_cast<unsigned>(area.h));
    }
    // XFlush hands the queued requests to the server without waiting for any answer.
    XFlush(c.display);
}

#else

struct X11Picture::Connection {};
X11Picture::X11Picture(std::unique_ptr<Connection> connection) : connection_(std::move(connection)) {}
std::unique_ptr<X11Picture> X11Picture::open(SDL_Window*) { return nullptr; }
X11Picture::~X11Picture() = default;
void X11Picture::release_surface() {}
SDL_Surface* X11Picture::surface(Size) { return nullptr; }
void X11Picture::send(std::span<const SDL_Rect>) {}

#endif

}  // namespace host

#endif
