#include "Player/Entry.h"

#include "Player/Player.h"

#include <cstdlib>

namespace {

// Reachable until exit, so that a leak checker does not count the Player an
// exception leaves behind.
Player* s_player = nullptr;

}

ExceptionReport reportFailure(const std::exception_ptr& error, Player* player)
{
    const ExceptionReport report = describeException(error);
    if (!player) {
        Rend::RendererSDL::messageBoxWithoutOwner(report.text, report.caption, Rend::RendererSDL::kMessageBoxError);
        return report;
    }
    try {
        player->requestClose();
    } catch (...) {
        // The first failure is the one to report.
    }
    player->messageBox(report.text, report.caption, Rend::RendererSDL::kMessageBoxError);
    return report;
}

int runPlayer()
{
    try {
        s_player = new Player();
        s_player->run();
    } catch (...) {
        reportFailure(std::current_exception(), s_player);
        std::exit(1);
    }
    delete s_player;
    s_player = nullptr;
    return 0;
}
