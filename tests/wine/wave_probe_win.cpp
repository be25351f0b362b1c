// The station's audio and receive side, driven from a test script on the
// Linux side of the virtual sound card:
//
//   qav_wave_probe devices
//       one line per device: "out|in <id> <name>"
//   qav_wave_probe play --src CALL --dest CALL [--path PATH] --info TEXT
//       the burst the station transmits for that frame, on the default output
//   qav_wave_probe receive --stop-file PATH [--threshold N]
//       the station's receive engine and decode worker on the default input,
//       "started" once capturing, until PATH exists; then Stop, and every
//       receive update queued for the window, one line each
//
// Exit status: 0 done, 1 an audio failure (its message on standard error),
// 2 bad usage.

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/exe_dir.h"
#include "common/visible_text.h"
#include "common/wstr.h"
#include "station/audio/playback.h"
#include "station/audio/wave_devices.h"
#include "station/config/log.h"
#include "station/modem/afsk.h"
#include "station/modem/ax25.h"
#include "station/modem/bell202.h"
#include "station/rx/decode_worker.h"
#include "station/rx/repeat_filter.h"
#include "station/rx/rx_engine.h"
#include "station/rx/rx_update.h"
#include "station/station_events.h"

namespace {

using namespace qav;

std::map<std::string, std::string> options(const std::vector<std::string>& args, size_t from) {
    std::map<std::string, std::string> out;
    for (size_t i = from; i + 1 < args.size(); i += 2) out[args[i]] = args[i + 1];
    return out;
}

int devices() {
    for (const AudioDevice& d : outputDevices()) std::printf("out %u %s\n", d.ID, d.Name.c_str());
    for (const AudioDevice& d : inputDevices()) std::printf("in %u %s\n", d.ID, d.Name.c_str());
    return 0;
}

int play(std::map<std::string, std::string> opt) {
    Result<Bytes> frame = makeAX25(opt["--src"], opt["--dest"], opt["--path"], opt["--info"]);
    if (!frame.ok()) {
        std::fprintf(stderr, "%s\n", frame.Err.message().c_str());
        return 2;
    }
    std::vector<int16_t> burst =
        modulate(frame.Value, bell202::kTxDelayMs, bell202::kTxTailMs, bell202::kTxAmplitude);
    SystemClock clock;
    auto playback = preparePlayback(findDevice(outputDevices(), ""), std::move(burst), winmm(), clock);
    if (!playback.ok()) {
        std::fprintf(stderr, "%s\n", playback.Err.message().c_str());
        return 1;
    }
    Error err = playback.Value->Play();
    playback.Value->Close();
    if (err) {
        std::fprintf(stderr, "%s\n", err.message().c_str());
        return 1;
    }
    std::printf("played\n");
    return 0;
}

int receive(std::map<std::string, std::string> opt) {
    if (opt["--stop-file"].empty()) return 2;
    const std::wstring stopFile = wstr(opt["--stop-file"]);
    const int64_t threshold = opt.count("--threshold") ? std::stoll(opt["--threshold"]) : 350;

    // The station's receive side on its own: the engine, the decode queue,
    // the repeat filter and worker, and every update they post, as posted
    // (the window's queue would fold status updates together).
    SystemClock clock;
    DiagnosticLog log(logPath());
    LogEvents logged(&log);
    DecodeQueue queue;
    RepeatFilter repeats;
    std::mutex updatesMu;  // guards updates
    std::vector<RXUpdate> updates;
    RXEngineHooks hooks;
    hooks.Winmm = &winmm();
    hooks.Time = &clock;
    hooks.Events = &logged;
    hooks.Post = [&](RXUpdate u) {
        std::lock_guard<std::mutex> lock(updatesMu);
        updates.push_back(std::move(u));
    };
    hooks.Offer = [&queue](WindowJob job) { return queue.offer(std::move(job)); };
    hooks.Stream = [&queue](SampleView block, bool carrier, bool firstOfRun) {
        queue.offerBlock(block, carrier, firstOfRun);
    };
    hooks.CaptureFile = joinPath(exeDir(), "QAV_v1.0_BETA_Last_RX.wav");
    RXEngine engine(hooks);
    DecodeWorkerHooks decode;
    decode.Time = &clock;
    decode.Events = &logged;
    decode.Post = hooks.Post;
    decode.Recycle = [&engine](std::vector<int16_t> samples) { engine.recycle(std::move(samples)); };
    std::thread worker([&] { runDecodeWorker(queue, repeats, decode); });
    auto endWorker = [&] {
        queue.close();
        worker.join();
    };
    AudioDevice input = findDevice(inputDevices(), "");
    if (Error err = engine.Start(input.ID, input.Name, threshold)) {
        std::fprintf(stderr, "%s\n", err.message().c_str());
        endWorker();
        return 1;
    }
    std::printf("started\n");
    std::fflush(stdout);
    while (GetFileAttributesW(stopFile.c_str()) == INVALID_FILE_ATTRIBUTES) Sleep(50);
    engine.Stop();
    // A job cut just before the stop may still be on the decoder.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    endWorker();

    // Every thread that posted has ended.
    for (const RXUpdate& u : updates) {
        std::printf("update carrier=%d crc=%s status=%s lines=%u\n", u.Carrier ? 1 : 0,
                    u.CRC.empty() ? "-" : u.CRC.c_str(), u.Status.empty() ? "-" : u.Status.c_str(),
                    static_cast<unsigned>(u.Lines.size()));
        for (const std::string& line : u.Lines) std::printf("line %s\n", visibleText(line).c_str());
    }
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.push_back(narrow(argv[i]));
    int rc = 2;
    if (!args.empty() && args[0] == "devices") rc = devices();
    else if (!args.empty() && args[0] == "play") rc = play(options(args, 1));
    else if (!args.empty() && args[0] == "receive") rc = receive(options(args, 1));
    else std::fprintf(stderr, "usage: qav_wave_probe devices | play ... | receive --stop-file PATH\n");
    std::fflush(stdout);
    return rc;
}
