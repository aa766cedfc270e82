// Views drawn whole again from the console's state, for the tests that
// compare the screen after an action with a whole redraw of the view.
#pragma once
#include <cstddef>

#include "ui/fader_widget.h"
#include "ui/panels.h"

namespace rig {

// The analogue view drawn as at its first showing: its picture and what
// each master and playback widget last drew are forgotten.
inline void redraw_analogue_view_whole() {
    const auto forget = [](ui::FaderWidget& w) {
        ui::hide_fader_widget(w);
        w.full_redraw_pending = 1;
    };
    for (int i = 1; i <= ui::kMasterFaderWidgets; ++i) forget(ui::master_fader_widgets[static_cast<size_t>(i)]);
    for (int i = 1; i <= ui::kPlaybackFaderWidgets; ++i) forget(ui::playback_fader_widgets[static_cast<size_t>(i)]);
    ui::free_panel_images();
    ui::show_analogue_faders();
}

}  // namespace rig
