#pragma once

#include "core/Property.h"

#include <array>
#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace Core {

// The names of the resources whose bytes play while the show runs, the
// music's candidates: those holding ".mp3" or ".ogg", as written.
bool isMusicName(std::string_view name);

// A named block of raw bytes described by its own property list; the base of
// every resource kind. Kinds build their contents inside read.
class Resource : public PropertyList {
public:
    Resource() = default;
    // Gives back what its read put into the process's libraries.
    ~Resource() override;
    Resource(const Resource&) = delete;
    Resource& operator=(const Resource&) = delete;

    const std::string& getName() const { return m_name; }
    void setName(const std::string& name) { m_name = name; }

    // Takes ownership of the array; the one held before is freed.
    void setData(std::unique_ptr<std::uint8_t[]> data, std::uint32_t size);
    const std::uint8_t* getData() const { return m_data.get(); }
    std::uint32_t getSize() const { return m_size; }
    // Lets the stored bytes go once what they make is made, keeping the tie
    // to what its read made: getData is null and getSize 0 after, and a
    // write then throws rather than store a record without them (a resource
    // that held no bytes still writes). New data or a read takes it back.
    void releaseData();
    // Empty unless releaseData let bytes go that nothing gave back since;
    // then the refusal of whatever needs them, in one wording for all:
    // unable to <action> resource "<name>": its bytes were let go after its
    // read. A write throws it with "write".
    std::string releasedDataRefusal(std::string_view action) const;
    // Whether its bytes are what something plays from while the show runs,
    // so that a reading that lets bytes go keeps them: a music candidate's,
    // until the music is chosen.
    virtual bool playsFromData() const;

    std::int32_t getLoadOrder() const { return m_loadOrder; }
    // Negative values are stored as 0.
    void setLoadOrder(std::int32_t loadOrder) { m_loadOrder = loadOrder < 0 ? 0 : loadOrder; }
    bool lessByLoadOrder(const Resource& other) const { return m_loadOrder < other.m_loadOrder; }

    // Reading anew first gives back what the last read made.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

    // The bytes of the package's memory total that what its read made holds
    // (decoded pictures, their textures, a font's glyphs); the raw bytes,
    // which the package file bounds, are not counted.
    virtual std::uint64_t chargedBytes() const { return 0; }

    // Takes out of the process's libraries what reading it put there, latest
    // first; also when the resource goes, so that a package's images, fonts,
    // programs, textures, meshes and scenes go with it.
    void releaseProducts();

protected:
    // What takes an entry its read made out of a library again: a cache
    // never outlives what it was built from. It may run from this base's
    // destructor, so it never touches the kind's own members.
    void whenReleased(std::function<void()> release);

    // The record as write stores it, but under the given name: a kind with
    // one fixed name writes that one whatever setName was given. Throws for
    // a resource whose bytes were let go.
    void writeRecord(std::ostream& out, const std::string& name) const;

private:
    std::int32_t m_loadOrder = 0;
    std::string m_name;
    std::unique_ptr<std::uint8_t[]> m_data;
    std::uint32_t m_size = 0;
    bool m_dataReleased = false;
    std::vector<std::function<void()>> m_releases;
};

using ResourceCreator = TypedCreator<Resource>;

// The header some kinds store after the record: four magic bytes, a version
// byte and a flags byte.
struct ResourceHeader {
    std::array<std::uint8_t, 4> magic{};
    std::uint8_t version = 0;
    std::uint8_t flags = 0;

    // Throws cutMessage when the six bytes do not all come; all stays zero then.
    void read(std::istream& in, const char* cutMessage);
    // Tests the magic, then the version, then the flags against wanted's.
    void expect(const ResourceHeader& wanted, const char* badMagic, const char* badVersion,
                const char* badFlags) const;
    void write(std::ostream& out) const;
};

}
