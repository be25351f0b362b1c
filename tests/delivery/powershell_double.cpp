// Stands in for powershell.exe, which Wine does not have. It records the
// script it is given and does what the installer's and the uninstaller's
// scripts ask of WScript.Shell: it makes a "QAV v1.0 BETA.lnk" shortcut in
// a special folder or at a path, or removes one, through the shell's own
// link object.
//
//   powershell.exe -NoProfile -ExecutionPolicy Bypass -Command SCRIPT
//
// Each script goes to the file named by QAV_POWERSHELL_LOG as one line. A
// script holding the text of QAV_POWERSHELL_FAIL ends with exit status 1,
// as a thrown error does; so does a script of another form.

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::wstring env(const wchar_t* name) {
    wchar_t buf[4096];
    DWORD n = GetEnvironmentVariableW(name, buf, 4096);
    return n > 0 && n < 4096 ? std::wstring(buf, n) : std::wstring();
}

// PowerShell's single quotes: the apostrophe and the typographic ones.
bool isSingleQuote(wchar_t c) { return c == L'\'' || (c >= 0x2018 && c <= 0x201B); }

// The single-quoted strings of a script, in order, read as PowerShell
// reads them: any single quote opens or ends one, and two in a row stand
// for the second.
std::vector<std::wstring> quotedValues(const std::wstring& script) {
    std::vector<std::wstring> values;
    for (size_t i = 0; i < script.size(); ++i) {
        if (!isSingleQuote(script[i])) continue;
        std::wstring value;
        for (++i; i < script.size(); ++i) {
            if (isSingleQuote(script[i])) {
                if (i + 1 < script.size() && isSingleQuote(script[i + 1])) {
                    value += script[i + 1];
                    ++i;
                    continue;
                }
                break;
            }
            value += script[i];
        }
        values.push_back(value);
    }
    return values;
}

std::wstring specialFolder(const std::wstring& name) {
    int id = name == L"Programs" ? CSIDL_PROGRAMS : name == L"Desktop" ? CSIDL_DESKTOPDIRECTORY : -1;
    wchar_t path[MAX_PATH];
    if (id < 0 || FAILED(SHGetFolderPathW(nullptr, id | CSIDL_FLAG_CREATE, nullptr, 0, path))) return std::wstring();
    return path;
}

bool saveLink(const std::wstring& link, const std::wstring& target, const std::wstring& workDir,
              const std::wstring& iconWithIndex) {
    size_t comma = iconWithIndex.rfind(L',');
    std::wstring icon = iconWithIndex.substr(0, comma);
    IShellLinkW* shellLink = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&shellLink))))
        return false;
    shellLink->SetPath(target.c_str());
    shellLink->SetWorkingDirectory(workDir.c_str());
    shellLink->SetDescription(L"QAV v1.0 BETA");
    shellLink->SetIconLocation(icon.c_str(), 0);
    IPersistFile* file = nullptr;
    bool saved = SUCCEEDED(shellLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
                 SUCCEEDED(file->Save(link.c_str(), TRUE));
    if (file != nullptr) file->Release();
    shellLink->Release();
    return saved;
}

int perform(const std::wstring& script) {
    std::wstring fail = env(L"QAV_POWERSHELL_FAIL");
    if (!fail.empty() && script.find(fail) != std::wstring::npos) return 1;
    std::vector<std::wstring> v = quotedValues(script);
    if (script.find(L"Remove-Item") != std::wstring::npos && v.size() == 2) {
        std::wstring folder = specialFolder(v[0]);
        if (!folder.empty()) DeleteFileW((folder + L"\\" + v[1]).c_str());
        return 0;
    }
    if (script.find(L"SpecialFolders") != std::wstring::npos && v.size() == 7) {
        std::wstring folder = specialFolder(v[0]);
        if (folder.empty()) return 1;
        return saveLink(folder + L"\\" + v[2], v[3], v[4], v[6]) ? 0 : 1;
    }
    if (v.size() == 5) return saveLink(v[0], v[1], v[2], v[4]) ? 0 : 1;
    return 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 6 || std::wstring(argv[4]) != L"-Command") return 2;
    std::wstring script = argv[5];
    std::wstring logPath = env(L"QAV_POWERSHELL_LOG");
    if (FILE* log = logPath.empty() ? nullptr : _wfopen(logPath.c_str(), L"ab")) {
        int n = WideCharToMultiByte(CP_UTF8, 0, script.c_str(), -1, nullptr, 0, nullptr, nullptr);
        std::string utf8(static_cast<size_t>(n), '\0');
        WideCharToMultiByte(CP_UTF8, 0, script.c_str(), -1, utf8.data(), n, nullptr, nullptr);
        std::fprintf(log, "%s\n", utf8.c_str());
        std::fclose(log);
    }
    CoInitialize(nullptr);
    int code = perform(script);
    CoUninitialize();
    return code;
}
