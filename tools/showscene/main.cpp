// Writes the sample show's LightWave object and scene file into a folder:
//     ShowScene <folder>
// makes <folder>/cube.lwo and <folder>/cube.scenes.
#include "core/Printable.h"
#include "showscene/CubeObject.h"
#include "showscene/CubeScene.h"
#include "writer/Classes.h"

#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

namespace {

void save(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

}

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: ShowScene <folder>\n";
        return 2;
    }
    try {
        const std::filesystem::path folder(argv[1]);
        std::filesystem::create_directories(folder);
        Writer::registerClasses();
        const std::string object = ShowScene::cubeObject();
        save(folder / ShowScene::kMeshName, object);
        save(folder / "cube.scenes", ShowScene::cubeScenes(object));
    } catch (const std::exception& error) {
        // The text may quote the folder of the command line.
        std::cerr << "ShowScene: " << Core::printable(error.what()) << "\n";
        return 1;
    }
    return 0;
}
