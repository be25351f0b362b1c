#pragma once
// A keyer platform for tests: records each serial line change and rig
// command as one line ("ext COM5 RTS on", "hamlib start 3073 COM7",
// "rig on 2s", "rig close", "rig aside off 2s") and fails the ones it is
// told to.

#include <functional>
#include <string>
#include <vector>

#include "common/format.h"
#include "station/tx/keyer.h"

namespace qav {

struct FakeKeyerPlatform {
    std::function<void(std::string)> Add;
    Error KeyError, ReleaseError;                    // external interface
    Error StartError, RigKeyError, RigReleaseError;  // Hamlib
    Error AsideError;

    KeyerPlatform platform() {
        KeyerPlatform p;
        p.ExternalPTT = [this](const std::string& port, const std::string& line, bool on, bool invert) {
            Add(format("ext %s %s %s%s", port.c_str(), line.c_str(), on ? "on" : "off", invert ? " inverted" : ""));
            return on ? KeyError : ReleaseError;
        };
        p.StartHamlib = [this](const Config& cfg) -> Result<std::unique_ptr<PTTRig>> {
            Add(format("hamlib start %lld %s", static_cast<long long>(cfg.RigModel), cfg.RigCOM.c_str()));
            if (StartError) return StartError;
            return std::unique_ptr<PTTRig>(new Rig(this));
        };
        p.ReleaseRigAside = [this](std::chrono::nanoseconds deadline) {
            Add("rig aside off " + formatDuration(deadline));
            return AsideError;
        };
        return p;
    }

private:
    struct Rig : PTTRig {
        explicit Rig(FakeKeyerPlatform* f) : f(f) {}
        Error PTTTimeout(bool on, std::chrono::nanoseconds deadline) override {
            f->Add(format("rig %s %s", on ? "on" : "off", formatDuration(deadline).c_str()));
            return on ? f->RigKeyError : f->RigReleaseError;
        }
        void Close() override { f->Add("rig close"); }
        FakeKeyerPlatform* f;
    };
};

}  // namespace qav
