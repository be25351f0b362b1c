#pragma once
// Hamlib model numbers (the rig_model setting) that the station treats
// differently from every other radio.

#include <cstdint>

namespace qav {

// Xiegu X6100: slower settles around keying, and its own CAT baud.
constexpr int64_t kXiegu6100Model = 3087;

}  // namespace qav
