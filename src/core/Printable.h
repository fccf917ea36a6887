#pragma once

#include <string>
#include <string_view>

namespace Core {

// Text from a package or a file as a message shows it on one line: a newline
// as "\n", the backslash as "\\", every other C0 byte, DEL and every byte
// outside well-formed UTF-8 as "\xHH", U+0080..U+009F as "\u0080".."\u009F";
// other UTF-8 and printable ASCII as they are. Every message that quotes
// such text passes it through here, so that no name can forge a line or
// reach a terminal as a control sequence.
std::string printable(std::string_view text);

}
