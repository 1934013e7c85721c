// Every exported function runs its body through guarded(): the C interface never lets a C++
// exception escape into the experiment program, which may be written in C and could not
// survive one. A failure that escapes the library's own code becomes the function's documented
// failure value.
#pragma once

#include <exception>
#include <utility>

namespace ocutrax {

template <typename Result, typename Body>
Result guarded(Result failure, Body&& body) noexcept {
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        return failure;
    }
}

template <typename Body>
void guarded_void(Body&& body) noexcept {
    try {
        std::forward<Body>(body)();
    } catch (...) {
    }
}

}  // namespace ocutrax
