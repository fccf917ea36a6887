/*
 * Checks the package format from its header bytes to whole files: reading, writing, saving through
 * a temporary file, importing, progress reports, and the memory rules for what a read holds.
 * Expected files are built by hand with header() and storedResource() and compared byte for byte
 * with what the format writes. Names containing ".qbz" are saved through gzip, others plain, and
 * many tests run once for each kind. Failure tests look at the state left behind as well as the
 * message: the entries, the remembered file name and the file on disk.
 */
#include "core/GzStream.h"
#include "core/MemoryTotal.h"
#include "core/Package.h"
#include "RegistryFixture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <zlib.h>

using TestSupport::appendString;
using TestSupport::appendU32;
using TestSupport::bytes;
using TestSupport::expectRuntimeError;
using TestSupport::hex;
using TestSupport::readFile;
using TestSupport::writeFile;

namespace {

// Given when the next stored object is not a Resource, and also when the stream ends where one
// should start.
const char* const kResourceError =
    "unable to read class Core::Resource but found class Core::Streamable *";

// Records every fraction and its own destruction.
class RecordingProgress : public Core::ProgressCallback {
public:
    // Holds references, since the format deletes the recorder and the tests look at the results
    // from outside.
    RecordingProgress(std::vector<float>& fractions, int& destroyed)
        : m_fractions(fractions), m_destroyed(destroyed) {}
    ~RecordingProgress() override { ++m_destroyed; }
    void progress(float fraction) override { m_fractions.push_back(fraction); }

private:
    std::vector<float>& m_fractions;
    int& m_destroyed;
};

// A resource kind that nobody registered.
class UnregisteredResource : public Core::Resource {};

Core::Ref<Core::Resource> makeResource(const std::string& name, const std::string& data = "",
                                       std::int32_t loadOrder = 0)
{
    Core::Ref<Core::Resource> resource(new Core::Resource);
    resource->setName(name);
    resource->setLoadOrder(loadOrder);
    // With empty data setData() is not called, so such a resource keeps the state it was
    // constructed with.
    if (!data.empty()) {
        // The resource takes over this array, so the bytes are copied into one made for it.
        std::unique_ptr<std::uint8_t[]> bytes(new std::uint8_t[data.size()]);
        std::memcpy(bytes.get(), data.data(), data.size());
        resource->setData(std::move(bytes), static_cast<std::uint32_t>(data.size()));
    }
    return resource;
}

std::string header(std::uint32_t count)
{
    // Ten bytes: the four-letter signature, a version byte of 0x10, a properties byte of 0, then
    // the count in four bytes.
    std::string out = "QBFS" + bytes({0x10, 0x00});
    appendU32(out, count);
    return out;
}

// One plain resource as stored in a package.
std::string storedResource(const std::string& name, const std::string& data)
{
    // The order is class name, a zero, the resource's name, the size of its data and then the
    // data.
    std::string out;
    appendString(out, "Resource");
    appendU32(out, 0);
    appendString(out, name);
    appendU32(out, static_cast<std::uint32_t>(data.size()));
    return out + data;
}

class PackageTest : public RegistryFixture {
protected:
    // Three resources, one with a property, in the order they were added.
    static Core::Ref<Core::QBCFormat> samplePackage()
    {
        Core::Ref<Core::QBCFormat> format(new Core::QBCFormat);
        // The track is added first but has the highest load order, so writing puts it behind the
        // font and the music.
        format->add(makeResource("track.efx", "track bytes", 100000));
        Core::Ref<Core::Resource> font = makeResource("font.ttf", std::string(700, 'f'));
        font->add(Core::Ref<Core::Property>(new Core::IntegerProperty("Height", 12)));
        format->add(font);
        format->add(makeResource("music.ogg", "", 0));
        return format;
    }

    static std::string serialized(const Core::QBCFormat& format)
    {
        // Though the format is const here, write() sorts its entries and fills in their offsets,
        // which tests look at afterwards.
        std::ostringstream out;
        format.write(out);
        return out.str();
    }

    std::string path(const std::string& name) const { return m_dir.file(name).string(); }

    TestSupport::TempDir m_dir;
};

TEST_F(PackageTest, EmptyPackageIsTheHeader)
{
    Core::QBCFormat format;
    EXPECT_EQ(format.getFileName(), "default.qbc");
    EXPECT_EQ(hex(serialized(format)), hex(header(0)));

    std::vector<float> fractions;
    int destroyed = 0;
    // The first callback is for reading and the second for writing; either may be null.
    format.setProgressCallbacks(new RecordingProgress(fractions, destroyed), nullptr);
    std::istringstream in(header(0));
    format.read(in);
    EXPECT_TRUE(format.getEntries().empty());
    // Progress is reported once per resource, so an empty package reports nothing, not even a
    // final step.
    EXPECT_TRUE(fractions.empty());
}

TEST_F(PackageTest, HeaderFailuresInTheirOrder)
{
    // The checks run in the order signature, version, properties, count, and the first to fail
    // gives the message. The first case is wrong in three places and still says "Unknown file
    // type"; a missing version byte counts as a wrong version. An empty message marks the stream
    // that must load.
    const struct {
        std::string stream;
        const char* message;
    } cases[] = {
        {"QBFX" + bytes({0x20, 0x01, 0, 0, 0, 0}), "Unknown file type"},
        {"qbfs" + bytes({0x10, 0x00, 0, 0, 0, 0}), "Unknown file type"},
        {"", "Unknown file type"},
        {"QBF", "Unknown file type"},
        {"QBFS" + bytes({0x11, 0x01, 0, 0, 0, 0}), "Unsupported file version"},
        {"QBFS" + bytes({0x20, 0x00, 0, 0, 0, 0}), "Unsupported file version"},
        {"QBFS" + bytes({0x00, 0x00, 0, 0, 0, 0}), "Unsupported file version"},
        {"QBFS", "Unsupported file version"},
        {"QBFS" + bytes({0x10, 0x01, 0, 0, 0, 0}), "Unsupported file properties"},
        {"QBFS" + bytes({0x10, 0xFF}), "Unsupported file properties"},
        {"QBFS" + bytes({0x10, 0x00, 1, 0}), "package header is cut short"},
        {header(1), kResourceError},
        {header(1) + storedResource("a", ""), ""},
    };
    // One object for every case: no header value may carry over.
    Core::QBCFormat format;
    for (const auto& c : cases) {
        std::istringstream in(c.stream);
        if (*c.message)
            expectRuntimeError([&] { format.read(in); }, c.message);
        else
            format.read(in);
    }
}

TEST_F(PackageTest, ReadProgressSeesEachIndexOverTheCount)
{
    std::string stream = header(4);
    for (const char* name : {"a", "b", "c", "d"})
        stream += storedResource(name, name);
    std::vector<float> fractions;
    int destroyed = 0;
    Core::QBCFormat format;
    format.setProgressCallbacks(new RecordingProgress(fractions, destroyed), nullptr);
    std::istringstream in(stream);
    format.read(in);
    // Reported as index over count, so the last of four is 0.75 and 1 is not reached. Quarters are
    // exact in a float, so they can be compared directly.
    EXPECT_EQ(fractions, (std::vector<float>{0.0f, 0.25f, 0.5f, 0.75f}));
    ASSERT_EQ(format.getEntries().size(), 4u);
    EXPECT_EQ(format.getHeader().count, 4u);
    EXPECT_TRUE(format.find("c") == format.getEntries()[2].resource);
}

TEST_F(PackageTest, WritingSortsStablyByLoadOrder)
{
    Core::QBCFormat format;
    // "first" and "second" share load order 0, so their order in the file shows whether the sort
    // is stable.
    const std::int32_t orders[] = {100000, 0, 1000, 0};
    const char* names[] = {"track", "first", "mesh", "second"};
    for (int i = 0; i < 4; ++i)
        format.add(makeResource(names[i], names[i], orders[i]));
    std::vector<float> fractions;
    int destroyed = 0;
    format.setProgressCallbacks(nullptr, new RecordingProgress(fractions, destroyed));

    const std::string stored = serialized(format);
    std::vector<std::string> order;
    // Writing reorders the entries of the format itself, not a copy.
    for (const auto& entry : format.getEntries())
        order.push_back(entry.name);
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second", "mesh", "track"}));
    EXPECT_EQ(fractions, (std::vector<float>{0.0f, 0.25f, 0.5f, 0.75f}));

    std::string expected = header(4);
    std::vector<std::uint32_t> offsets;
    for (const char* name : {"first", "second", "mesh", "track"}) {
        // An offset is the position where a resource's record starts in the plain file. The first
        // is 10, right behind the header.
        offsets.push_back(static_cast<std::uint32_t>(expected.size()));
        expected += storedResource(name, name);
    }
    EXPECT_EQ(hex(stored), hex(expected));
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(format.getEntries()[i].offset, offsets[i]);
}

TEST_F(PackageTest, EntriesHoldEachResourceOnceUnderItsFirstName)
{
    Core::QBCFormat format;
    Core::Ref<Core::Resource> first = makeResource("same");
    Core::Ref<Core::Resource> second = makeResource("same");
    format.add(first);
    format.add(first);
    // Another object under the same name is a separate entry; sameness is judged by object, not by
    // name.
    format.add(second);
    format.add(Core::Ref<Core::Resource>());
    EXPECT_EQ(format.getEntries().size(), 2u);
    EXPECT_TRUE(format.find("same") == first);
    // A null handle counts as contained although adding one made no entry.
    EXPECT_TRUE(format.contains(Core::Ref<Core::Resource>()));

    // Lookups compare the name the resource had when it was added.
    first->setName("renamed");
    EXPECT_TRUE(format.find("renamed") == nullptr);
    EXPECT_TRUE(format.find("same") == first);

    format.remove(first);
    EXPECT_FALSE(format.contains(first));
    // With the first gone, the lookup reaches the second resource of that name.
    EXPECT_TRUE(format.find("same") == second);
    std::vector<Core::Ref<Core::Resource>> seen;
    format.forEachResource([&seen](Core::Ref<Core::Resource> resource) { seen.push_back(resource); });
    EXPECT_EQ(seen.size(), 1u);
    format.clear();
    EXPECT_TRUE(format.getEntries().empty());
}

TEST_F(PackageTest, SavedPackagesReadBackByteForByte)
{
    // "demo.qbz.old" is compressed too: ".qbz" counts anywhere in the name, not just at its end.
    for (const char* name : {"demo.qbc", "demo.qbz", "demo.qbz.old", "plain.bin"}) {
        const Core::Ref<Core::QBCFormat> format = samplePackage();
        // Taken before the save, which must then produce the same bytes.
        const std::string expected = serialized(*format);
        format->save(path(name));
        EXPECT_EQ(format->getFileName(), path(name));
        // The save writes to the target's name with ".tmp" added and then puts that file in place,
        // so none may be left over.
        EXPECT_FALSE(std::filesystem::exists(path(name) + ".tmp"));

        const std::string file = readFile(path(name));
        const bool compressed = std::string(name).find(".qbz") != std::string::npos;
        EXPECT_EQ(compressed ? TestSupport::gunzip(file) : file, expected) << name;
        if (compressed) {
            // A position in the plain data is no place to seek to in a compressed file, so the
            // entries are marked with the highest 32-bit value instead.
            for (const auto& entry : format->getEntries())
                EXPECT_EQ(entry.offset, 0xFFFFFFFFu);
        }

        Core::Ref<Core::QBCFormat> loaded(new Core::QBCFormat);
        // The reader works on the format it is given, so what it opens can be examined through the
        // handle kept here.
        Core::Ref<Core::ResourceReader> reader(new Core::ResourceReaderQBC(loaded));
        reader->open(path(name));
        EXPECT_EQ(loaded->getFileName(), path(name));
        EXPECT_EQ(serialized(*loaded), expected) << name;
        const Core::Ref<Core::Resource> font = reader->get("font.ttf");
        ASSERT_TRUE(font != nullptr);
        EXPECT_EQ(font->getSize(), 700u);
        EXPECT_TRUE(font->find("Height") != nullptr);
        EXPECT_TRUE(reader->get("missing") == nullptr);
        reader->close();
    }
}

TEST_F(PackageTest, OpenFailuresNameTheKind)
{
    Core::QBCFormat format;
    expectRuntimeError([&] { format.load(path("missing.qbz")); }, "Unable to open QBZ file");
    expectRuntimeError([&] { format.load(path("missing.qbc")); }, "Unable to open QBC file");
    const std::string nowhere = path("no/such/dir/demo.qbz");
    expectRuntimeError([&] { format.save(nowhere); }, "Unable to open QBZ file " + nowhere);
    const std::string plainNowhere = path("no/such/dir/demo.qbc");
    expectRuntimeError([&] { format.save(plainNowhere); }, "Unable to open QBC file " + plainNowhere);
    // Neither a failed load nor a failed save changes the remembered name.
    EXPECT_EQ(format.getFileName(), "default.qbc");
}

TEST_F(PackageTest, FailedSaveLeavesThePackageThatWasThere)
{
    for (const char* name : {"keep.qbc", "keep.qbz"}) {
        const Core::Ref<Core::QBCFormat> format = samplePackage();
        format->save(path(name));
        const std::string before = readFile(path(name));

        // The class has no registered name to store, so the write fails part way, after the
        // temporary file has been opened.
        format->add(Core::Ref<Core::Resource>(new UnregisteredResource));
        EXPECT_THROW(format->save(path(name)), std::runtime_error);
        EXPECT_EQ(readFile(path(name)), before) << name;
        EXPECT_FALSE(std::filesystem::exists(path(name) + ".tmp"));
    }

    // Every write fails, though opening worked: the error shows on closing.
    for (const char* name : {"full.qbc", "full.qbz"}) {
        const Core::Ref<Core::QBCFormat> format = samplePackage();
        format->save(path(name));
        const std::string before = readFile(path(name));
        // The save opens its temporary file through this link. That works, but what it writes goes
        // to /dev/full and is refused.
        std::filesystem::create_symlink("/dev/full", path(name) + ".tmp");
        // Skipping the five characters of "full." leaves the extension, which decides the kind
        // named in the message.
        expectRuntimeError([&] { format->save(path(name)); },
                           std::string("Unable to write ") + (name + 5 == std::string("qbz") ? "QBZ" : "QBC") +
                               " file " + path(name));
        // If the failure were missed, the link would have been moved onto the target.
        ASSERT_FALSE(std::filesystem::is_symlink(path(name))) << name;
        EXPECT_EQ(readFile(path(name)), before) << name;
    }

    // A directory in the target's place is a package file that cannot be
    // created: no temporary file is left, and the directory stays as it was.
    for (const char* kind : {"QBC", "QBZ"}) {
        // The third letter of the kind, Z or C, picks the matching extension.
        const std::string target = path(std::string("dir.") + (kind[2] == 'Z' ? "qbz" : "qbc"));
        std::filesystem::create_directory(target);
        // Shows that the contents survive; a file inside also keeps the directory from being
        // removed or replaced as an empty one could be.
        writeFile(target + "/inside", "kept");
        const Core::Ref<Core::QBCFormat> format = samplePackage();
        expectRuntimeError([&] { format->save(target); }, std::string("Unable to open ") + kind + " file " + target);
        EXPECT_FALSE(std::filesystem::exists(target + ".tmp")) << kind;
        EXPECT_EQ(readFile(target + "/inside"), "kept") << kind;
        EXPECT_EQ(format->getFileName(), "default.qbc") << kind;
    }
}

TEST_F(PackageTest, ReusedObjectSeesOnlyTheNewHeader)
{
    Core::QBCFormat format;
    // Loading a good package first gives the object header values that could wrongly stand in for
    // the missing bytes of the short files below.
    samplePackage()->save(path("good.qbc"));
    format.load(path("good.qbc"));
    EXPECT_EQ(format.getEntries().size(), 3u);

    const struct {
        std::string file;
        const char* message;
    } cases[] = {
        {"QB", "Unknown file type"},
        {"QBFS", "Unsupported file version"},
        {"QBFS" + bytes({0x10}), "package header is cut short"},
        {"QBFS" + bytes({0x10, 0x00, 0x03}), "package header is cut short"},
    };
    for (const auto& c : cases) {
        writeFile(path("cut.qbc"), c.file);
        expectRuntimeError([&] { format.load(path("cut.qbc")); }, c.message);
        // A failed load does not bring the earlier three entries back, but the name of the last
        // good file stays.
        EXPECT_TRUE(format.getEntries().empty());
        EXPECT_EQ(format.getFileName(), path("good.qbc"));
    }
}

TEST_F(PackageTest, EveryCutIsACleanError)
{
    const Core::Ref<Core::QBCFormat> sample = samplePackage();
    sample->save(path("whole.qbc"));
    sample->save(path("whole.qbz"));
    for (const char* name : {"whole.qbc", "whole.qbz"}) {
        const std::string whole = readFile(path(name));
        // Skips "whole" and keeps the extension, so the cut file is read as the same kind:
        // "whole.qbz" gives "cut.qbz".
        const std::string cutName = std::string("cut") + (name + 5);
        // Runs from an empty file to one byte short of the whole. For the gzip file the last cuts
        // lose nothing but part of the trailer, and those must fail too, although the packed data
        // is complete.
        for (std::size_t length = 0; length < whole.size(); ++length) {
            writeFile(path(cutName), whole.substr(0, length));
            Core::QBCFormat format;
            EXPECT_THROW(format.load(path(cutName)), std::runtime_error) << name << " cut at " << length;
        }
    }
}

TEST_F(PackageTest, LoadStopsAtTheFirstResourceThatFails)
{
    std::string stream = header(3) + storedResource("a", "1");
    // The second object names a property class where a resource is due; the first was read in full
    // and stays listed.
    appendString(stream, "FloatProperty");
    std::istringstream in(stream);
    Core::QBCFormat format;
    expectRuntimeError([&] { format.read(in); }, kResourceError);
    ASSERT_EQ(format.getEntries().size(), 1u);
    EXPECT_EQ(format.getEntries()[0].name, "a");

    // A count far beyond the file ends at the first missing resource.
    std::istringstream huge(header(0xFFFFFFFF) + storedResource("a", ""));
    expectRuntimeError([&] { format.read(huge); }, kResourceError);
    // The entry is from this read: the one left by the read before was dropped when it began.
    EXPECT_EQ(format.getEntries().size(), 1u);
}

TEST_F(PackageTest, WriterSavesOnlyAfterASuccessfulOpen)
{
    samplePackage()->save(path("pack.qbc"));
    const std::string before = readFile(path("pack.qbc"));

    Core::Ref<Core::QBCFormat> format(new Core::QBCFormat);
    Core::Ref<Core::ResourceWriter> writer(new Core::ResourceWriterQBC(format));
    // Opening loads the three stored resources, put() adds a fourth, and close() is what writes
    // the file.
    writer->open(path("pack.qbc"));
    writer->put(makeResource("added.txt", "new"));
    writer->close();
    EXPECT_EQ(format->getEntries().size(), 4u);
    EXPECT_NE(readFile(path("pack.qbc")), before);

    // The failed open leaves the earlier name remembered; close must not
    // write to it.
    const std::string updated = readFile(path("pack.qbc"));
    EXPECT_THROW(writer->open(path("missing.qbc")), std::runtime_error);
    // Adding still works on the format after the failed open, but close() has no opened package to
    // save.
    writer->put(makeResource("never.txt", "x"));
    writer->close();
    EXPECT_EQ(readFile(path("pack.qbc")), updated);
    EXPECT_FALSE(std::filesystem::exists(path("missing.qbc")));
}

TEST_F(PackageTest, CallbacksAreDeletedOnceAndNeverWhileHeld)
{
    std::vector<float> fractions;
    int destroyed = 0;
    {
        Core::QBCFormat format;
        auto* both = new RecordingProgress(fractions, destroyed);
        // The same object sits in both places, so it may be deleted only when it has left the
        // second of them.
        format.setProgressCallbacks(both, both);
        format.setProgressCallbacks(both, nullptr);
        EXPECT_EQ(destroyed, 0);
        auto* other = new RecordingProgress(fractions, destroyed);
        // The object moves from the reading to the writing side in one call. Deleting the old
        // reader before looking at the new writer would destroy it while it is still wanted.
        format.setProgressCallbacks(other, both);
        EXPECT_EQ(destroyed, 0);
        format.setProgressCallbacks(other, nullptr);
        EXPECT_EQ(destroyed, 1);

        std::istringstream in(header(1) + storedResource("a", ""));
        format.read(in);
        EXPECT_EQ(fractions, std::vector<float>{0.0f});
    }
    // The second recorder was still held, so the format deleted it when it was destroyed.
    EXPECT_EQ(destroyed, 2);
}

TEST_F(PackageTest, ImportNamesTheResourceAfterTheLastPart)
{
    writeFile(path("sound.ogg"), "OggS data");
    writeFile(path("empty.txt"), "");
    const struct {
        std::string path;
        std::string name;
    } cases[] = {
        {path("sound.ogg"), "sound.ogg"},
        {path("empty.txt"), "empty.txt"},
    };
    Core::QBCFormat format;
    for (const auto& c : cases) {
        const Core::Ref<Core::Resource> resource = format.importFile(c.path);
        EXPECT_EQ(resource->getName(), c.name);
        EXPECT_TRUE(format.find(c.name) == resource);
        // The size is given to the string, so data with zero bytes would be compared in full.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(resource->getData()), resource->getSize()),
                  readFile(c.path));
    }

    // Relative names with either separator, or none.
    const std::filesystem::path here = std::filesystem::current_path();
    // The relative names below need a known working directory. It is shared by the whole process,
    // so the old one is put back afterwards.
    std::filesystem::current_path(m_dir.path());
    std::filesystem::create_directory("sub");
    // On a POSIX system a backslash is an ordinary character, so this file lies beside "sub", not
    // in it. The import still cuts the name at the backslash.
    writeFile("sub\\win.txt", "w");
    writeFile("sub/unix.txt", "u");
    writeFile("bare.txt", "b");
    EXPECT_EQ(format.importFile("sub\\win.txt")->getName(), "win.txt");
    EXPECT_EQ(format.importFile("sub/unix.txt")->getName(), "unix.txt");
    EXPECT_EQ(format.importFile("bare.txt")->getName(), "bare.txt");
    std::filesystem::current_path(here);

    const std::size_t before = format.getEntries().size();
    // A directory can be named but not imported as a file, so it is refused with the same message
    // as a missing one.
    for (const std::string& refused : {path("missing.txt"), m_dir.path().string()})
        expectRuntimeError([&] { format.importFile(refused); }, "unable to import resource");
    EXPECT_EQ(format.getEntries().size(), before);

    // A file of 2^32 bytes is one past what a resource's size can say (sparse:
    // it takes no room on the disk). It must be refused by its size alone:
    // reading it would take 4 GiB, so a child held to a little more address
    // space than it maps tries it, and only the refusal lets it pass.
    writeFile(path("huge.bin"), "");
    std::filesystem::resize_file(path("huge.bin"), std::uint64_t{1} << 32);
    EXPECT_EXIT(
        {
            TestSupport::limitAddressSpace(64u << 20);
            std::string outcome = "imported";
            try {
                format.importFile(path("huge.bin"));
            } catch (const std::runtime_error& error) {
                // This handler has to stand before the general one, since runtime_error is itself
                // a std::exception. An allocation that fails under the address limit lands in the
                // other and is reported as "failed".
                outcome = std::string("refused: ") + error.what();
            } catch (const std::exception& error) {
                outcome = std::string("failed: ") + error.what();
            }
            std::fprintf(stderr, "%s\n", outcome.c_str());
            const bool passed =
                outcome == "refused: unable to import resource" && format.getEntries().size() == before;
            std::_Exit(passed ? 0 : 1);
        },
        testing::ExitedWithCode(0), "refused: unable to import resource");

    // Into a resource held already, which takes the file's bytes and name; an
    // empty handle takes nothing and says so.
    const Core::Ref<Core::Resource> held = makeResource("old", "old bytes");
    // The resource was not in the package before; importing into it also lists it there.
    EXPECT_TRUE(format.importInto(held, path("sound.ogg")));
    EXPECT_EQ(held->getName(), "sound.ogg");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(held->getData()), held->getSize()), "OggS data");
    EXPECT_TRUE(format.contains(held));
    const std::size_t entries = format.getEntries().size();
    EXPECT_FALSE(format.importInto(Core::Ref<Core::Resource>(), path("sound.ogg")));
    EXPECT_EQ(format.getEntries().size(), entries);
}

// At each progress call, whether the resource just listed still holds its
// bytes: the read's step for that resource is over by then.
class HeldAtEachStep : public Core::ProgressCallback {
public:
    HeldAtEachStep(const Core::QBCFormat& format, std::vector<bool>& held) : m_format(format), m_held(held) {}
    // Looks at the last entry, so the resource has to be listed before its progress call is made.
    void progress(float) override { m_held.push_back(m_format.getEntries().back().resource->getData() != nullptr); }

private:
    const Core::QBCFormat& m_format;
    std::vector<bool>& m_held;
};

// Only a reading that asks lets bytes go, each resource's at its own step
// but the music candidates'; a read that fails on the way leaves those read
// before it listed, with theirs gone.
TEST_F(PackageTest, AReadingThatAsksLetsEachResourcesBytesGoAtItsStep)
{
    // "intro.mp3.bak" is a music candidate although it ends in another extension, so the music
    // check must look for ".mp3" inside the name.
    const std::vector<std::string> names = {"a.bin", "tune.ogg", "b.png", "intro.mp3.bak", "c.txt"};
    std::string stream = header(static_cast<std::uint32_t>(names.size()));
    for (const std::string& name : names)
        stream += storedResource(name, "bytes of " + name);
    // The same stream is read both ways, so the setting alone makes the difference.
    for (bool releases : {false, true}) {
        SCOPED_TRACE(releases ? "releasing" : "keeping");
        std::vector<bool> held;
        Core::QBCFormat format;
        format.setProgressCallbacks(new HeldAtEachStep(format, held), nullptr);
        format.setReleasesReadData(releases);
        std::istringstream in(stream);
        format.read(in);
        ASSERT_EQ(format.getEntries().size(), names.size());
        // With releasing off, everything stays; with it on, just the two music candidates at
        // positions 1 and 3 do.
        const std::vector<bool> kept = {!releases, true, !releases, true, !releases};
        // The callback saw these values during the read. The loop below checks the same resources
        // afterwards, so bytes that went only at the end of the read would fail here.
        EXPECT_EQ(held, kept);
        for (std::size_t i = 0; i < names.size(); ++i) {
            const Core::Resource& resource = *format.getEntries()[i].resource;
            EXPECT_EQ(resource.getData() != nullptr, kept[i]) << names[i];
            if (kept[i]) {
                EXPECT_EQ(std::string(reinterpret_cast<const char*>(resource.getData()), resource.getSize()),
                          "bytes of " + names[i]);
            }
        }

        // Announces three resources but has two, then an object of the wrong class. The setting
        // still holds for this second read on the same format.
        std::string cut = header(3) + storedResource("a.bin", "1") + storedResource("tune.ogg", "2");
        appendString(cut, "FloatProperty");
        std::istringstream cutIn(cut);
        expectRuntimeError([&] { format.read(cutIn); }, kResourceError);
        ASSERT_EQ(format.getEntries().size(), 2u);
        EXPECT_EQ(format.getEntries()[0].resource->getData() != nullptr, !releases);
        EXPECT_TRUE(format.getEntries()[1].resource->getData());
    }
}

// A package read by a player, saved back: the resource whose bytes went
// stops the save, and the file that was there stays.
TEST_F(PackageTest, SavingWhatLetItsBytesGoFailsAndKeepsTheFile)
{
    for (const char* name : {"keep.qbc", "keep.qbz"}) {
        samplePackage()->save(path(name));
        const std::string before = readFile(path(name));
        Core::Ref<Core::QBCFormat> format(new Core::QBCFormat);
        format->setReleasesReadData(true);
        format->load(path(name));
        // The font has load order 0 and its 700 bytes are gone, so it is the resource the save
        // stops at and names.
        expectRuntimeError([&] { format->save(path(name)); },
                           "unable to write resource \"font.ttf\": its bytes were let go after its read");
        EXPECT_EQ(readFile(path(name)), before) << name;
        EXPECT_FALSE(std::filesystem::exists(path(name) + ".tmp")) << name;
    }
}

// A resource kind whose read charges the number its eight bytes hold, as a
// picture or a grid charges what its header asks for.
class ChargingResource : public Core::Resource {
public:
    void read(std::istream& in) override
    {
        // The base read has to come first: it fills in the data that holds the number and the name
        // used in a refusal.
        Core::Resource::read(in);
        std::uint64_t bytes = 0;
        // Data of another size leaves the number at 0, so such a resource charges nothing.
        if (getSize() == sizeof bytes)
            std::memcpy(&bytes, getData(), sizeof bytes);
        // A refusal throws from here and so ends the package's read before this resource is
        // listed.
        m_charge.set(bytes, Core::MemoryTotal::nameOf(*this, getName()));
    }

private:
    // Gives its bytes back to the total when the resource is destroyed.
    Core::MemoryCharge m_charge;
};

std::string storedCharge(const std::string& name, std::uint64_t bytes)
{
    // The low half of the number goes before the high half. Together they make eight bytes in
    // little-endian order, which the memcpy in read() takes over as they are.
    std::string out;
    appendString(out, "ChargingResource");
    appendU32(out, 0);
    appendString(out, name);
    appendU32(out, 8);
    appendU32(out, static_cast<std::uint32_t>(bytes));
    appendU32(out, static_cast<std::uint32_t>(bytes >> 32));
    return out;
}

// The last resource of a package needs exactly the room the others left, or
// one byte more: the first loads with the total full, the second is refused
// naming it, with the resource before it read.
TEST_F(PackageTest, AResourceNeedingExactlyTheRoomLeftLoadsAndOneByteMoreIsRefused)
{
    // Done in this test, as the core classes do not include it; without the name the stored
    // records could not be created.
    Core::CreatorRegistry::instance().registerClass<ChargingResource>("ChargingResource");
    const std::uint64_t most = Core::MemoryTotal::kLimit - 1000;
    std::istringstream fits(header(2) + storedCharge("most", most) + storedCharge("last", 1000));
    Core::QBCFormat format;
    ASSERT_NO_THROW(format.read(fits));
    EXPECT_EQ(format.getEntries().size(), 2u);
    // Limit - 1000 plus 1000 is exactly the limit.
    EXPECT_EQ(Core::MemoryTotal::getRoom(), 0u);

    // The same format is read into again. The first package's charges must not count against this
    // one, or "most" itself would be refused.
    std::istringstream past(header(2) + storedCharge("most", most) + storedCharge("last", 1001));
    // The class name is split into words as for other charges, and 1001 bytes are rounded up to 1
    // KiB.
    expectRuntimeError([&] { format.read(past); },
                       "charging resource \"last\" needs 1 KiB, past the package's 1024 MiB of memory");
    ASSERT_EQ(format.getEntries().size(), 1u);
    EXPECT_EQ(format.getEntries()[0].name, "most");
}

// A gzip member of one stored deflate block: the data and 23 bytes.
std::string storedMember(const std::string& data)
{
    // A stored block keeps its length in 16 bits, so the data may be at most 65535 bytes long; the
    // largest used below is 65514.
    const auto size = static_cast<int>(data.size());
    std::string out = bytes({0x1f, 0x8b, 0x08, 0, 0, 0, 0, 0, 0, 0xff});
    // The byte 1 marks a final stored block; its length follows, low byte first, and then the
    // length with its bits flipped. 65511 is 0xFFE7 and gives E7 FF 18 00. These five bytes, the
    // ten above and the eight of checksum and size make the 23.
    out += bytes({0x01, size & 0xff, size >> 8, ~size & 0xff, (~size >> 8) & 0xff});
    out += data;
    appendU32(out, static_cast<std::uint32_t>(
                       crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()))));
    appendU32(out, static_cast<std::uint32_t>(data.size()));
    return out;
}

// A resource past the first read's 1 MiB is checked against what the gzip
// file can hold. The last member's trailer tells only its own size, so the
// member before it must be found by the scan for member starts, which reads
// the file in blocks of 64 KiB from byte 1; the second member starts at each
// side of the first block's end, and no third follows (the scan would find
// that one wherever it lay).
TEST_F(PackageTest, AQbzWhoseSecondMemberStartsAtTheScansBlockEdgeReadsWhole)
{
    // 1,310,720 bytes, which is 256 KiB more than the first read of 1 MiB takes.
    std::string data(5 * 256 * 1024, '\0');
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>('a' + i % 26);
    Core::QBCFormat written;
    written.add(makeResource("big.bin", data));
    const std::string package = serialized(written);
    // From byte 1 the first block covers bytes 1 to 65536. A three-byte member start at 65534 just
    // fits, one at 65535 or 65536 is split between two blocks, and one at 65537 begins the next
    // block.
    for (std::size_t second : {65534, 65535, 65536, 65537}) {
        SCOPED_TRACE("second member at byte " + std::to_string(second));
        // The first member adds 23 bytes to its data, so with this much data it ends exactly where
        // the second has to start.
        const std::size_t head = second - 23;
        const std::string rest = package.substr(head);
        {
            Core::gzofstream out(path("rest.gz").c_str(), std::ios::out | std::ios::binary);
            out.write(rest.data(), static_cast<std::streamsize>(rest.size()));
        }
        const std::string file = storedMember(package.substr(0, head)) + readFile(path("rest.gz"));
        // Checks the built file, not the format: a chance match of the three bytes elsewhere would
        // let the test pass without trying the block's edge.
        ASSERT_EQ(file.find("\x1f\x8b\x08", 1), second) << "no earlier member start";
        ASSERT_EQ(file.find("\x1f\x8b\x08", second + 1), std::string::npos) << "no later one";
        writeFile(path("members.qbz"), file);

        Core::QBCFormat format;
        ASSERT_NO_THROW(format.load(path("members.qbz")));
        ASSERT_EQ(format.getEntries().size(), 1u);
        const Core::Resource& resource = *format.getEntries()[0].resource;
        // Must hold before the memcmp, which reads data.size() bytes from the resource.
        ASSERT_EQ(resource.getSize(), data.size());
        EXPECT_EQ(std::memcmp(resource.getData(), data.data(), data.size()), 0);
    }
}

}
