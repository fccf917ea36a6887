#pragma once

#include "core/Ref.h"
#include "core/Resource.h"
#include "core/Streamable.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Core {

// Receives the fraction of the resources read or written, from 0 up to but
// never reaching 1.
class ProgressCallback {
public:
    virtual ~ProgressCallback() = default;
    virtual void progress(float fraction) = 0;
};

// The resource package: a ten-byte header, then every resource as a streamed
// object. A file name containing ".qbz" goes through the gzip streams.
class QBCFormat : public Streamable {
public:
    struct Header {
        std::array<char, 4> magic{};
        std::uint8_t version = 0;
        std::uint8_t properties = 0;
        std::uint32_t count = 0;
    };

    struct Entry {
        // The resource's name when it was added; lookups compare this copy.
        std::string name;
        // Stream position before the resource was last written; all ones
        // where the stream cannot tell. Never stored.
        std::uint32_t offset = 0;
        Ref<Resource> resource;
    };

    QBCFormat();
    ~QBCFormat() override;

    // Takes ownership of both (either may be null) and deletes the ones held
    // before, except any of them passed again.
    void setProgressCallbacks(ProgressCallback* readProgress, ProgressCallback* writeProgress);

    // What a player asks of its reading: each resource lets its bytes go
    // right after its own read made what they make, unless it plays from
    // them (Resource::playsFromData). Off by default, as a package read to
    // be updated and saved back needs them all.
    void setReleasesReadData(bool release) { m_releasesReadData = release; }

    // Entries read before a failure stay; the file name changes only on success.
    void load(const std::string& fileName);
    // Writes to a temporary file beside the target and renames it over the
    // target only when everything was written, so a failed save leaves the
    // package that was there.
    void save(const std::string& fileName);

    void read(std::istream& in) override;
    // Sorts the entries by load order and records their offsets.
    void write(std::ostream& out) const override;

    void add(const Ref<Resource>& resource);
    void remove(const Ref<Resource>& resource);
    // True for an empty handle.
    bool contains(const Ref<Resource>& resource) const;
    Ref<Resource> find(const std::string& name) const;
    void clear() { m_entries.clear(); }
    const std::string& getFileName() const { return m_fileName; }
    const Header& getHeader() const { return m_header; }
    const std::vector<Entry>& getEntries() const { return m_entries; }
    // Stable: equal load orders keep their relative order.
    void sortByLoadOrder();

    // A regular file becomes a new resource named after the last part of the
    // path ('/' or '\\'); throws "unable to import resource".
    Ref<Resource> importFile(const std::string& path);
    bool importInto(const Ref<Resource>& resource, const std::string& path);

    template <class Function>
    void forEachResource(Function function) const
    {
        for (std::size_t i = 0; i < m_entries.size(); ++i)
            function(Ref<Resource>(m_entries[i].resource));
    }

private:
    std::string m_fileName = "default.qbc";
    // Writing sets the header, orders the entries and records their offsets.
    mutable Header m_header;
    mutable std::vector<Entry> m_entries;
    ProgressCallback* m_readProgress = nullptr;
    ProgressCallback* m_writeProgress = nullptr;
    bool m_releasesReadData = false;
    // Each callback once, even when it serves both directions.
    std::vector<std::unique_ptr<ProgressCallback>> m_ownedCallbacks;
};

// Opens a package and gets resources from it by name.
class ResourceReader : public Countable {
public:
    virtual void open(const std::string& fileName) = 0;
    virtual void close() = 0;
    virtual Ref<Resource> get(const std::string& name) = 0;
};

// Opens a package and puts resources into it; close stores it.
class ResourceWriter : public Countable {
public:
    virtual void open(const std::string& fileName) = 0;
    virtual void close() = 0;
    virtual void put(const Ref<Resource>& resource) = 0;
};

class ResourceReaderQBC : public ResourceReader {
public:
    explicit ResourceReaderQBC(Ref<QBCFormat> format) : m_format(std::move(format)) {}

    void open(const std::string& fileName) override;
    void close() override {}
    Ref<Resource> get(const std::string& name) override;

private:
    Ref<QBCFormat> m_format;
};

// Updates an existing package: open loads it, close saves it back, but only
// after an open that succeeded.
class ResourceWriterQBC : public ResourceWriter {
public:
    explicit ResourceWriterQBC(Ref<QBCFormat> format) : m_format(std::move(format)) {}

    void open(const std::string& fileName) override;
    void close() override;
    void put(const Ref<Resource>& resource) override;

private:
    Ref<QBCFormat> m_format;
    bool m_opened = false;
};

}
