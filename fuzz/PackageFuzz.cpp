// Loads the input as a resource package with every class registered so far:
// from memory as the plain form, once through a stream that can seek and once
// through one that cannot (as a gzip stream cannot); an input with the gzip
// magic goes through a file and the gzip stream, as a ".qbz" load does. A
// package that loads must write back the same bytes after a second read.
//
// The input's hash picks whether it is also read as the player reads it,
// letting each resource's bytes go after its read (but a music candidate's),
// through one of the two streams (or the gzip file). That read must end as
// the plain one did, with the same resources; each must hold no bytes after
// it but those it plays from, and a package that let any bytes go must refuse
// to be written, naming a resource, where one that let none go writes the
// plain read's bytes. The seeds "player.qbc" and "player.qbz" (the writer's
// package of a picture, music and a LightWave object) hash to that read.
#include "core/CreatorRegistry.h"
#include "core/Package.h"
#include "efx/Classes.h"
#include "img/ImageManager.h"
#include "math/Classes.h"
#include "sg/Classes.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The bytes of a string, readable once from the start, without seeking.
class UnseekableBuffer : public std::streambuf {
public:
    explicit UnseekableBuffer(std::string data) : m_data(std::move(data))
    {
        setg(m_data.data(), m_data.data(), m_data.data() + m_data.size());
    }

private:
    std::string m_data;
};

// The file a gzip input goes through, kept open and rewritten in place (a
// truncating open per input costs more than the load), in a directory of its
// own that goes when the process ends.
struct GzipInput {
    std::filesystem::path dir;
    std::string name;
    int descriptor = -1;
    ~GzipInput()
    {
        if (descriptor >= 0)
            ::close(descriptor);
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
};

const GzipInput& gzipInput()
{
    static const GzipInput s_input = [] {
        Core::CreatorRegistry::instance().registerCoreClasses();
        Math::registerClasses();
        SG::registerClasses();
        EFX::registerClasses();
        // Registers the image resource.
        Img::ImageManager::instance();
        const auto dir = std::filesystem::temp_directory_path() /
                         ("tavro-package-fuzz-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        const std::string name = (dir / "input.qbz").string();
        return GzipInput{dir, name, ::open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)};
    }();
    return s_input;
}

void require(bool condition)
{
    if (!condition)
        std::abort();
}

void rewrite(const GzipInput& input, const std::uint8_t* data, std::size_t size)
{
    require(::pwrite(input.descriptor, data, size, 0) == static_cast<ssize_t>(size) &&
            ::ftruncate(input.descriptor, static_cast<off_t>(size)) == 0);
}

// FNV-1a: every byte of the input counts, as every byte of a package does.
std::uint32_t hashOf(const std::uint8_t* data, std::size_t size)
{
    std::uint32_t hash = 2166136261u;
    for (std::size_t i = 0; i < size; ++i)
        hash = (hash ^ data[i]) * 16777619u;
    return hash;
}

std::string written(const Core::QBCFormat& format)
{
    std::ostringstream out;
    format.write(out);
    return out.str();
}

// What a plain read ended with: the resources it read, in its order, and the
// bytes the package wrote, or the reason it failed.
struct PlainRead {
    std::optional<std::string> failure;
    struct Entry {
        std::string name;
        std::uint32_t size = 0;
    };
    std::vector<Entry> entries;
    std::string bytes;
};

void checkRoundTrip(const Core::QBCFormat& format, PlainRead& plain)
{
    for (const Core::QBCFormat::Entry& entry : format.getEntries())
        plain.entries.push_back(PlainRead::Entry{entry.name, entry.resource->getSize()});
    plain.bytes = written(format);
    Core::Ref<Core::QBCFormat> again(new Core::QBCFormat);
    std::istringstream in(plain.bytes);
    again->read(in);
    require(written(*again) == plain.bytes);
}

// Reads with read, the bytes let go as the player lets them when releases
// is set; the failure, if any.
std::optional<std::string> readInto(Core::QBCFormat& format, bool releases,
                                    const std::function<void(Core::QBCFormat&)>& read)
{
    format.setReleasesReadData(releases);
    try {
        read(format);
    } catch (const std::runtime_error& error) {
        return std::string(error.what());
    }
    return std::nullopt;
}

PlainRead checkPlain(const std::function<void(Core::QBCFormat&)>& read)
{
    PlainRead plain;
    Core::Ref<Core::QBCFormat> format(new Core::QBCFormat);
    plain.failure = readInto(*format, false, read);
    if (!plain.failure)
        checkRoundTrip(*format, plain);
    return plain;
}

// The same bytes read as the player reads them, against the plain read.
void checkReleasing(const PlainRead& plain, const std::function<void(Core::QBCFormat&)>& read)
{
    Core::Ref<Core::QBCFormat> format(new Core::QBCFormat);
    const std::optional<std::string> failure = readInto(*format, true, read);
    require(failure == plain.failure);
    if (failure)
        return;
    const std::vector<Core::QBCFormat::Entry>& entries = format->getEntries();
    require(entries.size() == plain.entries.size());
    bool letGo = false;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Core::Resource& resource = *entries[i].resource;
        require(entries[i].name == plain.entries[i].name);
        if (resource.playsFromData() || plain.entries[i].size == 0) {
            require(resource.getSize() == plain.entries[i].size);
        } else {
            require(!resource.getData() && resource.getSize() == 0);
            letGo = true;
        }
    }
    // The refusal to store a record without the bytes its read was given.
    try {
        const std::string bytes = written(*format);
        require(!letGo && bytes == plain.bytes);
    } catch (const std::runtime_error& error) {
        require(letGo && std::string(error.what()).rfind("unable to write resource \"", 0) == 0);
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const GzipInput& gzip = gzipInput();
    const std::uint32_t hash = hashOf(data, size);
    const bool releases = (hash & 1) != 0;
    if (size >= 2 && data[0] == 0x1f && data[1] == 0x8b) {
        rewrite(gzip, data, size);
        const auto load = [&gzip](Core::QBCFormat& format) { format.load(gzip.name); };
        const PlainRead plain = checkPlain(load);
        if (releases)
            checkReleasing(plain, load);
        return 0;
    }
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const auto seekable = [&bytes](Core::QBCFormat& format) {
        std::istringstream in(bytes);
        format.read(in);
    };
    const auto unseekable = [&bytes](Core::QBCFormat& format) {
        UnseekableBuffer buffer(bytes);
        std::istream in(&buffer);
        format.read(in);
    };
    const PlainRead fromSeekable = checkPlain(seekable);
    const PlainRead fromUnseekable = checkPlain(unseekable);
    // As the player reads "demo.qbc" from a file, or the gzip stream that
    // cannot seek.
    if (releases) {
        if (hash & 2)
            checkReleasing(fromUnseekable, unseekable);
        else
            checkReleasing(fromSeekable, seekable);
    }
    return 0;
}
