/*
 * Keys a transmitter through a rigctld child process and makes a last release attempt before that
 * process is ended. startHamlibWith checks the radio selection, starts the daemon and dials until
 * it listens, then hands process and connection to a HamlibSession. PTTTimeout notes that the rig
 * may be keyed before exchange writes the command and reads lines up to the status. Close uses
 * that note to decide whether a release is due, then drops the connection, then kills the daemon.
 */
#include "station/ptt/hamlib_session.h"

#include <cinttypes>
#include <filesystem>
#include <system_error>
#include <utility>

#include "common/ascii_case.h"
#include "common/exe_dir.h"
#include "common/format.h"
#include "common/parse_number.h"
#include "common/trim_space.h"
#include "station/config/rig_models.h"
#include "station/serial/com_port_name.h"

namespace qav {

namespace {

using namespace std::chrono_literals;

constexpr auto kDefaultPTTTimeout = 2s;
// The log text in endDaemon spells out this 600ms, so the two must change together.
constexpr auto kCloseWait = 600ms;
constexpr auto kXiegu6100ReleaseDeadline = 800ms;
// Worst case 40 x (150ms dial + 100ms pause) = 10s until startHamlibWith gives up.
constexpr int kConnectAttempts = 40;
constexpr auto kConnectTimeout = 150ms;
constexpr auto kConnectPause = 100ms;

// The error_code overloads make a path that cannot be examined count as not found instead of
// throwing.
bool isRegularFile(const std::string& path) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::u8path(path);
    return std::filesystem::exists(p, ec) && !std::filesystem::is_directory(p, ec);
}

// Accepts both separators: "a\b.exe" gives "a", "/b.exe" keeps the root "/", and a bare "b.exe"
// gives ".".
std::string folderOf(const std::string& path) {
    size_t sep = path.find_last_of("\\/");
    if (sep == std::string::npos) return ".";
    return sep == 0 ? path.substr(0, 1) : path.substr(0, sep);
}

std::string joinAll(std::string dir, std::initializer_list<const char*> names) {
    for (const char* name : names) dir = joinPath(dir, name);
    return dir;
}

// Kills the daemon and gives it a bounded time to go: a process stuck in a
// serial driver may take far longer, and the caller must not wait for it.
void endDaemon(RigctldProcess& daemon, StationEvents* events) {
    daemon.kill();
    if (!daemon.waitExited(kCloseWait) && events != nullptr)
        events->log("Hamlib process cleanup exceeded 600ms; continuing without blocking UI");
}

}  // namespace

std::chrono::milliseconds rigReleaseDeadline(int64_t rigModel) {
    return rigModel == kXiegu6100Model ? kXiegu6100ReleaseDeadline : kDefaultPTTTimeout;
}

HamlibSession::HamlibSession(std::unique_ptr<RigctldProcess> cmd, std::unique_ptr<Conn> conn,
                             std::chrono::milliseconds releaseDeadline, StationEvents* events)
    : cmd(std::move(cmd)),
      conn(std::move(conn)),
      rd(this->conn.get()),
      releaseDeadline(releaseDeadline),
      events(events) {}

// The reader is copied as it stands: it was built on the Conn object, whose address does not
// change when the unique_ptr moves. The keyed mark goes along with the connection, so one session
// alone owes the release.
HamlibSession::HamlibSession(HamlibSession&& other) noexcept
    : cmd(std::move(other.cmd)),
      conn(std::move(other.conn)),
      rd(other.rd),
      releaseDeadline(other.releaseDeadline),
      mayBeKeyed(std::exchange(other.mayBeKeyed, false)),
      events(other.events) {
    other.rd = LineReader();
}

HamlibSession& HamlibSession::operator=(HamlibSession&& other) noexcept {
    if (this != &other) {
        // The session being replaced may have a keyed rig and a live daemon. It is closed while
        // its own deadline and events are still in place, hence before they are overwritten.
        Close();
        cmd = std::move(other.cmd);
        conn = std::move(other.conn);
        rd = other.rd;
        other.rd = LineReader();
        releaseDeadline = other.releaseDeadline;
        mayBeKeyed = std::exchange(other.mayBeKeyed, false);
        events = other.events;
    }
    return *this;
}

Error HamlibSession::PTTTimeout(bool on, std::chrono::nanoseconds timeout) {
    if (conn == nullptr) return Error::fail("Hamlib session is not running");
    // A key command the rig may have acted on counts, whatever the reply.
    if (on) mayBeKeyed = true;
    Error err = exchange(on, timeout);
    // A refused or unanswered "T 0" leaves the mark set, so Close tries the release again.
    if (!on && !err) mayBeKeyed = false;
    return err;
}

Error HamlibSession::exchange(bool on, std::chrono::nanoseconds timeout) {
    if (timeout <= std::chrono::nanoseconds::zero()) timeout = kDefaultPTTTimeout;
    // One fixed point in time covers the write and all reads, so skipped lines use up the same
    // allowance rather than extending it.
    conn->setDeadline(std::chrono::steady_clock::now() +
                      std::chrono::duration_cast<std::chrono::steady_clock::duration>(timeout));
    if (Error err = conn->write(on ? "T 1\n" : "T 0\n")) return err;
    // Only the status line counts: a banner or an echo of the command may
    // come first.
    for (;;) {
        Result<std::string> line = rd.readLine();
        if (!line.ok()) return line.Err;
        std::string_view text = trimSpace(line.Value);
        // The line is already trimmed, so a bare "RPRT" has four characters and is skipped, as is
        // "RPRTX 1".
        if (text.size() < 5 || text.substr(0, 5) != "RPRT ") continue;
        Result<int64_t> status = parseInteger(trimSpace(text.substr(5)));
        if (!status.ok()) return status.Err.prefixed("RPRT status ");
        if (status.Value != 0) return Error::fail(format("Hamlib returned RPRT %" PRId64, status.Value));
        return Error();
    }
}

void HamlibSession::Close() {
    // The daemon is ended next whatever the rig answers: the release is a
    // last attempt, not a condition.
    if (conn != nullptr && mayBeKeyed) (void)PTTTimeout(false, releaseDeadline);
    // Cleared whatever came of the release, since the connection a further try would need goes
    // next.
    mayBeKeyed = false;
    conn.reset();
    rd = LineReader();
    if (cmd == nullptr) return;
    std::unique_ptr<RigctldProcess> child = std::move(cmd);
    endDaemon(*child, events);
}

Result<std::string> locateRigctldFrom(const std::string& exeFolder, const std::string& localAppData,
                                      const std::string& programFiles) {
    std::vector<std::string> candidates;
    if (!exeFolder.empty()) candidates.push_back(joinAll(exeFolder, {"Hamlib", "rigctld.exe"}));
    if (!localAppData.empty())
        candidates.push_back(joinAll(localAppData, {"Programs", "Tandrel", "Hamlib", "rigctld.exe"}));
    if (!programFiles.empty()) candidates.push_back(joinAll(programFiles, {"Tandrel", "Hamlib", "rigctld.exe"}));
    for (const std::string& path : candidates)
        if (isRegularFile(path)) return path;
    return Error::fail("Hamlib rigctld.exe not found. Install the QAV Hamlib runtime or Tandrel");
}

Result<HamlibSession> startHamlibWith(const Config& cfg, const HamlibPlatform& platform) {
    std::string_view rigName = trimSpace(cfg.RigName);
    if (cfg.RigModel <= 0 || rigName.empty() || equalIgnoringAsciiCase(rigName, "None / Select Radio"))
        return Error::fail("Select a Hamlib radio before using Hamlib PTT");
    std::string port = normalizeCOM(cfg.RigCOM);
    if (port.empty()) return Error::fail("Select the radio CAT COM port before using Hamlib PTT");

    Result<std::string> program = platform.Locate();
    if (!program.ok()) return program.Err;

    // Passed on as a list, so a port text with blanks in it stays one argument; the joined string
    // below is for the log.
    std::vector<std::string> args = {"-m", std::to_string(cfg.RigModel), "-r", port,
                                     "-T", kRigctldHost,                 "-t", std::to_string(kRigctldPort)};
    // A zero or negative rate leaves out -s, so no speed is imposed from here.
    if (cfg.RigBaud > 0) {
        args.push_back("-s");
        args.push_back(std::to_string(cfg.RigBaud));
    }
    std::string joined;
    for (const std::string& arg : args) joined += (joined.empty() ? "" : " ") + arg;
    platform.Events->log("Starting Hamlib PTT-only: " + joined);

    Result<std::unique_ptr<RigctldProcess>> child = platform.Start(program.Value, args, folderOf(program.Value));
    if (!child.ok()) return child.Err;

    std::string address = format("%s:%d", kRigctldHost, kRigctldPort);
    for (int attempt = 0; attempt < kConnectAttempts; ++attempt) {
        Result<std::unique_ptr<Conn>> conn = platform.Dial(address, kConnectTimeout);
        // From here the session owns both and its destructor ends the daemon. Without a session
        // the child has to be ended explicitly, as after the loop.
        if (conn.ok())
            return HamlibSession(std::move(child.Value), std::move(conn.Value), rigReleaseDeadline(cfg.RigModel),
                                 platform.Events);
        platform.Time->sleep(kConnectPause);
    }
    endDaemon(*child.Value, platform.Events);
    return Error::fail("rigctld did not become ready; verify radio COM port and close other CAT software");
}

}  // namespace qav
