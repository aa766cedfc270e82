// Views drawn whole again from the console's state, for the tests that
// compare the screen after an action with a whole redraw of the view.
#pragma once
#include <cstddef>
#include <string>

#include "platform/graphics.h"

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

// Where two pictures of an area (platform::region_text) first differ, ""
// when they do not.
inline std::string first_difference(const std::string& drawn, const std::string& redrawn, const platform::Rect& area) {
    if (drawn == redrawn) return "";
    size_t i = 0;
    while (i < drawn.size() && i < redrawn.size() && drawn[i] == redrawn[i]) ++i;
    const int width = area.x2 - area.x1 + 2;  // one '\n' a row
    return "first at (" + std::to_string(area.x1 + static_cast<int>(i) % width) + ", " +
           std::to_string(area.y1 + static_cast<int>(i) / width) + ")";
}

}  // namespace rig
