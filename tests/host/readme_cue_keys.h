// The README's first cue typed as console keys on standard input: fixture
// 1 chosen, its INTENSITY at 255, TO-MEM held (Ctrl+K) with CUE and cue key
// 2, ENTER for the point cue and ENTER to store; then CUE and cue key 2 to
// go to it.
#pragma once
#include <string_view>

namespace host_test {

inline constexpr std::string_view kReadmeCue2StoredAndRun =
    "K*001K*143K*143K*134K*183255\n\x0bK*073\x0bK*002\n\nK*073K*002";

}  // namespace host_test
