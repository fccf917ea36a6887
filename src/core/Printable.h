#pragma once

#include <string>
#include <string_view>

namespace Core {

// Text is kept as it was said (a message, a name, a driver's log) and escaped only where it is printed, by
// the sinks that reach a terminal or a box: the renderer's message box (RendererSDL::messageBox, box and
// standard error), the player's say, the writer's Diagnostics::print and its command's failure lines, and
// ShowScene's failure line. A new sink escapes as they do, through the two functions below.

// Text from a package or a file as one printable line: a newline as "\n", the backslash as "\\", U+0080..U+009F
// as "\u0080".."\u009F", other C0, DEL and bytes outside well-formed UTF-8 as "\xHH"; other text as it is.
std::string printable(std::string_view text);

// A report of several lines (a driver's log of a program), shown as printable shows it but with its newlines and
// tabs kept; `indent` follows each newline that more text follows, so that no later line passes for a
// message of its own.
std::string printableLines(std::string_view text, std::string_view indent = {});

}
