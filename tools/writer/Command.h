#pragma once

#include "core/Package.h"
#include "writer/Builder.h"

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace Writer {

// Files by path: an absolute path as it is, a relative one in the first of
// the folders that holds it. The first folder is the description's, the
// others the -I folders, as a missing file's message says.
class DirectoryFiles : public FileSource {
public:
    explicit DirectoryFiles(std::vector<std::filesystem::path> folders) : m_folders(std::move(folders)) {}

    bool load(const std::string& path, std::string& bytes, std::string& problem) const override;

private:
    std::vector<std::filesystem::path> m_folders;
};

constexpr const char* kPackageName = "demo.qbc";
constexpr const char* kCompressedName = "demo.qbz";

// Saves the package as "demo.qbc" and "demo.qbz" in the folder (made when
// missing). Each is written beside its target first, and both are renamed
// over their targets only when both were written, so a failure leaves the
// packages that were there. Throws std::runtime_error.
void savePackage(Core::QBCFormat& package, const std::filesystem::path& folder);

// The command: Writer [-o <folder>] [-I <folder>]... <description>. Files
// are looked up beside the description, then in the -I folders in order;
// the packages go into the -o folder, by default the current one. Returns
// the exit code: 0 when both packages were written, 1 when the description
// has problems (reported as "<description>:<line>: <problem>") or the
// packages could not be written, 2 for wrong arguments.
int run(const std::vector<std::string>& arguments, std::ostream& err);
// The same, and "Writer --list" prints the vocabulary (Vocabulary.h) on out.
int run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}
