#pragma once

#include <exception>
#include <string>

// What the entry point shows for an exception that ended the player.
struct ExceptionReport {
    // The standard type that caught it ("std::runtime_error"), or "FATAL".
    std::string caption;
    // Its what() text, or "UNKNOWN EXCEPTION".
    std::string text;
};

// Tries the standard types most derived first, so that each exception gets
// the caption of the nearest one it derives from (std::system_error is
// "std::runtime_error", std::bad_array_new_length "std::bad_alloc"). Anything
// else, a null pointer too, is "FATAL" / "UNKNOWN EXCEPTION".
ExceptionReport describeException(const std::exception_ptr& error);
