#pragma once

// Names near a mistyped one, for the messages that answer it.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace Writer {

// The fewest single-byte insertions, deletions and substitutions that turn
// one text into the other.
std::size_t editDistance(std::string_view a, std::string_view b);

// The names by their distance from the given one, nearest first; ties keep
// the names' order.
std::vector<std::string> nearestFirst(std::string_view given, std::vector<std::string> names);

// What a message adds after a name that is not among the valid ones: the
// nearest few, then where every one is listed. Empty without valid names.
std::string nearestNames(std::string_view given, const std::vector<std::string>& valid);

}
