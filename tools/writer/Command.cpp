/*
 * Turns a command line into a saved package, or into a message and an exit code: 2 for bad usage,
 * 1 for a description or package that fails, 0 for success. The arguments become options, the
 * description is read whole, and buildPackage fetches the files it names through DirectoryFiles.
 * Only a package that was built reaches savePackage, which writes both package files under
 * temporary names before either takes its place.
 */
#include "writer/Command.h"

#include "core/Printable.h"
#include "writer/Classes.h"
#include "writer/Vocabulary.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <limits>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace Writer {

namespace {

constexpr const char* kUsage =
    "usage: Writer [-o <folder>] [-I <folder>]... <description>\n"
    "       Writer --list    (the classes, variables and words a description can give)\n";

struct Options {
    std::filesystem::path output = ".";
    std::vector<std::filesystem::path> folders;
    std::string description;
};

// Gives nothing for a malformed line, which run answers with the usage text. A repeated -o
// replaces the earlier folder, while each -I adds one, kept in the order given.
std::optional<Options> parseArguments(const std::vector<std::string>& arguments)
{
    Options options;
    bool haveDescription = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "-o" || argument == "-I") {
            if (i + 1 == arguments.size())
                return std::nullopt;
            // The value is taken unchecked, so a folder whose name starts with '-' can be given
            // here.
            const std::string& folder = arguments[++i];
            if (argument == "-o")
                options.output = folder;
            else
                options.folders.push_back(folder);
        } else if (argument.empty() || argument[0] == '-' || haveDescription) {
            // Catches unknown options, an empty argument and a second description.
            return std::nullopt;
        } else {
            options.description = argument;
            haveDescription = true;
        }
    }
    if (!haveDescription)
        return std::nullopt;
    return options;
}

// On failure bytes keeps its old content. An empty file succeeds with empty bytes: inserting
// nothing sets the fail bit of content, not of in, which is why in is tested.
bool readWhole(const std::filesystem::path& path, std::string& bytes)
{
    std::ifstream in(path, std::ios::in | std::ios::binary);
    if (!in)
        return false;
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad())
        return false;
    bytes = content.str();
    return true;
}

// A target that is not a file would let one rename fail after the other
// succeeded.
void checkTarget(const std::filesystem::path& path)
{
    // With an error code a missing target is a plain status, not an exception, and passes the
    // check.
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
        throw std::runtime_error(path.string() + " exists and is not a file");
}

// Runs while another exception is being handled, so it must not throw one of its own. A path that
// is already gone is no error.
void removeQuietly(const std::filesystem::path& path)
{
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

}

// The first folder that has the path decides, so earlier folders hide later ones. An absolute path
// is tried alone.
bool DirectoryFiles::load(const std::string& path, std::string& bytes, std::string& problem) const
{
    const std::filesystem::path given(path);
    std::vector<std::filesystem::path> candidates;
    if (given.is_absolute())
        candidates.push_back(given);
    else
        for (const std::filesystem::path& folder : m_folders)
            candidates.push_back(folder / given);

    for (const std::filesystem::path& candidate : candidates) {
        std::error_code error;
        const auto status = std::filesystem::status(candidate, error);
        if (!std::filesystem::exists(status))
            continue;
        // A folder or unreadable file of that name ends the search rather than falling through to
        // the next candidate.
        if (!std::filesystem::is_regular_file(status)) {
            problem = quoted(path) + " is not a file";
            return false;
        }
        if (!readWhole(candidate, bytes)) {
            problem = "unable to read file " + quoted(path);
            return false;
        }
        return true;
    }
    problem = "missing file " + quoted(path);
    // With the folders show, a and b, a missing x.png adds: (looked for show/x.png beside the
    // description, then a/x.png, b/x.png of -I).
    if (!given.is_absolute() && !candidates.empty()) {
        problem += " (looked for " + candidates[0].string() + " beside the description";
        for (std::size_t i = 1; i < candidates.size(); ++i)
            problem += (i == 1 ? ", then " : ", ") + candidates[i].string();
        problem += candidates.size() > 1 ? " of -I)" : ")";
    }
    return false;
}

void savePackage(Core::QBCFormat& package, const std::filesystem::path& folder)
{
    // Entry i of staged is renamed to entry i of targets, so both arrays must keep the same order.
    const std::filesystem::path targets[] = {folder / kPackageName, folder / kCompressedName};
    // Beside the targets, so that the renames stay on one file system; the
    // names keep ".qbz" in the compressed one, which picks the gzip stream.
    const std::filesystem::path staged[] = {folder / (std::string(kPackageName) + ".new"),
                                            folder / (std::string(kCompressedName) + ".new")};
    for (const std::filesystem::path& target : targets)
        checkTarget(target);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        throw std::runtime_error("unable to make the folder " + folder.string() + ": " + error.message());

    // Both saves finish before the first rename, so a failed save leaves the earlier targets as
    // they were.
    try {
        for (const std::filesystem::path& path : staged)
            package.save(path.string());
        for (int i = 0; i < 2; ++i) {
            std::filesystem::rename(staged[i], targets[i], error);
            if (error)
                throw std::runtime_error("unable to write " + targets[i].string() + ": " + error.message());
        }
    } catch (...) {
        for (const std::filesystem::path& path : staged)
            removeQuietly(path);
        throw;
    }
}

int run(const std::vector<std::string>& arguments, std::ostream& err)
{
    return run(arguments, std::cout, err);
}

int run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err)
{
    // Recognised only as the sole argument; beside a description it is refused as an unknown
    // option.
    if (arguments.size() == 1 && arguments[0] == "--list") {
        registerClasses();
        printVocabulary(out);
        return 0;
    }
    const std::optional<Options> options = parseArguments(arguments);
    if (!options) {
        err << kUsage;
        return 2;
    }
    std::string text;
    std::error_code error;
    // The file test comes first because on some platforms a folder can be opened as a stream.
    if (!std::filesystem::is_regular_file(options->description, error) ||
        !readWhole(options->description, text)) {
        err << Core::printable(options->description) << ": unable to read the description\n";
        return 1;
    }

    std::vector<std::filesystem::path> folders;
    // A bare "show.txt" has an empty parent path, which becomes ".". This folder must stay first
    // in the list: the message of DirectoryFiles::load calls the first candidate the one beside
    // the description.
    const std::filesystem::path beside = std::filesystem::path(options->description).parent_path();
    folders.push_back(beside.empty() ? std::filesystem::path(".") : beside);
    folders.insert(folders.end(), options->folders.begin(), options->folders.end());

    try {
        registerClasses();
        Diagnostics diagnostics;
        // Diagnostics are printed before the handle is tested, so the reasons for an empty one
        // appear before the exit with 1.
        const Core::Ref<Core::QBCFormat> package = buildPackage(text, DirectoryFiles(folders), diagnostics);
        diagnostics.print(err, options->description);
        if (!package)
            return 1;
        savePackage(*package, options->output);
    } catch (const std::exception& failure) {
        // The failure may name a resource, as the description names it, or
        // a folder of the command line.
        err << Core::printable(options->description) << ": " << Core::printable(failure.what()) << '\n';
        return 1;
    }
    return 0;
}

}
