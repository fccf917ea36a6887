/*
 * Runs the show writer inside the benchmark process and caches the finished folder in one
 * file-level path; an empty path means that no show has been written yet.
 */
#include "BenchShow.h"

#include "writer/Command.h"

#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace BenchShow {

namespace {

std::filesystem::path s_folder;

}

const std::filesystem::path& showFolder(const std::string& prefix)
{
    if (!s_folder.empty())
        return s_folder;
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / (prefix + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::ostringstream err;
    if (Writer::run({"-o", folder.string(), "-I", TAVRO_SHOW_BUILD_DIR, TAVRO_SHOW_DESCRIPTION}, err) != 0)
        throw std::runtime_error("the show was not written: " + err.str());
    // Set only after the writer returned 0, so a call that throws leaves the path empty and the
    // next call writes again.
    s_folder = folder;
    // The lambda captures nothing because atexit takes a plain function pointer.
    std::atexit([] { std::filesystem::remove_all(s_folder); });
    return s_folder;
}

}
