// A boundary that no C++ exception may cross: the host's callbacks and the system's window
// procedures call into our code through it.
#pragma once

namespace vellum {

// Runs `body`; an exception that gets this far turns into the result `failed`.
template <class Result, class Body>
Result Guarded(Result failed, Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return failed;
    }
}

}  // namespace vellum
