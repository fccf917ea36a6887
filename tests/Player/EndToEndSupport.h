#pragma once

// What the end-to-end tests drive: an X server of their own, the real Player
// binary in a folder with the swap-recording shim preloaded, and window
// screenshots through xwd. Every process is started with a timeout and
// killed by its pid.

#include "ShowFrames.h"

#include <sys/types.h>

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace EndToEnd {

// Seconds of CLOCK_MONOTONIC, the clock of the shim's log.
double now();
void sleepSeconds(double seconds);

struct CommandResult {
    std::optional<int> exitCode; // empty when it ran past its timeout
    std::string output;          // standard output
    std::string errors;          // standard error
};

// Runs a short helper (xdotool, xwd, a tool) to its end, killed after the
// timeout.
CommandResult runCommand(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                         double timeoutSeconds);

// Xvfb on a free display, 1024 by 768 at 24 bits: a screen of the player's
// full-screen mode that no other test draws on.
class XServer {
public:
    XServer();
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // ":<n>"
    const std::string& display() const { return m_display; }

private:
    pid_t m_pid = -1;
    std::string m_display;
};

// ":<n>" of a display that no X server holds or answers on: neither its lock
// file nor its socket exists, and nothing accepts a connection on the
// socket's name, in the file system or in the abstract namespace.
std::string freeDisplay();

struct Frame {
    long index = 0;
    double time = 0.0;
    std::vector<std::array<int, 3>> colours; // one per recorded point
};

// The Player binary run in a folder on the server, its standard error and
// the shim's log kept in the folder.
class PlayerProcess {
public:
    // points: window pixels (origin top left) that the shim records each frame.
    // settings: "NAME=value" entries of the player's environment, in place
    // of those of the same name it would have (SDL_AUDIODRIVER=dummy).
    PlayerProcess(const std::filesystem::path& folder, const XServer& server,
                  const std::vector<std::pair<int, int>>& points = {},
                  const std::vector<std::string>& settings = {});
    // On the display of that name, or with DISPLAY unset when it is empty:
    // for a player that finds no X server.
    PlayerProcess(const std::filesystem::path& folder, const std::string& display);
    ~PlayerProcess();
    PlayerProcess(const PlayerProcess&) = delete;
    PlayerProcess& operator=(const PlayerProcess&) = delete;

    // The exit code, or empty when the player still runs after the timeout
    // (it is then killed). A message box that appears is dismissed.
    std::optional<int> wait(double timeoutSeconds);
    bool running();
    std::string standardError() const;
    // The player's peak resident memory in KiB, once it ended by itself; 0
    // before.
    long peakResidentKiB() const { return m_peakKiB; }
    // The player's resident memory now in KiB (its VmRSS); 0 once it ended.
    long residentKiB() const;
    std::vector<Frame> frames() const;
    // When the player's window was destroyed (its close, after the
    // application's shutdown), as the shim logged it; empty before that.
    std::optional<double> closeTime() const;
    // Waits until the shim has logged at least count frames; false when the
    // player ended or the timeout passed first.
    bool waitForFrames(std::size_t count, double timeoutSeconds);

    // The player's window, 0 when not found.
    unsigned long window() const;
    // xwd -id of the player's window; empty when there is no such window or
    // xwd fails, as when the player ends meanwhile.
    std::optional<ShowFrames::Picture> screenshot() const;
    // xdotool keydown or keyup.
    void key(const std::string& action, const std::string& key) const;
    // Sends the signal to the player.
    void signal(int number) const;

private:
    void launch(const std::vector<std::pair<int, int>>& points);
    std::vector<std::string> environment() const;

    std::filesystem::path m_folder;
    std::string m_display;
    std::vector<std::string> m_settings;
    pid_t m_pid = -1;
    std::optional<int> m_exitCode;
    long m_peakKiB = 0;
};

// Parses an XWD file of a 24- or 32-bit TrueColor window.
ShowFrames::Picture readXwd(const std::string& bytes);

}
