#include "music/Music.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <ostream>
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
    // Whether each resource still holds its bytes after the loads.
    std::vector<bool> kept;
    // Music::loadProblem after the loads.
    std::string problem;
};

void PrintTo(const LoadCase& c, std::ostream* out)
{
    *out << c.name;
}

Core::Ref<Core::Resource> resourceOf(const Held& held)
{
    const std::string bytes = held.file ? TestSupport::readFile(std::string(TAVRO_TEST_DATA_DIR) + "/" + held.file)
                                        : std::string("\xff\xd8\xff\xe0JFIF", 8);
    Core::Ref<Core::Resource> resource(new Core::Resource());
    auto data = std::make_unique<std::uint8_t[]>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), data.get());
    resource->setData(std::move(data), static_cast<std::uint32_t>(bytes.size()));
    resource->setName(held.name);
    return resource;
}

class MusicLoad : public testing::TestWithParam<LoadCase> {};

// The bytes a candidate kept to play go once no piece plays from them:
// when a later load replaces it, or when it does not decode. What plays,
// and what never kept its bytes to play, keep theirs.
TEST_P(MusicLoad, LetsGoTheBytesNoPiecePlaysFrom)
{
    const LoadCase& c = GetParam();
    std::vector<Core::Ref<Core::Resource>> resources;
    for (const Held& held : c.resources)
        resources.push_back(resourceOf(held));
    for (int index : c.loads)
        Music::load(resources[static_cast<std::size_t>(index)]);
    for (std::size_t i = 0; i < resources.size(); ++i)
        EXPECT_EQ(resources[i]->getData() != nullptr, c.kept[i]) << c.resources[i].name;
    EXPECT_EQ(Music::loadProblem(), c.problem);
    EXPECT_EQ(Music::currentResource, resources[static_cast<std::size_t>(c.loads.back())]);
    Music::shutdown();
    Music::currentResource.reset();
}

INSTANTIATE_TEST_SUITE_P(Table, MusicLoad, testing::Values(
    LoadCase{"TheReplacedOneLetsGo", {{"first.ogg", "sine-stereo.ogg"}, {"second.mp3", "sine-mono.mp3"}}, {0, 1},
             {false, true}, ""},
    LoadCase{"OneThatDoesNotDecodeLetsGo", {{"picture.ogg", nullptr}}, {0}, {false}, "neither Ogg nor MP3 audio"},
    LoadCase{"AFailedOneReplacesAGoodOne", {{"good.ogg", "sine-stereo.ogg"}, {"bad.mp3", nullptr}}, {0, 1},
             {false, false}, "neither Ogg nor MP3 audio"},
    LoadCase{"AGoodOneAfterAFailedOne", {{"bad.mp3", nullptr}, {"good.ogg", "sine-stereo.ogg"}}, {0, 1},
             {false, true}, ""},
    LoadCase{"LoadedAgainItKeepsThem", {{"tune.ogg", "sine-stereo.ogg"}}, {0, 0}, {true}, ""},
    LoadCase{"WhatNeverKeptItsBytesToPlayKeepsThem",
             {{"tune.bin", "sine-stereo.ogg"}, {"picture.png", nullptr}, {"tune.ogg", "sine-stereo.ogg"}}, {0, 1, 2},
             {true, true, true}, ""}),
    TestSupport::CaseName());

}
