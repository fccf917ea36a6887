#pragma once

#include <filesystem>
#include <string>

namespace BenchShow {

// The sample show's package, written at the first call into a new folder
// <prefix><process id> under the temporary folder and removed at exit.
// Later calls return the same folder. Throws std::runtime_error when the
// show cannot be written.
const std::filesystem::path& showFolder(const std::string& prefix);

}
