// Stands in for Hamlib's rigctld.exe in the Windows tests of the station's
// Hamlib session. It records how it was started and answers PTT commands the
// way the test asks through the environment:
//
//   QAV_RIGCTLD_DOUBLE         words: rprt=N (the status number, default 0),
//                              banner (a line on connecting), echo (repeats
//                              each command before its status), silent
//                              (accepts but never answers), silent-release
//                              (never answers "T 0"), nolisten (never
//                              listens at all)
//   QAV_RIGCTLD_DOUBLE_RECORD  a file that receives "pid=", "exe=", "cwd=",
//                              "show=" (the window state it was asked for,
//                              -1 when none), "console=" (1 when it has a
//                              console window) and one "arg=" line per
//                              argument, in UTF-8; then one "cmd=" line per
//                              command received, added before its answer
//
// It listens on the address of its -T and -t arguments and runs until it is
// terminated.

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "common/wstr.h"

namespace {

using qav::narrow;

std::wstring env(const wchar_t* name) {
    wchar_t buf[4096];
    DWORD n = GetEnvironmentVariableW(name, buf, 4096);
    return n > 0 && n < 4096 ? std::wstring(buf, n) : std::wstring();
}

struct Behaviour {
    int rprt = 0;
    bool banner = false;
    bool echo = false;
    bool silent = false;
    bool silentRelease = false;
    bool listen = true;
};

Behaviour behaviour() {
    Behaviour b;
    std::string words = narrow(env(L"QAV_RIGCTLD_DOUBLE"));
    size_t pos = 0;
    while (pos < words.size()) {
        size_t end = words.find(' ', pos);
        if (end == std::string::npos) end = words.size();
        std::string w = words.substr(pos, end - pos);
        if (w.rfind("rprt=", 0) == 0) b.rprt = std::atoi(w.c_str() + 5);
        else if (w == "banner") b.banner = true;
        else if (w == "echo") b.echo = true;
        else if (w == "silent") b.silent = true;
        else if (w == "silent-release") b.silentRelease = true;
        else if (w == "nolisten") b.listen = false;
        pos = end + 1;
    }
    return b;
}

void record(int argc, wchar_t** argv) {
    std::wstring path = env(L"QAV_RIGCTLD_DOUBLE_RECORD");
    if (path.empty()) return;
    wchar_t exe[MAX_PATH];
    DWORD exeLen = GetModuleFileNameW(nullptr, exe, MAX_PATH);
    wchar_t cwd[MAX_PATH];
    DWORD cwdLen = GetCurrentDirectoryW(MAX_PATH, cwd);
    std::string text = "pid=" + std::to_string(GetCurrentProcessId()) + "\n";
    text += "exe=" + narrow(std::wstring(exe, exeLen)) + "\n";
    text += "cwd=" + narrow(std::wstring(cwd, cwdLen)) + "\n";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    GetStartupInfoW(&si);
    int show = (si.dwFlags & STARTF_USESHOWWINDOW) != 0 ? si.wShowWindow : -1;
    text += "show=" + std::to_string(show) + "\n";
    text += "console=" + std::to_string(GetConsoleWindow() != nullptr ? 1 : 0) + "\n";
    for (int i = 1; i < argc; ++i) text += "arg=" + narrow(argv[i]) + "\n";
    // Written whole under a temporary name first, so the test never reads
    // half a record.
    std::wstring temp = path + L".tmp";
    HANDLE h = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(h);
    MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

void recordCommand(const std::string& line) {
    std::wstring path = env(L"QAV_RIGCTLD_DOUBLE_RECORD");
    if (path.empty()) return;
    HANDLE h = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    std::string text = "cmd=" + line.substr(0, line.size() - 1) + "\n";
    DWORD written = 0;
    WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(h);
}

bool sendAll(SOCKET s, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        int n = send(s, data.data() + done, static_cast<int>(data.size() - done), 0);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

void serve(SOCKET client, const Behaviour& b) {
    if (b.banner) sendAll(client, "Hamlib rigctld double, dummy rig\n");
    std::string pending;
    char buf[512];
    for (;;) {
        int n = recv(client, buf, sizeof buf, 0);
        if (n <= 0) return;
        pending.append(buf, static_cast<size_t>(n));
        size_t lf;
        while ((lf = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, lf + 1);
            pending.erase(0, lf + 1);
            recordCommand(line);
            if (b.silent || (b.silentRelease && line.rfind("T 0", 0) == 0)) continue;
            if (b.echo && !sendAll(client, line)) return;
            if (!sendAll(client, "RPRT " + std::to_string(b.rprt) + "\n")) return;
        }
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    Behaviour b = behaviour();
    record(argc, argv);

    std::string host, port;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::wstring(argv[i]) == L"-T") host = narrow(argv[i + 1]);
        if (std::wstring(argv[i]) == L"-t") port = narrow(argv[i + 1]);
    }
    std::printf("rigctld double: started for %s:%s\n", host.c_str(), port.c_str());
    std::fflush(stdout);
    std::fprintf(stderr, "rigctld double: %d arguments\n", argc - 1);
    std::fflush(stderr);

    if (!b.listen) {
        for (;;) Sleep(INFINITE);
    }

    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return 1;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV | AI_PASSIVE;
    addrinfo* where = nullptr;
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &where) != 0) {
        std::fprintf(stderr, "rigctld double: bad address %s:%s\n", host.c_str(), port.c_str());
        return 2;
    }
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    BOOL exclusive = TRUE;
    setsockopt(listener, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive), sizeof exclusive);
    if (bind(listener, where->ai_addr, static_cast<int>(where->ai_addrlen)) != 0 || listen(listener, 4) != 0) {
        std::fprintf(stderr, "rigctld double: cannot listen on %s:%s (%d)\n", host.c_str(), port.c_str(),
                     WSAGetLastError());
        return 3;
    }
    freeaddrinfo(where);
    // Each connection is served on its own, as rigctld does: a second
    // client can release the rig while the first is stuck.
    for (;;) {
        SOCKET client = accept(listener, nullptr, nullptr);
        if (client == INVALID_SOCKET) continue;
        std::thread([client, b] {
            serve(client, b);
            closesocket(client);
        }).detach();
    }
}
