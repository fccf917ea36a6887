#pragma once

#include <string>
#include <string_view>

namespace Core {

// Text from a package or a file as one printable line: a newline as "\n", the backslash as "\\", U+0080..U+009F
// as "\u0080".."\u009F", other C0, DEL and bytes outside well-formed UTF-8 as "\xHH"; other text as it is.
std::string printable(std::string_view text);

}
