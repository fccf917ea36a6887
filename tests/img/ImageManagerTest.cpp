/*
 * Checks how packed picture bytes become images that the manager holds and finds by name or alias.
 * Helpers build small DDS, PNG and JPEG strings and wrap them in resources. These reach the
 * manager through its load calls, through a reader that looks them up by name, or by reading a
 * stored image resource, which loads its picture as part of the read. The manager and the creator
 * registry are singletons, so the fixture sets them up and destroys them around each of its tests.
 * Cube maps add an order of their own: the faces must be loaded before the description that names
 * them is read.
 */
#include "img/ImageManager.h"

#include "core/CreatorRegistry.h"
#include "core/Property.h"
#include "img/ImageLoaderDDS.h"
#include "img/ImageLoaderJPEG.h"
#include "img/ImageLoaderPNG.h"
#include "img/ImageLoaderStub.h"
#include "img/ImageResource.h"

#include "ImageFixtures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

using ImageFixtures::makeResource;
using Img::Image;
using Img::ImageManager;
using Img::PixelFormat;

namespace {

// The resources a test read, held as a package holds them: their images
// stay in the manager while they last.
std::vector<Core::Ref<Core::Resource>> s_read;

class ImageManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both singletons are ready before a test body runs, so that a stored image resource can
        // be turned back into an object: by then the registry finds a creator for ImageResource.
        Core::CreatorRegistry::instance().registerCoreClasses();
        ImageManager::instance().init();
    }
    void TearDown() override
    {
        // The resources go first: an image resource takes its picture out of the manager when it
        // is released, so the list is emptied while the manager still exists.
        s_read.clear();
        ImageManager::destroy();
        Core::CreatorRegistry::destroyInstance();
    }
};

// One byte per pixel and no padding between rows: a 4 x 4 picture is the header followed by 16
// bytes of value 1.
std::string ddsBytes(std::uint32_t width, std::uint32_t height)
{
    ImageFixtures::DdsHeader header;
    header.width = width;
    header.height = height;
    header.bitCount = 8;
    return ImageFixtures::ddsHeader(header) + std::string(std::size_t(width) * height, '\x01');
}

// A grey picture with one byte per pixel, each of value 7. Tests that ask for another format
// thereby also show that the loader converts.
std::string pngBytes(std::uint32_t width, std::uint32_t height)
{
    ImageFixtures::PngPicture picture;
    picture.width = width;
    picture.height = height;
    picture.colourType = PNG_COLOR_TYPE_GRAY;
    picture.pixels.assign(std::size_t(width) * height, 7);
    return ImageFixtures::writePng(picture);
}

// Swaps the named property for a new string one. The old one is removed first, so the resource
// does not hold two properties of one name.
void setString(Core::Resource& resource, const char* name, const std::string& value)
{
    Core::Ref<Core::Property> property = resource.find(name);
    resource.remove(property);
    resource.add(Core::Ref<Core::Property>(new Core::StringProperty(name, value)));
}

void setBytes(Core::Resource& resource, const std::string& bytes)
{
    // The array is one byte longer than the content, so even an empty text gets an array with an
    // element in it. The size passed to setData leaves that byte out.
    std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[bytes.size() + 1]);
    std::copy(bytes.begin(), bytes.end(), copy.get());
    resource.setData(std::move(copy), static_cast<std::uint32_t>(bytes.size()));
}

// The stored form of an image resource, as a package holds it.
std::string storedResource(const std::string& name, const std::string& bytes, const std::string& type,
                           const std::string& alias = "alias-name")
{
    Core::Ref<Img::ImageResource> resource(new Img::ImageResource);
    resource->setName(name);
    setBytes(*resource, bytes);
    // Type decides which kind of image the read makes, and Alias is the second name the manager
    // finds it by. Format is not touched, so it keeps its default of 7.
    setString(*resource, "Type", type);
    setString(*resource, "Alias", alias);
    std::ostringstream out;
    Core::writeObject(out, resource);
    return out.str();
}

// The read itself loads the picture into the manager, which is the effect the tests look for. The
// resource is kept in s_read because dropping it here would take the picture out again. When the
// read throws, nothing is added to the list.
void readStored(const std::string& stored)
{
    std::istringstream in(stored);
    s_read.push_back(Core::readObject<Core::Resource>(in));
}

// Runs the action and gives the message of the runtime_error it throws, or an empty string when it
// returns normally, so that a table can hold both outcomes in one column. An exception of any
// other type passes through and fails the test. The parameter is a plain function pointer, which
// readStored and readCube fit as they are.
std::string errorOf(void (*action)(const std::string&), const std::string& argument)
{
    try {
        action(argument);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "";
}

}

// A loader takes an extension in all lower or all upper case, not mixed: a.Png is refused. What
// counts is the text after the last dot, so a.bak.png is a PNG and a.png.bak is not, and a name
// without a dot has no extension even when it reads png.
TEST(ImageLoaderExtensions, MatchTheLastExtensionExactly)
{
    Img::ImageLoaderPNG png;
    Img::ImageLoaderJPEG jpeg;
    Img::ImageLoaderDDS dds;
    Img::ImageLoaderTARGA targa;
    Img::ImageLoaderTIFF tiff;
    struct Case {
        const Img::ImageLoader* loader;
        const char* name;
        bool accepted;
    };
    // The rows a., a.pn and a.jpg:JPG guard against a loose match: a search for the ending as a
    // mere part of a longer list of extensions could let an empty, shortened or joined ending
    // through.
    const Case cases[] = {
        {&png, "a.png", true},
        {&png, "a.PNG", true},
        {&png, "a.Png", false},
        {&png, "a.png.bak", false},
        {&png, "a.bak.png", true},
        {&png, "png", false},
        {&png, "a.", false},
        {&png, "a.pn", false},
        {&jpeg, "a.jpg", true},
        {&jpeg, "a.JPG", true},
        {&jpeg, "a.jpeg", true},
        {&jpeg, "a.JPEG", true},
        {&jpeg, "a.jpg:JPG", false},
        {&dds, "textures/a.dds", true},
        {&dds, "a.DDS", true},
        {&targa, "a.tga", true},
        {&tiff, "a.TIFF", true},
        {&tiff, "a.tif", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.loader->accepts(c.name), c.accepted) << c.loader->getExtensions() << " " << c.name;
}

// Both loaders accept names but return null for each number of dimensions. The bytes are a valid
// PNG, so the null does not come from broken content.
TEST(ImageLoaderExtensions, TargaAndTiffMakeNothing)
{
    const Core::Ref<Core::Resource> resource = makeResource("a.tga", pngBytes(2, 2));
    Img::ImageLoaderTARGA targa;
    Img::ImageLoaderTIFF tiff;
    // The casts give both elements one type. A braced list of two different pointer types has no
    // common type for the loop to deduce.
    for (Img::ImageLoader* loader : {static_cast<Img::ImageLoader*>(&targa), static_cast<Img::ImageLoader*>(&tiff)}) {
        EXPECT_FALSE(loader->load1D(resource, 7));
        EXPECT_FALSE(loader->load2D(resource, 7));
        EXPECT_FALSE(loader->load3D(resource, 7));
    }
}

TEST_F(ImageManagerTest, PicksTheLoaderByExtension)
{
    struct Case {
        const char* name;
        std::string bytes;
        bool made;
    };
    const Case cases[] = {
        {"a.dds", ddsBytes(2, 2), true},
        {"a.png", pngBytes(2, 2), true},
        {"a.PNG", pngBytes(2, 2), true},
        // The extension decides, not the content.
        {"a.JPG", pngBytes(2, 2), false},
        {"a.Png", pngBytes(2, 2), false},
        {"a.tga", pngBytes(2, 2), false},
        {"png", pngBytes(2, 2), false},
    };
    ImageManager& manager = ImageManager::instance();
    // Counts the images that should be in the manager so far. It grows by one for a row that makes
    // an image and by zero otherwise: it reaches 3 after a.PNG and stays there for the last four
    // rows, so a failed load must add nothing.
    std::size_t expectedCount = 0;
    for (const Case& c : cases) {
        const Core::Ref<Image> image = manager.load2D(makeResource(c.name, c.bytes), 7);
        EXPECT_EQ(static_cast<bool>(image), c.made) << c.name;
        expectedCount += c.made;
        // This must stop the test on failure, since the call to back() below needs a list that is
        // not empty.
        ASSERT_EQ(manager.getImages().size(), expectedCount) << c.name;
        if (image) {
            EXPECT_EQ(image->getName(), c.name);
            EXPECT_EQ(manager.getImages().back().get(), image.get());
        }
    }
}

// Loading a name twice keeps both images. The one loaded first answers for a shared name or alias,
// and removing it uncovers the next: once first is gone, a.png gives again and shared gives
// second.
TEST_F(ImageManagerTest, FindsByNameOrAliasFirstLoadedFirst)
{
    ImageManager& manager = ImageManager::instance();
    const Core::Ref<Image> first = manager.load2D(makeResource("a.png", pngBytes(1, 1)), 7);
    const Core::Ref<Image> second = manager.load2D(makeResource("b.png", pngBytes(1, 1)), 7);
    const Core::Ref<Image> again = manager.load2D(makeResource("a.png", pngBytes(1, 1)), 7);
    ASSERT_TRUE(first && second && again);
    first->setAlias("shared");
    second->setAlias("shared");
    EXPECT_EQ(manager.find("a.png").get(), first.get());
    EXPECT_EQ(manager.find("b.png").get(), second.get());
    EXPECT_EQ(manager.find("shared").get(), first.get());
    EXPECT_FALSE(manager.find("c.png"));
    // again has no alias, yet an empty name must not find it.
    EXPECT_FALSE(manager.find(""));

    EXPECT_TRUE(manager.contains(again));
    manager.remove(first);
    EXPECT_FALSE(manager.contains(first));
    EXPECT_EQ(manager.find("a.png").get(), again.get());
    EXPECT_EQ(manager.find("shared").get(), second.get());
    // A null reference is not added. The two images counted are second and again, what is left of
    // three after one removal.
    manager.add(Core::Ref<Image>());
    EXPECT_EQ(manager.getImages().size(), 2u);
}

// Destroying the manager drops its references but not an image held elsewhere, so kept stays
// usable. The next call to instance() gives a manager with an empty list.
TEST_F(ImageManagerTest, DestroyForgetsTheImages)
{
    Core::Ref<Image> kept = ImageManager::instance().load2D(makeResource("a.png", pngBytes(1, 1)), 7);
    ImageManager::destroy();
    EXPECT_TRUE(ImageManager::instance().getImages().empty());
    EXPECT_EQ(kept->getName(), "a.png");
}

TEST_F(ImageManagerTest, ImageResourceDefaultsAndRegistration)
{
    EXPECT_TRUE(Core::CreatorRegistry::instance().findCreatorByName("ImageResource"));
    Img::ImageResource resource;
    EXPECT_EQ(resource.getLoadOrder(), 0);
    const auto& properties = resource.getProperties();
    // Stops the test before the indexing below if a property is missing. The casts are to
    // references, so a property of another kind throws instead of giving null.
    ASSERT_EQ(properties.size(), 3u);
    EXPECT_EQ(properties[0]->getName(), "Type");
    EXPECT_EQ(dynamic_cast<Core::StringProperty&>(*properties[0]).getValue(), "2D");
    EXPECT_EQ(properties[1]->getName(), "Format");
    EXPECT_EQ(dynamic_cast<Core::IntegerProperty&>(*properties[1]).getValue(), 7);
    EXPECT_EQ(properties[2]->getName(), "Alias");
    EXPECT_EQ(dynamic_cast<Core::StringProperty&>(*properties[2]).getValue(), "alias-name");
}

// The Type property picks the load to run. A 3D request on a PNG, an unknown type and an empty one
// all make no image, and none of them throws out of the read.
TEST_F(ImageManagerTest, ReadingAnImageResourceLoadsTheKindItNames)
{
    struct Case {
        const char* type;
        const std::type_info* kind;
    };
    const Case cases[] = {
        {"1D", &typeid(Img::Image1D)},
        {"2D", &typeid(Img::Image2D)},
        {"3D", nullptr},
        {"cubemap", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        readStored(storedResource("r.png", pngBytes(3, 2), c.type, "nick"));
        const Core::Ref<Image> image = ImageManager::instance().find("nick");
        if (!c.kind) {
            EXPECT_FALSE(image) << c.type;
            continue;
        }
        ASSERT_TRUE(image) << c.type;
        // Compares the exact dynamic type, so an image of a class derived from the expected one
        // would not pass.
        EXPECT_EQ(typeid(*image), *c.kind) << c.type;
        EXPECT_EQ(image->getName(), "r.png");
        // The resource keeps its default Format of 7, the number of PixelFormat::RGB, so the
        // one-channel PNG is expected in three channels.
        EXPECT_EQ(image->getFormat(), PixelFormat::RGB) << c.type;
        // Each row uses the alias nick and find gives the image loaded first, so a 1D image left
        // behind would answer for the 2D row and for the rows that should find nothing.
        ImageManager::instance().remove(image);
    }
}

// A property counts only when both its name and its kind fit. Format as a float and Type as an
// integer are passed over and Alias is absent, so 2D, 7 and alias-name apply.
TEST_F(ImageManagerTest, PropertiesOfAnotherKindCountAsDefaults)
{
    Core::Ref<Img::ImageResource> resource(new Img::ImageResource);
    resource->setName("k.png");
    setBytes(*resource, pngBytes(2, 2));
    // A new resource already carries the three defaults. They are taken out so that the stored
    // form holds just the two properties of the wrong kind.
    for (const char* name : {"Type", "Format", "Alias"})
        resource->remove(resource->find(name));
    // Were the 4.0 turned into a number, the image would be Luminance, which is format 4. The RGB
    // checked below shows that it is not.
    resource->add(Core::Ref<Core::Property>(new Core::FloatProperty("Format", 4.0f)));
    resource->add(Core::Ref<Core::Property>(new Core::IntegerProperty("Type", 1)));
    std::ostringstream out;
    Core::writeObject(out, resource);
    readStored(out.str());
    const Core::Ref<Image> image = ImageManager::instance().find("alias-name");
    ASSERT_TRUE(image);
    EXPECT_EQ(typeid(*image), typeid(Img::Image2D));
    EXPECT_EQ(image->getFormat(), PixelFormat::RGB);
}

// A package that goes takes its pictures with it; one read anew takes the
// old picture out before the new one comes.
TEST_F(ImageManagerTest, AnImageResourcesPictureLeavesTheManagerWithItOrWhenReadAnew)
{
    const std::string stored = storedResource("r.png", pngBytes(3, 2), "2D", "nick");
    std::istringstream in(stored);
    // Held here and not in s_read, so that the reset below drops the last reference and the
    // resource really goes.
    Core::Ref<Core::Resource> resource = Core::readObject<Core::Resource>(in);
    const Core::Ref<Image> first = ImageManager::instance().find("nick");
    ASSERT_TRUE(first);
    // The object already exists and reads only its own fields, so the part up to and including the
    // first zero byte, which readObject takes up before them, is cut off.
    std::istringstream again(stored.substr(stored.find('\0') + 1));
    resource->read(again);
    ASSERT_EQ(ImageManager::instance().getImages().size(), 1u);
    // The test still holds first, so its address cannot be reused by the new picture, and
    // different pointers prove a different image.
    EXPECT_NE(ImageManager::instance().find("nick").get(), first.get());
    resource.reset();
    EXPECT_TRUE(ImageManager::instance().getImages().empty());
}

// An error from the DDS loader passes out through the read to the caller. Bad PNG or JPEG bytes
// end in a read that returns normally and has made no image. In all three cases the manager stays
// empty.
TEST_F(ImageManagerTest, DdsErrorsEndTheReadButPictureErrorsDoNot)
{
    EXPECT_EQ(errorOf(readStored, storedResource("bad.dds", "not a dds", "2D")), "This is not an DDS file.");
    EXPECT_EQ(errorOf(readStored, storedResource("bad.png", "not a png", "2D")), "");
    EXPECT_EQ(errorOf(readStored, storedResource("bad.jpg", "not a jpeg", "2D")), "");
    EXPECT_TRUE(ImageManager::instance().getImages().empty());
}

namespace {

// Six loaded faces named f0 to f5, all 4 x 4, and a 2 x 2 one named small,
// an 8 x 4 one named wide and a 4 x 8 one named tall.
void loadFaces()
{
    ImageManager& manager = ImageManager::instance();
    for (int i = 0; i < 6; ++i)
        manager.load2D(makeResource("f" + std::to_string(i) + ".dds", ddsBytes(4, 4)), 7);
    manager.load2D(makeResource("small.dds", ddsBytes(2, 2)), 7);
    manager.load2D(makeResource("wide.dds", ddsBytes(8, 4)), 7);
    manager.load2D(makeResource("tall.dds", ddsBytes(4, 8)), 7);
    // A one-dimensional image, for the case of a face that is not 2-D.
    manager.load1D(makeResource("strip.dds", ddsBytes(4, 1)), 7);
}

// One entry is a token, one separator character and a quoted name in brackets. The gaps between
// entries are a space, a newline with a space, and a tab, so different white space is covered. The
// tokens stand in the order of face indices 0 to 5.
const char* const kSixFaces =
    "posx (\"f0.dds\") negx (\"f1.dds\")\n posy (\"f2.dds\")\tnegy (\"f3.dds\") posz (\"f4.dds\") negz (\"f5.dds\")";

// The description text takes the place of picture bytes. It names faces by their names in the
// manager, so loadFaces has to run first for a cube to come out.
void readCube(const std::string& text)
{
    readStored(storedResource("sky.cube", text, "CubeMap", "sky"));
}

}

// The cube refers to the very images the manager holds, as the equal pointers show, and takes its
// width from them. It is itself added to the manager, under both its name and its alias.
TEST_F(ImageManagerTest, CubeMapDescriptionAssemblesSixLoadedFaces)
{
    loadFaces();
    readCube(kSixFaces);
    const Core::Ref<Image> image = ImageManager::instance().find("sky.cube");
    auto* cube = dynamic_cast<Img::ImageCubeMap*>(image.get());
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(ImageManager::instance().find("sky").get(), image.get());
    EXPECT_EQ(cube->getWidth(), 4);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(cube->getFace(i).get(), ImageManager::instance().find("f" + std::to_string(i) + ".dds").get());
}

// Failures come in two kinds. A description that is incomplete or cannot be read as entries makes
// no cube and raises nothing; an unknown token or a face of the wrong kind or size throws out of
// the read.
TEST_F(ImageManagerTest, CubeMapDescriptionCases)
{
    struct Case {
        const char* what;
        std::string text;
        bool made;
        std::string error;
    };
    // Most broken rows are cut from this good text: the part from " negx" on lacks the posx entry,
    // so another can be put in front, and the part before " negz" holds the first five entries.
    const std::string six = kSixFaces;
    // The token ends two characters before the opening quote. In posx ("f0.dds") the quote is at
    // index 6, so the token is the first 4 characters; without the separator it is at index 5,
    // which leaves pos, as the expected message says. A quote at index 0 or 1 has no room for a
    // token before it.
    const Case cases[] = {
        {"any face order", "negz (\"f5.dds\") posx (\"f0.dds\") posz (\"f4.dds\") negx (\"f1.dds\") "
                           "negy (\"f3.dds\") posy (\"f2.dds\")", true, ""},
        {"any separator", "posx_(\"f0.dds\")negx_(\"f1.dds\")posy_(\"f2.dds\")negy_(\"f3.dds\")"
                          "posz_(\"f4.dds\")negz_(\"f5.dds\")", true, ""},
        {"text ends at its first zero byte", six + std::string(1, '\0') + "junk", true, ""},
        {"five entries", six.substr(0, six.rfind(" negz")), false, ""},
        {"a name not loaded", "posx (\"nothing\")" + six.substr(six.find(" negx")), false, ""},
        {"an entry without quotes", "posx (f0.dds)" + six.substr(six.find(" negx")), false, ""},
        {"an entry with one quote", "posx (\"f0.dds)" + six.substr(six.find(" negx")), false, ""},
        {"a quote at the very start", "\"f0.dds\")" + six, false, ""},
        {"a quote second", "p\"f0.dds\")" + six, false, ""},
        {"an empty name", "posx (\"\")" + six.substr(six.find(" negx")), false, ""},
        {"a face named twice leaves one empty", "posx (\"f0.dds\") posx (\"f1.dds\")" + six.substr(six.find(" posy")),
         false, ""},
        {"no separator", "posx(\"f0.dds\")", false, "Unknown CubeMap token: pos"},
        {"unknown token", "north (\"f0.dds\")", false, "Unknown CubeMap token: north"},
        {"a face of another size", "posx (\"f0.dds\") negx (\"small.dds\")", false,
         "CubeMap sides must have same size"},
        {"a face of another width", "posx (\"f0.dds\") negx (\"wide.dds\")", false,
         "CubeMap sides must have same size"},
        {"a face of another height", "posx (\"f0.dds\") negx (\"tall.dds\")", false,
         "CubeMap sides must have same size"},
        {"a 1-D face", "posx (\"strip.dds\")", false, "CubeMap can only use 2D images"},
        {"empty text", "", false, ""},
    };
    for (const Case& c : cases) {
        // The faces are loaded anew for each row because the row ends by destroying the manager.
        // That also keeps a cube made by one row from being found in the next.
        loadFaces();
        EXPECT_EQ(errorOf(readCube, c.text), c.error) << c.what;
        EXPECT_EQ(static_cast<bool>(ImageManager::instance().find("sky.cube")), c.made) << c.what;
        ImageManager::destroy();
    }
}

namespace {

// A package reader over resources held in memory.
class NamedResources : public Core::ResourceReader {
public:
    void open(const std::string&) override {}
    void close() override {}
    void put(const Core::Ref<Core::Resource>& resource) { m_resources.push_back(resource); }
    // Searches in the order the resources were put in, so the first of two with the same name
    // wins. An unknown name gives a null reference, which the load by name must then turn into no
    // image.
    Core::Ref<Core::Resource> get(const std::string& name) override
    {
        for (const Core::Ref<Core::Resource>& resource : m_resources)
            if (resource->getName() == name)
                return resource;
        return {};
    }

private:
    std::vector<Core::Ref<Core::Resource>> m_resources;
};

}

// A load through a reader names the image after the resource it fetched. A missing resource, a
// null reader and a kind of image that a PNG cannot give all return null without throwing.
TEST_F(ImageManagerTest, LoadsThroughAReaderByName)
{
    Core::Ref<NamedResources> resources(new NamedResources);
    resources->put(makeResource("a.png", pngBytes(2, 2)));
    resources->put(makeResource("b.png", pngBytes(2, 2)));
    const Core::Ref<Core::ResourceReader> reader(resources);
    ImageManager& manager = ImageManager::instance();
    const Core::Ref<Image> strip = manager.load1D(reader, "a.png", 7);
    ASSERT_TRUE(strip);
    EXPECT_EQ(typeid(*strip), typeid(Img::Image1D));
    EXPECT_EQ(strip->getName(), "a.png");
    EXPECT_TRUE(manager.load2D(reader, "b.png", 7));
    EXPECT_FALSE(manager.load2D(reader, "missing.png", 7));
    EXPECT_FALSE(manager.load3D(reader, "a.png", 7));
    EXPECT_FALSE(manager.loadCubeMap(reader, "a.png", 7));
    EXPECT_FALSE(manager.load2D(Core::Ref<Core::ResourceReader>(), "a.png", 7));
    // Just the strip and b.png are held; the four failed loads left nothing behind.
    EXPECT_EQ(manager.getImages().size(), 2u);
}

namespace {

// Two slices of 2 x 2 pixels at one byte each make the 8 bytes that follow the header.
std::string volumeDdsBytes()
{
    ImageFixtures::DdsHeader header;
    header.width = 2;
    header.height = 2;
    header.depth = 2;
    header.bitCount = 8;
    header.caps2 = 0x200000;
    return ImageFixtures::ddsHeader(header) + std::string(8, '\x01');
}

using ResourceLoad = Core::Ref<Image> (ImageManager::*)(const Core::Ref<Core::Resource>&, std::int32_t);

// One load to try, with bytes that suit it. The load functions also exist in a form that takes a
// reader, and the type of operation selects the form that takes a resource when their address is
// taken.
struct LetGoCase {
    const char* load;
    ResourceLoad operation;
    const char* name;
    std::string bytes;
};

}

// Each load of a resource whose bytes were let go makes nothing and says
// why as a write of it would, not as a decoder given no input does; the
// same resource holding its bytes makes its image.
TEST_F(ImageManagerTest, EveryLoadRefusesAResourceWhoseBytesWereLetGo)
{
    const LetGoCase cases[] = {
        {"load1D", &ImageManager::load1D, "strip.png", pngBytes(4, 1)},
        {"load2D", &ImageManager::load2D, "photo.jpg",
         ImageFixtures::writeJpeg(4, 4, 1, std::vector<std::uint8_t>(16, 99))},
        {"load3D", &ImageManager::load3D, "volume.dds", volumeDdsBytes()},
        {"loadCubeMap", &ImageManager::loadCubeMap, "sky.cube", kSixFaces},
    };
    for (const LetGoCase& c : cases) {
        SCOPED_TRACE(c.load);
        // Only the cube map row needs the faces, but they are loaded for each row so that all rows
        // run the same steps.
        loadFaces();
        ImageManager& manager = ImageManager::instance();
        const Core::Ref<Core::Resource> resource = makeResource(c.name, c.bytes);
        // This first load proves that the bytes are good, so a null from the second one can only
        // come from their release.
        const Core::Ref<Image> held = (manager.*c.operation)(resource, 7);
        ASSERT_TRUE(held) << "no image from the bytes held";
        // Taken out before the images are counted, so that the count covers the faces alone and an
        // image added by the second load would show.
        manager.remove(held);
        const std::size_t images = manager.getImages().size();

        resource->releaseData();
        Core::Ref<Image> image;
        // A throw is recorded as a failure without leaving the test, so the checks below and the
        // destroy at the end of the row still run.
        try {
            image = (manager.*c.operation)(resource, 7);
        } catch (const std::runtime_error& error) {
            ADD_FAILURE() << "threw: " << error.what();
        }
        EXPECT_FALSE(image);
        EXPECT_EQ(manager.getLastError(),
                  "unable to load resource \"" + std::string(c.name) + "\": its bytes were let go after its read");
        EXPECT_EQ(manager.getImages().size(), images);
        ImageManager::destroy();
    }
}
