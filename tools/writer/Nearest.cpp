/*
 * Ranks valid names by their edit distance from a mistyped one and words the closest few as the
 * tail of a message. nearestNames passes a copy of the names to nearestFirst, which scores them
 * with editDistance.
 */
#include "writer/Nearest.h"

#include "writer/Description.h"

#include <algorithm>
#include <utility>

namespace Writer {

namespace {

// Past this many the message says where the rest are.
constexpr std::size_t kShown = 5;

}

std::size_t editDistance(std::string_view a, std::string_view b)
{
    // One row of the table at a time: row[j] is the distance between the
    // first i bytes of a and the first j of b.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // The row is overwritten in place, so the old value at j - 1 is kept here for the
        // substitution case. For "ab" against "b" the row goes from 0 1 to 1 1 to 2 1, and the
        // distance is 1.
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            const std::size_t substitution = diagonal + (a[i - 1] == b[j - 1] ? 0 : 1);
            row[j] = std::min({above + 1, row[j - 1] + 1, substitution});
            diagonal = above;
        }
    }
    return row[b.size()];
}

std::vector<std::string> nearestFirst(std::string_view given, std::vector<std::string> names)
{
    std::vector<std::pair<std::size_t, std::string>> ranked;
    ranked.reserve(names.size());
    // std::move is only a cast here: the string is taken when the pair is built, after its
    // distance has been computed.
    for (std::string& name : names)
        ranked.emplace_back(editDistance(given, name), std::move(name));
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> sorted;
    sorted.reserve(ranked.size());
    for (auto& [distance, name] : ranked)
        sorted.push_back(std::move(name));
    return sorted;
}

std::string nearestNames(std::string_view given, const std::vector<std::string>& valid)
{
    if (valid.empty())
        return {};
    const std::vector<std::string> sorted = nearestFirst(given, valid);
    std::string text = "; nearest first: ";
    for (std::size_t i = 0; i < sorted.size() && i < kShown; ++i)
        text += (i > 0 ? ", " : "") + quoted(sorted[i]);
    // With seven valid names, five are shown and this adds " and 2 more".
    if (sorted.size() > kShown)
        text += " and " + std::to_string(sorted.size() - kShown) + " more";
    return text + " (Writer --list lists them all)";
}

}
