// What the window's look for a changed screen costs a pass in which the
// console redrew one fader bar (a busy show changes a few bars a frame): the
// rows the graphics wrote since are compared, against the whole screen
// compared, as it was before the graphics noted its rows. Both draw the bar
// (its cost is in both figures).
#include <benchmark/benchmark.h>

#include <memory>

#include "host/window/frame.h"
#include "host/window/screen_present.h"
#include "platform/graphics.h"
#include "platform/machine.h"

namespace {

struct Screen {
    std::unique_ptr<platform::Machine> machine = std::make_unique<platform::Machine>();
    std::unique_ptr<host::ShownScreen> shown = std::make_unique<host::ShownScreen>();
    int level = 0;

    Screen() {
        platform::install_machine(machine.get());
        int driver = platform::kVgaDriver;
        int mode = platform::kVgaHiMode;
        platform::_initgraph(driver, mode, "");
        for (int y = 0; y < platform::kScreenHeight; y += 8) {
            platform::_setcolor(y % 15 + 1);
            platform::_line(0, y, platform::kScreenWidth - 1, y);
        }
        host::remember_screen(*machine, *shown);
    }
    ~Screen() { platform::install_machine(nullptr); }

    // A fader bar 100 pixels high drawn at its next level.
    void draw_bar() {
        level = (level + 7) % 100;
        platform::_setfillstyle(platform::kSolidFill, 1);
        platform::_bar(300, 200, 310, 300);
        platform::_setfillstyle(platform::kSolidFill, 12);
        platform::_bar(300, 300 - level, 310, 300);
    }
};

void BM_ScreenDamageOfOneBar(benchmark::State& state) {
    Screen screen;
    for (auto _ : state) {
        screen.draw_bar();
        const host::Rect damage = host::screen_damage(*screen.machine, *screen.shown, false);
        benchmark::DoNotOptimize(damage);
        host::remember_screen(*screen.machine, *screen.shown, damage);
    }
}

void BM_WholeScreenCompareOfOneBar(benchmark::State& state) {
    Screen screen;
    for (auto _ : state) {
        screen.draw_bar();
        const host::Rect damage = host::changed_box(screen.shown->pixels, screen.machine->graphics.pixels);
        benchmark::DoNotOptimize(damage);
        host::remember_screen(*screen.machine, *screen.shown, damage);
    }
}

}  // namespace

BENCHMARK(BM_ScreenDamageOfOneBar);
BENCHMARK(BM_WholeScreenCompareOfOneBar);
BENCHMARK_MAIN();
