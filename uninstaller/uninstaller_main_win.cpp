// QAV_v1.0_BETA_Uninstall: removes QAV for the current user, keeping the
// operator's files.

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <memory>

#include "common/child_process_win.h"
#include "common/exe_dir.h"
#include "common/wstr.h"
#include "setup_kit/environment.h"
#include "setup_kit/msg_win.h"
#include "setup_kit/system_folder_win.h"
#include "uninstaller/uninstall_flow.h"

namespace {

// A path with every short (8.3) name in it written out, so that it compares
// with the same folder named in full; as it was when that fails.
std::string longPath(const std::string& path) {
    const std::wstring wide = qav::wstr(path);
    DWORD n = GetLongPathNameW(wide.c_str(), nullptr, 0);
    if (n == 0) return path;
    std::wstring out(n, L'\0');
    n = GetLongPathNameW(wide.c_str(), out.data(), n);
    if (n == 0 || n >= out.size()) return path;
    out.resize(n);
    return qav::narrow(out);
}

struct ReleaseCom {
    void operator()(IUnknown* object) const { object->Release(); }
};
template <class Interface>
using ComOwner = std::unique_ptr<Interface, ReleaseCom>;

// COM for this thread while the uninstaller runs: the shell's link object
// reads shortcuts.
class ComApartment {
public:
    ComApartment() : ok_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~ComApartment() {
        if (ok_) CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    const bool ok_;
};

class WindowsUninstaller : public qav::UninstallerPlatform {
public:
    int box(const std::string& text, unsigned style) override { return qav::msg(qav::kUninstallerCaption, text, style); }
    std::string env(const std::string& name) override { return qav::envVar(name); }
    std::string selfPath() override { return longPath(qav::exePath()); }

    std::string registeredInstallLocation() override {
        const wchar_t* key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\QAV_v1.0_BETA";
        DWORD bytes = 0;
        if (RegGetValueW(HKEY_CURRENT_USER, key, L"InstallLocation", RRF_RT_REG_SZ, nullptr, nullptr, &bytes) !=
            ERROR_SUCCESS)
            return std::string();
        std::wstring value(bytes / sizeof(wchar_t) + 1, L'\0');
        if (RegGetValueW(HKEY_CURRENT_USER, key, L"InstallLocation", RRF_RT_REG_SZ, nullptr, value.data(), &bytes) !=
            ERROR_SUCCESS)
            return std::string();
        value.resize(wcsnlen(value.c_str(), value.size()));
        return value.empty() ? std::string() : longPath(qav::narrow(value));
    }

    std::string specialFolder(const std::string& name) override {
        const int id = name == "Programs" ? CSIDL_PROGRAMS : name == "Desktop" ? CSIDL_DESKTOPDIRECTORY : -1;
        wchar_t path[MAX_PATH];
        if (id < 0 || FAILED(SHGetFolderPathW(nullptr, id, nullptr, SHGFP_TYPE_CURRENT, path))) return std::string();
        return qav::narrow(path);
    }

    std::string shortcutTarget(const std::string& link) override {
        IShellLinkW* made = nullptr;
        if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                    reinterpret_cast<void**>(&made))))
            return std::string();
        ComOwner<IShellLinkW> shellLink(made);
        IPersistFile* asked = nullptr;
        if (FAILED(shellLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&asked)))) return std::string();
        ComOwner<IPersistFile> file(asked);
        if (FAILED(file->Load(qav::wstr(link).c_str(), STGM_READ))) return std::string();
        // The path the link holds, not searched for (Resolve): a link whose
        // target has moved is the operator's to judge.
        std::wstring target(32768, L'\0');
        if (shellLink->GetPath(target.data(), static_cast<int>(target.size()), nullptr, 0) != S_OK) return std::string();
        target.resize(wcsnlen(target.c_str(), target.size()));
        return longPath(qav::narrow(target));
    }

    std::string systemProgram(const std::string& relative) override { return qav::systemProgram(relative); }
    std::string systemFolder() override { return qav::systemFolder(); }

    void run(const std::string& program, const std::vector<std::string>& args, bool hidden) override {
        qav::ChildOptions options;
        options.Hidden = hidden;
        // Removing what may not be there (a shortcut, the registration)
        // fails as often as it succeeds; the flow goes on either way.
        (void)qav::runToEnd(program, args, options);
    }

    qav::Error startDetached(const std::string& program, const std::string& arguments,
                             const std::string& workDir) override {
        qav::ChildOptions options;
        options.WorkDir = workDir;
        // The argument text goes through unchanged because cmd has quoting rules of its own, which
        // the usual per-argument quoting would upset.
        return qav::ChildProcess::startWithArgumentText(program, arguments, options).Err;
    }
};

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    ComApartment com;
    WindowsUninstaller platform;
    qav::runUninstaller(platform);
    return 0;
}
