#include "music/Music.h"

#include "core/CreatorRegistry.h"
#include "core/Package.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Held {
    std::string name;
    // A file of the test data, or none for bytes that are no music.
    const char* file;
};

struct LoadCase {
    std::string name;
    std::vector<Held> resources;
    // Indexes into resources, loaded in this order.
    std::vector<int> loads;
    // Music::loadProblem after the loads.
    std::string problem;
};

void PrintTo(const LoadCase& c, std::ostream* out)
{
    *out << c.name;
}

std::string bytesOf(const Held& held)
{
    return held.file ? TestSupport::readFile(std::string(TAVRO_TEST_DATA_DIR) + "/" + held.file)
                     : std::string("\xff\xd8\xff\xe0JFIF", 8);
}

std::string heldBytes(const Core::Resource& resource)
{
    return resource.getData() ? std::string(reinterpret_cast<const char*>(resource.getData()), resource.getSize())
                              : std::string();
}

Core::Ref<Core::Resource> resourceOf(const Held& held)
{
    const std::string bytes = bytesOf(held);
    Core::Ref<Core::Resource> resource(new Core::Resource());
    auto data = std::make_unique<std::uint8_t[]>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), data.get());
    resource->setData(std::move(data), static_cast<std::uint32_t>(bytes.size()));
    resource->setName(held.name);
    return resource;
}

class MusicLoad : public testing::TestWithParam<LoadCase> {};

// Loading lets no resource's bytes go, whichever way its package was read:
// the candidate a later load replaces and the one that does not decode keep
// theirs, for a program that saves the package back. The player, whose read
// lets bytes go, lets the candidates it did not choose let theirs go itself
// (tests/Player/PlayerTest.cpp).
TEST_P(MusicLoad, KeepsTheBytesOfEveryResourceItIsGiven)
{
    const LoadCase& c = GetParam();
    std::vector<Core::Ref<Core::Resource>> resources;
    for (const Held& held : c.resources)
        resources.push_back(resourceOf(held));
    for (int index : c.loads)
        Music::load(resources[static_cast<std::size_t>(index)]);
    for (std::size_t i = 0; i < resources.size(); ++i)
        EXPECT_TRUE(heldBytes(*resources[i]) == bytesOf(c.resources[i])) << c.resources[i].name << " let its bytes go";
    EXPECT_EQ(Music::loadProblem(), c.problem);
    EXPECT_EQ(Music::currentResource, resources[static_cast<std::size_t>(c.loads.back())]);
    Music::shutdown();
    Music::currentResource.reset();
}

INSTANTIATE_TEST_SUITE_P(Table, MusicLoad, testing::Values(
    LoadCase{"TheReplacedOneKeepsThem", {{"first.ogg", "sine-stereo.ogg"}, {"second.mp3", "sine-mono.mp3"}}, {0, 1},
             ""},
    LoadCase{"OneThatDoesNotDecodeKeepsThem", {{"picture.ogg", nullptr}}, {0}, "neither Ogg nor MP3 audio"},
    LoadCase{"AFailedOneReplacesAGoodOne", {{"good.ogg", "sine-stereo.ogg"}, {"bad.mp3", nullptr}}, {0, 1},
             "neither Ogg nor MP3 audio"},
    LoadCase{"AGoodOneAfterAFailedOne", {{"bad.mp3", nullptr}, {"good.ogg", "sine-stereo.ogg"}}, {0, 1}, ""},
    LoadCase{"LoadedAgainItKeepsThem", {{"tune.ogg", "sine-stereo.ogg"}}, {0, 0}, ""},
    LoadCase{"WhatNeverKeptItsBytesToPlayKeepsThem",
             {{"tune.bin", "sine-stereo.ogg"}, {"picture.png", nullptr}, {"tune.ogg", "sine-stereo.ogg"}}, {0, 1, 2},
             ""}),
    TestSupport::CaseName());

// A program of its own reads a package keeping its bytes (the reading's
// default, as the package writer's), loads two music candidates in turn,
// the first replaced by the second, which does not decode, and saves the
// package back: the save goes through and writes the bytes it read.
TEST(MusicLoadOfAPackageReadKeepingItsBytes, LeavesThePackageToSaveAsItWasRead)
{
    Core::CreatorRegistry::instance().registerCoreClasses();
    TestSupport::TempDir folder;
    const Held held[] = {{"a.ogg", "sine-stereo.ogg"}, {"b.mp3", nullptr}};
    {
        Core::Ref<Core::QBCFormat> written(new Core::QBCFormat);
        for (const Held& h : held)
            written->add(resourceOf(h));
        written->save(folder.file("show.qbc").string());
    }
    const std::string stored = TestSupport::readFile(folder.file("show.qbc"));

    Core::Ref<Core::QBCFormat> package(new Core::QBCFormat);
    package->load(folder.file("show.qbc").string());
    const Core::Ref<Core::Resource> first = package->find("a.ogg");
    const Core::Ref<Core::Resource> second = package->find("b.mp3");
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(Music::load(first));
    EXPECT_FALSE(Music::load(second));
    EXPECT_EQ(Music::loadProblem(), "neither Ogg nor MP3 audio");
    Music::shutdown();
    Music::currentResource.reset();

    EXPECT_TRUE(heldBytes(*first) == bytesOf(held[0])) << "the replaced one let its bytes go";
    EXPECT_TRUE(heldBytes(*second) == bytesOf(held[1])) << "the one that does not decode let its bytes go";
    try {
        package->save(folder.file("saved.qbc").string());
    } catch (const std::runtime_error& error) {
        ADD_FAILURE() << "the save was refused: " << error.what();
    }
    EXPECT_TRUE(TestSupport::readFile(folder.file("saved.qbc")) == stored)
        << "the bytes written back differ from those read";
    package.reset();
    Core::CreatorRegistry::destroyInstance();
}

}
