#pragma once

// Packages for the player's tests, made by the show writer from a
// description in a temporary folder, and a Player that records what the
// frame loop and the load screen ask of it.

#include "Player/Player.h"
#include "TestSupport.h"
#include "writer/Command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace PlayerTest {

// Writes the description (and the small files it names) into the folder and
// makes demo.qbc and demo.qbz there; fails the test when the writer refuses.
inline void writePackage(const std::filesystem::path& folder, const std::string& description,
                         const std::vector<std::pair<std::string, std::string>>& files = {})
{
    for (const auto& [name, bytes] : files)
        TestSupport::writeFile(folder / name, bytes);
    const std::filesystem::path text = folder / "show.txt";
    TestSupport::writeFile(text, description);
    std::ostringstream err;
    ASSERT_EQ(Writer::run({"-o", folder.string(), text.string()}, err), 0) << err.str();
}

using TestSupport::InFolder;

// Four resources: three plain ones, then the track of 0 to 2 s.
inline const char* const kFourResources = R"(resource Resource "a.bin" a.bin
resource Resource "b.bin" b.bin
resource Resource "c.bin" c.bin
track 0 2
    Sequence "empty" 0 2
)";

inline std::vector<std::pair<std::string, std::string>> fourResourceFiles()
{
    return {{"a.bin", "a"}, {"b.bin", "bb"}, {"c.bin", "ccc"}};
}

// Counts the close requests and presents; the window, when there is one,
// still closes.
class RecordingPlayer : public Player {
public:
    int closeRequests = 0;
    int presents = 0;

    void requestClose() override
    {
        ++closeRequests;
        Player::requestClose();
    }
    void present() override
    {
        ++presents;
        onPresent();
        Player::present();
    }
    virtual void onPresent() {}
};

}
