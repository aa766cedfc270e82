/*
 * Follows the five audio bands from one card-port reading each per poll and counts beats. Each
 * band keeps its own floor and ceiling, and a reading outside them widens the range at once. After
 * a set number of turns from falling to rising, the floor moves up a fraction of the way toward
 * the last reading, and turns the other way move the ceiling down, so the range slowly closes onto
 * the recent signal. A beat counts on a rise above the threshold of the scaled range, and counting
 * re-arms only after the level falls back.
 */
#include "sync/audio_bands.h"

#include "platform/ports.h"
#include "platform/selectors.h"
#include "runtime/card_discovery.h"

namespace synchro {

namespace {

constexpr uint16_t kCommandAudioOn = 0x15;
constexpr uint32_t kPortBaseRegister = 0x158;
constexpr int kFullScale = 255;
constexpr int kLeastCountingRange = 12;  // a narrower range arms without counting
constexpr int kRearmBelowCeiling = 5;

// The tuning parameters of the sound-input definitions (audio_input_setup).
enum AudioSetting : size_t {
    kAttackSteps = 1,
    kDecaySteps = 2,
    kBeatThreshold = 3,
    kRearmThreshold = 4,
    kFloorDivisor = 5,
    kCeilingDivisor = 6,
    kFloorMinimum = 7,
};

// Reads one tuning value from the shared audio_input_setup table by its index.
int setting(AudioSetting which) { return audio_input_setup[which]; }

// Maps v onto 0..255 across the band's range, e.g. floor 50, ceiling 150, v 100 give 50 x 255 /
// 100 = 127. follow_band has already widened the range to hold v.
int scaled_level(const AudioBandState& b, int v) {
    return (v - b.audio_band_floor) * kFullScale / (b.audio_band_ceiling - b.audio_band_floor);
}

void keep_ceiling_above_floor(AudioBandState& b) {
    if (b.audio_band_floor == kFullScale) b.audio_band_floor = kFullScale - 1;  // the ceiling has no room above 255
    // Keeping the ceiling above the floor keeps the divisor in scaled_level above zero.
    if (b.audio_band_ceiling <= b.audio_band_floor) {
        b.audio_band_ceiling = static_cast<uint8_t>(b.audio_band_floor + 1);
    }
}

void on_rise(AudioBandState& b, int v, uint32_t& beats) {
    if (b.rising == 0) {
        // Counted only on a turn from falling to rising. Example: floor 40, previous 100 and
        // divisor 4 move the floor by 15 to 55.
        if (++b.rise_count == setting(kAttackSteps)) {
            // A divisor of 0 skips the move.
            if (b.audio_band_floor < b.previous && setting(kFloorDivisor) != 0) {
                const int rise = (b.previous - b.audio_band_floor) / setting(kFloorDivisor);
                b.audio_band_floor = static_cast<uint8_t>(b.audio_band_floor + rise);
            }
            keep_ceiling_above_floor(b);
            b.rise_count = 0;
        }
        b.rising = 1;
    }
    // armed blocks further counts until on_fall clears it, so one rise counts at most once.
    if (scaled_level(b, v) > setting(kBeatThreshold) && b.audio_band_floor > setting(kFloorMinimum) &&
        b.armed == 0) {
        if (b.audio_band_ceiling - b.audio_band_floor > kLeastCountingRange) ++beats;
        b.armed = 1;
    }
}

void on_fall(AudioBandState& b, int v) {
    if (b.rising == 1) {
        // Counted only on a turn from rising to falling, and it lowers the ceiling toward the last
        // reading by the gap divided by the ceiling divisor.
        if (++b.fall_count == setting(kDecaySteps)) {
            if (b.previous < b.audio_band_ceiling && setting(kCeilingDivisor) != 0) {
                const int fall = (b.audio_band_ceiling - b.previous) / setting(kCeilingDivisor);
                b.audio_band_ceiling = static_cast<uint8_t>(b.audio_band_ceiling - fall);
            }
            keep_ceiling_above_floor(b);
            b.fall_count = 0;
        }
        b.rising = 0;
    }
    // Re-arms only when the scaled level is under the rearm threshold and the raw level is more
    // than 5 below the ceiling.
    if (scaled_level(b, v) < setting(kRearmThreshold) && v < b.audio_band_ceiling - kRearmBelowCeiling) b.armed = 0;
}

void follow_band(AudioBandState& b, uint8_t v, uint32_t& beats) {
    if (v < b.audio_band_floor) {
        b.audio_band_floor = v;
    } else if (v > b.audio_band_ceiling) {
        b.audio_band_ceiling = v;
    }
    // An equal reading changes neither the direction nor the counters.
    if (v > b.previous) {
        on_rise(b, v, beats);
    } else if (v < b.previous) {
        on_fall(b, v);
    }
    b.previous = v;
}

}  // namespace

std::array<AudioBandState, kAudioBands + 1> audio_band_states{};

void reset_audio_bands_globals() { audio_band_states = {}; }

void start_audio_inputs() {
    send_card_command(kCommandAudioOn);
    audio_band_states = {};
    // The beat counters restart from zero along with the band states.
    audio_beat_counters = {};
}

void poll_audio_inputs() {
    if (runtime::sync_interface_selector == 0 || runtime::sound_input_present == 0) return;
    // The port base is read from word 158h of the sync card's selector. Band k is then read from
    // port base + 3 + k, that is base + 4 to base + 8 for bands 1 to 5.
    const uint16_t base = platform::far_peek_word(runtime::sync_interface_selector, kPortBaseRegister);
    for (int k = 1; k <= kAudioBands; ++k) {
        const uint8_t v = platform::inportb(static_cast<uint16_t>(base + 3 + k));
        follow_band(audio_band_states[static_cast<size_t>(k)], v, audio_beat_counters[static_cast<size_t>(k)]);
    }
}

}  // namespace synchro
