/*
 * Loads, edits and saves a package of resources held as an in-memory list of entries. Loading
 * picks a plain or gzip stream by file name, checks the header and then appends resources one at a
 * time; saving sorts the list and streams it out through a temporary file. Imported files join the
 * same list through add. The reader and writer classes are thin fronts over one shared format
 * object, and the writer's changes reach the disk only when close follows a successful open.
 */
#include "core/Package.h"

#include "core/CreatorRegistry.h"
#include "core/GzStream.h"
#include "core/MemoryTotal.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <stdexcept>

namespace Core {

namespace {

constexpr std::array<char, 4> kMagic{'Q', 'B', 'F', 'S'};
constexpr std::uint8_t kVersion = 0x10;

bool isCompressed(const std::string& fileName)
{
    // The match may be anywhere in the path, so "old.qbz.bak" is compressed too. Load and save
    // both ask this, so a file is read back the way it was written.
    return fileName.find(".qbz") != std::string::npos;
}

const char* kindName(const std::string& fileName)
{
    return isCompressed(fileName) ? "QBZ" : "QBC";
}

void sortEntries(std::vector<QBCFormat::Entry>& entries)
{
    std::stable_sort(entries.begin(), entries.end(),
                     [](const QBCFormat::Entry& a, const QBCFormat::Entry& b) {
                         // The comparison follows both handles, so an entry must not hold an empty
                         // one; add turns those away.
                         return a.resource->lessByLoadOrder(*b.resource);
                     });
}

float fraction(std::uint32_t done, std::uint32_t total)
{
    // The callers pass the index of the resource just finished, so four resources report 0, 0.25,
    // 0.5 and 0.75. An empty package makes no call, which keeps total from being zero here.
    return static_cast<float>(static_cast<double>(done) / static_cast<double>(total));
}

// Whether every byte reached the file, including what closing flushes.
template <class Stream>
bool writeAndClose(const QBCFormat& format, Stream& out, const std::string& kind,
                   const std::string& fileName)
{
    if (!out)
        throw std::runtime_error("Unable to open " + kind + " file " + fileName);
    format.write(out);
    // The state is taken before closing and again after it: buffered bytes may reach the disk only
    // in close, so a full disk can show up there first.
    const bool written = static_cast<bool>(out);
    out.close();
    return written && !out.fail();
}

[[noreturn]] void throwImportError()
{
    throw std::runtime_error("unable to import resource");
}

}

QBCFormat::QBCFormat() = default;
QBCFormat::~QBCFormat() = default;

void QBCFormat::setProgressCallbacks(ProgressCallback* readProgress, ProgressCallback* writeProgress)
{
    std::vector<std::unique_ptr<ProgressCallback>> kept;
    // Each distinct pointer must end up in exactly one unique_ptr, or it would be deleted twice.
    // After (a, b), a call with (b, b) moves b over once, and a is deleted when the swapped-out
    // list goes at the end of the function.
    for (ProgressCallback* callback : {readProgress, writeProgress}) {
        if (!callback)
            continue;
        const auto held = std::find_if(kept.begin(), kept.end(),
                                       [callback](const auto& owned) { return owned.get() == callback; });
        if (held != kept.end())
            continue;
        const auto old = std::find_if(m_ownedCallbacks.begin(), m_ownedCallbacks.end(),
                                      [callback](const auto& owned) { return owned.get() == callback; });
        if (old != m_ownedCallbacks.end())
            kept.push_back(std::move(*old));
        else
            kept.emplace_back(callback);
    }
    // What is left in the old list was not passed again.
    m_ownedCallbacks.swap(kept);
    m_readProgress = readProgress;
    m_writeProgress = writeProgress;
}

void QBCFormat::load(const std::string& fileName)
{
    if (isCompressed(fileName)) {
        gzifstream in(fileName.c_str(), std::ios::in | std::ios::binary);
        // Tested before read, which empties the entries and resets the memory total: a file that
        // cannot be opened leaves the loaded package as it was.
        if (!in)
            throw std::runtime_error("Unable to open QBZ file");
        read(in);
        // The last resource can end before zlib has seen the gzip trailer: one
        // more read checks it, and a cut or damaged trailer throws.
        in.rdbuf()->sgetc();
    } else {
        std::ifstream in(fileName, std::ios::in | std::ios::binary);
        if (!in)
            throw std::runtime_error("Unable to open QBC file");
        read(in);
    }
    m_fileName = fileName;
}

void QBCFormat::save(const std::string& fileName)
{
    const std::string kind = kindName(fileName);
    // A directory cannot become the package: that is a file that cannot be
    // created, found before anything is written.
    std::error_code error;
    // With the error_code form a path that cannot be examined does not throw; it counts as no
    // directory, and opening the temporary file decides.
    if (std::filesystem::is_directory(fileName, error))
        throw std::runtime_error("Unable to open " + kind + " file " + fileName);
    const std::string temporary = fileName + ".tmp";
    bool written = false;
    try {
        // The final name chooses the format, and each stream lives only inside its branch, so it
        // is closed before the rename or the removal below.
        if (isCompressed(fileName)) {
            gzofstream out(temporary.c_str(), std::ios::out | std::ios::trunc | std::ios::binary);
            written = writeAndClose(*this, out, kind, fileName);
        } else {
            std::ofstream out(temporary, std::ios::out | std::ios::trunc | std::ios::binary);
            written = writeAndClose(*this, out, kind, fileName);
        }
    } catch (...) {
        std::remove(temporary.c_str());
        throw;
    }
    if (!written || std::rename(temporary.c_str(), fileName.c_str()) != 0) {
        std::remove(temporary.c_str());
        throw std::runtime_error("Unable to write " + kind + " file " + fileName);
    }
    m_fileName = fileName;
}

void QBCFormat::read(std::istream& in)
{
    m_entries.clear();
    // What this package's numbers allocate counts from here.
    MemoryTotal::reset();
    // A cut header must not pass its tests with the values of an earlier load.
    m_header = Header{};
    std::array<char, 4> magic{};
    in.read(magic.data(), static_cast<std::streamsize>(magic.size()));
    if (in.gcount() == static_cast<std::streamsize>(magic.size()))
        m_header.magic = magic;
    readU8(in, m_header.version);
    readU8(in, m_header.properties);
    // The result is tested last, so a stream too short to hold the magic is reported as an unknown
    // file type, not as a cut header.
    const bool haveCount = readU32(in, m_header.count);

    if (m_header.magic != kMagic)
        throw std::runtime_error("Unknown file type");
    if (m_header.version != kVersion)
        throw std::runtime_error("Unsupported file version");
    if (m_header.properties != 0)
        throw std::runtime_error("Unsupported file properties");
    if (!haveCount)
        throw std::runtime_error("package header is cut short");

    const std::uint32_t count = m_header.count;
    // The count comes from the stream and reserves nothing up front, so a huge value costs no
    // memory until resources are really read.
    for (std::uint32_t i = 0; i < count; ++i) {
        Ref<Resource> resource = readObject<Resource>(in);
        // A resource whose fields ran past the end is not whole; report it as
        // the next name would be, cut.
        if (in.fail())
            throwUnexpectedObject(typeid(Resource));
        m_entries.push_back(Entry{resource->getName(), 0, resource});
        // Before the next resource is read (and the progress call, which may
        // end the read): loading holds one resource's bytes at a time.
        if (m_releasesReadData && !resource->playsFromData())
            resource->releaseData();
        if (m_readProgress)
            m_readProgress->progress(fraction(i, count));
    }
}

void QBCFormat::write(std::ostream& out) const
{
    // The header is rebuilt from the entries on each write, so nothing from an earlier load, such
    // as its count, carries over.
    m_header.magic = kMagic;
    m_header.version = kVersion;
    m_header.properties = 0;
    m_header.count = static_cast<std::uint32_t>(m_entries.size());
    out.write(m_header.magic.data(), static_cast<std::streamsize>(m_header.magic.size()));
    writeU8(out, m_header.version);
    writeU8(out, m_header.properties);
    writeU32(out, m_header.count);

    sortEntries(m_entries);
    const std::uint32_t count = m_header.count;
    for (std::uint32_t i = 0; i < count; ++i) {
        Entry& entry = m_entries[i];
        // Taken before the object goes out, so it marks the object's start: 10 for the first
        // resource of a plain file, just after the header.
        entry.offset = static_cast<std::uint32_t>(static_cast<std::streamoff>(out.tellp()));
        writeObject(out, entry.resource);
        if (m_writeProgress)
            m_writeProgress->progress(fraction(i, count));
    }
}

void QBCFormat::add(const Ref<Resource>& resource)
{
    // Duplicates are judged by handle, not by name: two different resources may share a name.
    if (!resource || contains(resource))
        return;
    m_entries.push_back(Entry{resource->getName(), 0, resource});
}

void QBCFormat::remove(const Ref<Resource>& resource)
{
    const auto it = std::find_if(m_entries.begin(), m_entries.end(),
                                 [&resource](const Entry& entry) { return entry.resource == resource; });
    if (it != m_entries.end())
        m_entries.erase(it);
}

bool QBCFormat::contains(const Ref<Resource>& resource) const
{
    if (!resource)
        return true;
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [&resource](const Entry& entry) { return entry.resource == resource; });
}

Ref<Resource> QBCFormat::find(const std::string& name) const
{
    // Where names repeat, the first entry wins, so sorting the list can change which resource a
    // name finds.
    for (const Entry& entry : m_entries)
        if (entry.name == name)
            return entry.resource;
    return Ref<Resource>();
}

void QBCFormat::sortByLoadOrder()
{
    sortEntries(m_entries);
}

Ref<Resource> QBCFormat::importFile(const std::string& path)
{
    Ref<Resource> resource(new Resource);
    importInto(resource, path);
    return resource;
}

bool QBCFormat::importInto(const Ref<Resource>& resource, const std::string& path)
{
    // An empty handle is the one case that returns false; the other failures throw.
    if (!resource)
        return false;
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        throwImportError();
    std::ifstream in(path, std::ios::in | std::ios::binary);
    if (!in)
        throwImportError();
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    // A resource's size is passed on in 32 bits, so 4294967295 bytes are accepted and one more is
    // refused. A failed tellg gives -1 and ends here too.
    if (size < 0 || size > std::numeric_limits<std::uint32_t>::max())
        throwImportError();
    std::unique_ptr<std::uint8_t[]> data;
    // An empty file is valid: it becomes a null array with size 0.
    if (size > 0) {
        data.reset(new std::uint8_t[static_cast<std::size_t>(size)]);
        in.read(reinterpret_cast<char*>(data.get()), size);
        if (in.gcount() != size)
            throwImportError();
    }
    // The resource is touched only once all the bytes are in, so a failed import leaves its former
    // data and name alone.
    resource->setData(std::move(data), static_cast<std::uint32_t>(size));
    // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, which keeps the whole
    // path as the name. It is set before add, which copies it into the entry.
    resource->setName(path.substr(path.find_last_of("/\\") + 1));
    add(resource);
    return true;
}

void ResourceReaderQBC::open(const std::string& fileName)
{
    m_format->load(fileName);
}

Ref<Resource> ResourceReaderQBC::get(const std::string& name)
{
    return m_format->find(name);
}

void ResourceWriterQBC::open(const std::string& fileName)
{
    // Cleared first, so a failed open after an earlier good one also stops close from saving.
    m_opened = false;
    m_format->load(fileName);
    m_opened = true;
}

void ResourceWriterQBC::close()
{
    // A package that was never loaded must not overwrite the remembered file.
    if (!m_opened)
        return;
    // Cleared before saving, so a second close does nothing, even when the save threw.
    m_opened = false;
    m_format->save(m_format->getFileName());
}

void ResourceWriterQBC::put(const Ref<Resource>& resource)
{
    m_format->add(resource);
}

}
