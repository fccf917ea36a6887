/*
 * Starts the Player, Xvfb and the X command-line tools as child processes and reads back what they
 * leave behind. Each start goes through one fork-and-exec helper, and each wait polls without
 * blocking against a deadline on the monotonic clock. XServer supplies a display name, and
 * PlayerProcess runs the player on it in a folder where standard error and the shim's log collect
 * as files. Its queries read those files again on each call, while window lookup, keys and
 * screenshots run xdotool or xwd in the same environment. An exit status can be collected from the
 * kernel just once, so the player's is kept after the first successful poll.
 */
#include "EndToEndSupport.h"

#include "TestSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace EndToEnd {

namespace {

constexpr const char* kPlayer = TAVRO_PLAYER;
constexpr const char* kShim = TAVRO_SWAP_SHIM;
// How long a helper (Xvfb, xdotool, xwd) may take to start and do its work
// on a loaded machine; only a helper that hangs takes that long.
constexpr double kHelperTimeout = 30.0;

// What a child is to be given. A descriptor left at -1 becomes /dev/null for out and err, and no
// descriptor at all for displayFd. An empty folder keeps the current one.
struct Spawn {
    std::vector<std::string> arguments;
    // "NAME=value" set over the inherited one; "NAME" alone unsets it
    std::vector<std::string> environment;
    std::filesystem::path folder;
    int out = -1;
    int err = -1;
    int displayFd = -1; // becomes fd 3 of the child
};

// In the child only, between fork and exec.
[[noreturn]] void execChild(const Spawn& spawn)
{
    // The child leaves through _exit, so the exit handlers and unwritten stdio buffers it copied
    // from the test process at the fork are not run or flushed a second time. 126 tells a folder
    // that could not be entered from 127, a program that could not be run.
    if (!spawn.folder.empty() && chdir(spawn.folder.c_str()) != 0)
        _exit(126);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(spawn.out >= 0 ? spawn.out : null, 1);
    dup2(spawn.err >= 0 ? spawn.err : null, 2);
    // Comes after 0 to 2 are set, since one of their source descriptors may itself be number 3 and
    // would be overwritten here.
    if (spawn.displayFd >= 0) {
        dup2(spawn.displayFd, 3);
    }
    // Entries apply in order, so the later of two with the same name wins. Only the first "="
    // splits: "A=b=c" sets A to "b=c".
    for (const std::string& entry : spawn.environment) {
        const std::size_t equals = entry.find('=');
        if (equals == std::string::npos)
            unsetenv(entry.c_str());
        else
            setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
    }
    std::vector<char*> argv;
    for (const std::string& argument : spawn.arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    // execvp finds the end of the argument list by this null pointer.
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

pid_t start(const Spawn& spawn)
{
    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0)
        execChild(spawn);
    return pid;
}

// The exit code once the process ended, empty while it runs. A process
// ended by a signal reports 128 + the signal.
std::optional<int> poll(pid_t pid, long* peakKiB = nullptr)
{
    int status = 0;
    struct rusage usage {};
    // WNOHANG makes wait4 return 0 while the child runs. Once it returns the pid, the child is
    // reaped and a later call finds nothing, so the caller must keep the code. Killed by SIGKILL,
    // signal 9, a child reports 137.
    const pid_t done = wait4(pid, &status, WNOHANG, &usage);
    if (done != pid)
        return std::nullopt;
    // Linux gives the peak resident set in KiB.
    if (peakKiB)
        *peakKiB = usage.ru_maxrss;
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return 128 + WTERMSIG(status);
}

// Polls before it looks at the clock, so even a timeout of 0 notices a process that has already
// ended. An empty result leaves the process running and unreaped: the caller has to deal with it.
std::optional<int> waitFor(pid_t pid, double timeoutSeconds)
{
    const double end = now() + timeoutSeconds;
    while (true) {
        if (const std::optional<int> code = poll(pid))
            return code;
        if (now() > end)
            return std::nullopt;
        sleepSeconds(0.01);
    }
}

// The blocking waitpid returns once the kill has taken effect and leaves no zombie. The pid must
// not have been reaped before, since the system may then have given it to another process.
void killAndReap(pid_t pid)
{
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
}

std::string readAll(int fd)
{
    std::string text;
    char buffer[4096];
    // The child wrote through a duplicate of this descriptor, which shares its file offset, so the
    // offset stands at the end of the output until it is moved back.
    lseek(fd, 0, SEEK_SET);
    ssize_t got = 0;
    while ((got = read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(got));
    return text;
}

// Reads four bytes with the highest first: 00 00 04 00 gives 1024. The cast to unsigned keeps a
// byte above 127 from extending its sign over the others. The caller checks that offset + 4 lies
// within the bytes.
std::uint32_t bigEndian(const std::string& bytes, std::size_t offset)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value = (value << 8) | static_cast<std::uint8_t>(bytes[offset + i]);
    return value;
}

// Moves the masked bits down to bit 0 and stretches their range to 0 to 255. With the mask 0xF800
// the shift is 11 and the top 31, so a value of 31 gives 255 and 16 gives 131.
std::uint8_t channel(std::uint32_t pixel, std::uint32_t mask)
{
    // Without a set bit the search for the lowest one below would not end, and the division would
    // be by zero.
    if (mask == 0)
        return 0;
    int shift = 0;
    while (((mask >> shift) & 1u) == 0)
        ++shift;
    const std::uint32_t value = (pixel & mask) >> shift;
    const std::uint32_t top = mask >> shift;
    return static_cast<std::uint8_t>(value * 255u / top);
}

}

double now()
{
    timespec time{};
    clock_gettime(CLOCK_MONOTONIC, &time);
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) * 1e-9;
}

void sleepSeconds(double seconds)
{
    // Written as a negation so that NaN returns here too, along with zero and negative times.
    if (!(seconds > 0.0))
        return;
    timespec time{};
    time.tv_sec = static_cast<time_t>(seconds);
    // The fraction goes into nanoseconds: 1.25 becomes 1 s and 250000000 ns. A signal may end the
    // sleep early, which the polling loops here tolerate as they check their condition again.
    time.tv_nsec = static_cast<long>((seconds - static_cast<double>(time.tv_sec)) * 1e9);
    nanosleep(&time, nullptr);
}

CommandResult runCommand(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                         double timeoutSeconds)
{
    // Files rather than pipes: a child that writes a lot cannot block on a full pipe while this
    // process only waits for it. What a killed child had written so far is still returned.
    FILE* out = std::tmpfile();
    FILE* err = std::tmpfile();
    Spawn spawn{arguments, environment, {}, fileno(out), fileno(err), -1};
    const pid_t pid = start(spawn);
    CommandResult result;
    result.exitCode = waitFor(pid, timeoutSeconds);
    if (!result.exitCode)
        killAndReap(pid);
    result.output = readAll(fileno(out));
    result.errors = readAll(fileno(err));
    std::fclose(out);
    std::fclose(err);
    return result;
}

XServer::XServer()
{
    // Xvfb picks a free display itself and writes its number and a newline to the descriptor named
    // by -displayfd, here 3, once it is ready for clients.
    int ends[2] = {-1, -1};
    if (pipe(ends) != 0)
        throw std::runtime_error("pipe failed");
    Spawn spawn{{"Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"},
                {}, {}, -1, -1, ends[1]};
    m_pid = start(spawn);
    // With the parent's copy of the write end closed, an Xvfb that dies early makes read return 0,
    // which ends the loop at once instead of after the whole timeout.
    close(ends[1]);
    std::string number;
    const double end = now() + kHelperTimeout;
    while (number.find('\n') == std::string::npos && now() < end) {
        // Waits at most 100 ms at a time so that the deadline is looked at again. The leading
        // colons pick the system's poll over the process helper of that name above.
        pollfd wanted{ends[0], POLLIN, 0};
        if (::poll(&wanted, 1, 100) <= 0)
            continue;
        char c = 0;
        if (read(ends[0], &c, 1) != 1)
            break;
        number += c;
    }
    close(ends[0]);
    // No newline means that the number may be missing or cut short, so it is not used.
    if (number.find('\n') == std::string::npos) {
        killAndReap(m_pid);
        throw std::runtime_error("Xvfb did not start");
    }
    m_display = ":" + number.substr(0, number.find('\n'));
}

namespace {

// A server accepts on the socket's name: in the abstract namespace when the
// leading byte of the path is 0.
bool accepts(const std::string& name, bool abstract)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t offset = abstract ? 1 : 0;
    // The comparison leaves room for a path's closing zero, or for the leading zero of an abstract
    // name.
    if (name.size() + offset >= sizeof address.sun_path)
        return false;
    std::copy(name.begin(), name.end(), address.sun_path + offset);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("socket failed");
    // An abstract name is exactly as many bytes as the length says, so counting the zeros after it
    // would ask for a different name.
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + name.size());
    const bool connected = connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
    close(fd);
    return connected;
}

}

std::string freeDisplay()
{
    // Far above the numbers that Xvfb -displayfd and xvfb-run -a take first.
    for (int number = 9999; number < 11000; ++number) {
        const std::string socketName = "/tmp/.X11-unix/X" + std::to_string(number);
        const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
        std::error_code error;
        // symlink_status does not follow links, so a dangling link still counts as a taken number.
        if (std::filesystem::exists(std::filesystem::symlink_status(socketName, error))
            || std::filesystem::exists(std::filesystem::symlink_status(lock, error)))
            continue;
        // A server may still listen after its files were removed, or only in the abstract
        // namespace, so both names are tried as well.
        if (accepts(socketName, true) || accepts(socketName, false))
            continue;
        return ":" + std::to_string(number);
    }
    throw std::runtime_error("no free X display number");
}

XServer::~XServer()
{
    // SIGTERM lets Xvfb remove its lock file and socket, which SIGKILL would leave behind. It gets
    // 5 seconds for that.
    kill(m_pid, SIGTERM);
    if (!waitFor(m_pid, 5.0))
        killAndReap(m_pid);
}

// Reads the fixed header, skips the rest of it and the colour table, then converts each pixel by
// the header's byte order and colour masks. Throws on a short header, another pixel format or too
// few bytes for the rows.
ShowFrames::Picture readXwd(const std::string& bytes)
{
    if (bytes.size() < 100)
        throw std::runtime_error("xwd: short header");
    const std::uint32_t headerSize = bigEndian(bytes, 0);
    const std::uint32_t format = bigEndian(bytes, 8);
    const int width = static_cast<int>(bigEndian(bytes, 16));
    const int height = static_cast<int>(bigEndian(bytes, 20));
    const std::uint32_t byteOrder = bigEndian(bytes, 28);
    const std::uint32_t bitsPerPixel = bigEndian(bytes, 44);
    const std::uint32_t bytesPerLine = bigEndian(bytes, 48);
    const std::uint32_t redMask = bigEndian(bytes, 56);
    const std::uint32_t greenMask = bigEndian(bytes, 60);
    const std::uint32_t blueMask = bigEndian(bytes, 64);
    const std::uint32_t colours = bigEndian(bytes, 76);
    if (format != 2 || (bitsPerPixel != 32 && bitsPerPixel != 24))
        throw std::runtime_error("xwd: not a TrueColor ZPixmap");
    // The pixels follow the header and 12 bytes per colour entry: a header of 107 bytes and 256
    // colours put them at 107 + 3072 = 3179.
    const std::size_t data = headerSize + 12u * colours;
    if (width <= 0 || height <= 0 || data + static_cast<std::size_t>(height) * bytesPerLine > bytes.size())
        throw std::runtime_error("xwd: cut image");
    ShowFrames::Picture image;
    image.width = width;
    image.height = height;
    image.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    const std::size_t step = bitsPerPixel / 8;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Rows are bytesPerLine apart, not width times step, because a row may end in padding.
            const std::size_t at = data + static_cast<std::size_t>(y) * bytesPerLine + static_cast<std::size_t>(x) * step;
            std::uint32_t pixel = 0;
            for (std::size_t i = 0; i < step; ++i) {
                const std::uint32_t byte = static_cast<std::uint8_t>(bytes[at + i]);
                // Byte order 0 puts the lowest byte first: 10 20 30 00 in hex becomes 0x00302010,
                // and with the red mask 0xFF0000 red is 0x30. In the other order the first byte is
                // the highest.
                pixel |= byteOrder == 0 ? byte << (8 * i) : byte << (8 * (step - 1 - i));
            }
            image.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] =
                {channel(pixel, redMask), channel(pixel, greenMask), channel(pixel, blueMask)};
        }
    }
    return image;
}

PlayerProcess::PlayerProcess(const std::filesystem::path& folder, const XServer& server,
                             const std::vector<std::pair<int, int>>& points, const std::vector<std::string>& settings)
    : m_folder(folder), m_display(server.display()), m_settings(settings)
{
    launch(points);
}

PlayerProcess::PlayerProcess(const std::filesystem::path& folder, const std::string& display)
    : m_folder(folder), m_display(display)
{
    launch({});
}

void PlayerProcess::launch(const std::vector<std::pair<int, int>>& points)
{
    // The points (10,20) and (30,40) become "10,20 30,40 ".
    std::string list;
    for (const auto& [x, y] : points)
        list += std::to_string(x) + "," + std::to_string(y) + " ";
    std::vector<std::string> environment = this->environment();
    // Added here and not in environment(), so that xdotool and xwd run without the shim. Being
    // last, these entries win over settings of the same name.
    environment.push_back("LD_PRELOAD=" + std::string(kShim));
    environment.push_back("TAVRO_SWAP_LOG=" + (m_folder / "swaps.log").string());
    environment.push_back("TAVRO_SWAP_POINTS=" + list);
    // The shim comes before the sanitizer's runtime in the load order.
    const char* asan = std::getenv("ASAN_OPTIONS");
    // Keeps the inherited options and appends one: "detect_leaks=0" becomes
    // "detect_leaks=0:verify_asan_link_order=0".
    environment.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "")
                          + "verify_asan_link_order=0");
    // O_TRUNC drops the text of an earlier run in the same folder, which wait() would take for a
    // report. The copy that becomes descriptor 2 does not inherit O_CLOEXEC, so it stays open in
    // the player.
    const int err = open((m_folder / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    Spawn spawn{{kPlayer}, environment, m_folder, -1, err, -1};
    m_pid = start(spawn);
    close(err);
}

PlayerProcess::~PlayerProcess()
{
    if (!m_exitCode)
        killAndReap(m_pid);
}

std::vector<std::string> PlayerProcess::environment() const
{
    // "DISPLAY" without "=" unsets the variable in the child, so that an inherited display is not
    // used by mistake.
    std::vector<std::string> entries{m_display.empty() ? "DISPLAY" : "DISPLAY=" + m_display, "SDL_AUDIODRIVER=dummy",
                                     "MESA_SHADER_CACHE_DISABLE=true"};
    for (const std::string& setting : m_settings) {
        const std::string name = setting.substr(0, setting.find('='));
        // A setting removes the entry of its name before it is added: "SDL_AUDIODRIVER=disk"
        // replaces "SDL_AUDIODRIVER=dummy". Of two settings with one name the later stays.
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [&name](const std::string& entry) {
                                         return entry.substr(0, entry.find('=')) == name;
                                     }),
                      entries.end());
        entries.push_back(setting);
    }
    return entries;
}

bool PlayerProcess::running()
{
    // Stores the code and the peak memory at the moment the player is reaped, and does not poll
    // again after that.
    if (!m_exitCode)
        m_exitCode = poll(m_pid, &m_peakKiB);
    return !m_exitCode;
}

std::optional<int> PlayerProcess::wait(double timeoutSeconds)
{
    const double end = now() + timeoutSeconds;
    // Return is sent 2 seconds after the start at the earliest, and then at least 2 seconds apart,
    // so a player that reports and exits by itself is left alone.
    double nextDismiss = now() + 2.0;
    while (running()) {
        if (now() > end) {
            killAndReap(m_pid);
            return std::nullopt;
        }
        // A report on standard error and no exit: a box waits for a click.
        if (now() > nextDismiss && !standardError().empty()) {
            runCommand({"xdotool", "key", "--clearmodifiers", "Return"}, environment(), kHelperTimeout);
            nextDismiss = now() + 2.0;
        }
        sleepSeconds(0.01);
    }
    return m_exitCode;
}

std::string PlayerProcess::standardError() const
{
    return TestSupport::readFile(m_folder / "stderr.txt");
}

std::vector<Frame> PlayerProcess::frames() const
{
    std::vector<Frame> result;
    std::ifstream in(m_folder / "swaps.log");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        Frame frame;
        // The line "12 3.5 255,0,0 0,0,0" gives frame 12 at 3.5 s with two colours. A line that
        // does not begin with two numbers, such as the one for the closed window, is passed over.
        if (!(fields >> frame.index >> frame.time))
            continue;
        std::string colour;
        while (fields >> colour) {
            std::array<int, 3> rgb{};
            if (std::sscanf(colour.c_str(), "%d,%d,%d", &rgb[0], &rgb[1], &rgb[2]) == 3)
                frame.colours.push_back(rgb);
        }
        result.push_back(frame);
    }
    return result;
}

std::optional<double> PlayerProcess::closeTime() const
{
    std::ifstream in(m_folder / "swaps.log");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string word;
        double time = 0.0;
        // A frame's line also parses as a word and a number, so the word has to be compared.
        if (fields >> word >> time && word == "closed")
            return time;
    }
    return std::nullopt;
}

long PlayerProcess::residentKiB() const
{
    // A reaped pid may be another process's by now; an ended one has no line.
    if (m_exitCode)
        return 0;
    std::ifstream in("/proc/" + std::to_string(m_pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return 0;
}

bool PlayerProcess::waitForFrames(std::size_t count, double timeoutSeconds)
{
    const double end = now() + timeoutSeconds;
    // The log is looked at before the process, so a player that has ended still counts when it
    // logged enough frames.
    while (frames().size() < count) {
        if (!running() || now() > end)
            return false;
        sleepSeconds(0.005);
    }
    return true;
}

unsigned long PlayerProcess::window() const
{
    const CommandResult found =
        runCommand({"xdotool", "search", "--name", "^Player$"}, environment(), kHelperTimeout);
    // Conversion stops at the first line's end, so the first of several matches is taken. Empty
    // output gives 0.
    return std::strtoul(found.output.c_str(), nullptr, 10);
}

std::optional<ShowFrames::Picture> PlayerProcess::screenshot() const
{
    const unsigned long id = window();
    if (id == 0)
        return std::nullopt;
    const std::filesystem::path file = m_folder / "screenshot.xwd";
    std::filesystem::remove(file);
    const CommandResult taken = runCommand({"xwd", "-silent", "-id", std::to_string(id), "-out", file.string()},
                                           environment(), kHelperTimeout);
    // A timed-out xwd has an empty exit code, which differs from 0 too. A file that xwd did write
    // but readXwd cannot parse throws instead.
    if (taken.exitCode != std::optional<int>(0))
        return std::nullopt;
    return readXwd(TestSupport::readFile(file));
}

void PlayerProcess::signal(int number) const
{
    kill(m_pid, number);
}

void PlayerProcess::key(const std::string& action, const std::string& key) const
{
    const CommandResult sent = runCommand({"xdotool", action, key}, environment(), kHelperTimeout);
    // A failed key marks the test as failed but lets it go on.
    EXPECT_EQ(sent.exitCode, std::optional<int>(0)) << "xdotool " << action << " " << key;
}

}
