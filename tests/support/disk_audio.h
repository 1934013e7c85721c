// What SDL's disk audio driver wrote: it writes every buffer the device plays to a file, the
// silent ones too. A device opens paused and, while paused, plays silence, so on a slow or busy
// machine (under ThreadSanitizer, for one) a buffer of silence or more can come before the sound
// is let go; silence follows it until the device closes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <span>

namespace ocutrax_test {

// Whether what was written is the sound whole, with nothing but silence (zeros) before and
// after it.
template <typename T>
::testing::AssertionResult played_alone(std::span<const T> written, std::span<const T> sound) {
    auto loud = [](T v) { return v != T{}; };
    const size_t first_written =
        std::find_if(written.begin(), written.end(), loud) - written.begin();
    const size_t first_in_sound = std::find_if(sound.begin(), sound.end(), loud) - sound.begin();
    if (first_in_sound == sound.size()) {
        return first_written == written.size() ? ::testing::AssertionSuccess()
                                               : ::testing::AssertionFailure()
                                                     << "a silent sound came out loud at "
                                                     << first_written;
    }
    if (first_written < first_in_sound) {
        return ::testing::AssertionFailure()
               << "something came before the sound, at " << first_written;
    }
    const size_t start = first_written - first_in_sound;
    if (written.size() - start < sound.size()) {
        return ::testing::AssertionFailure()
               << "the sound is cut short: " << written.size() - start << " of " << sound.size()
               << " samples, from " << start;
    }
    const auto mismatch = std::mismatch(sound.begin(), sound.end(), written.begin() + start);
    if (mismatch.first != sound.end()) {
        return ::testing::AssertionFailure()
               << "the sound differs at its sample " << mismatch.first - sound.begin()
               << " (written from " << start << ")";
    }
    const auto after = std::find_if(written.begin() + start + sound.size(), written.end(), loud);
    if (after != written.end()) {
        return ::testing::AssertionFailure()
               << "something came after the sound, at " << after - written.begin();
    }
    return ::testing::AssertionSuccess();
}

}  // namespace ocutrax_test
