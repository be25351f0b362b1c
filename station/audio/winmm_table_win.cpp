/*
 * Binds the wave functions of winmm.dll by name into one table, which is built on the first call
 * of winmm() and shared by later callers. The compile-time checks hold the portable records,
 * handles and constants to the Windows ones, and the pointer cast in bind relies on that. A
 * function that cannot be found gets a substitute of the same signature, so no slot stays null and
 * callers learn of the absence from an ordinary result.
 */
#include <windows.h>
#include <mmsystem.h>

#include <cstddef>

#include "station/audio/winmm.h"

namespace qav {

// The portable records are handed to winmm as they are, so they must be the
// platform's own, field for field.
static_assert(sizeof(void*) == 8, "the station is a 64-bit program");
static_assert(sizeof(WaveHeader) == sizeof(WAVEHDR) && sizeof(WAVEHDR) == kWaveHeaderSize, "WAVEHDR size");
// Equal sizes would not reveal two swapped fields of the same width, such as BufferLength and
// BytesRecorded, so offsets are compared as well.
static_assert(offsetof(WaveHeader, Data) == offsetof(WAVEHDR, lpData), "WAVEHDR.lpData");
static_assert(offsetof(WaveHeader, BufferLength) == offsetof(WAVEHDR, dwBufferLength), "WAVEHDR.dwBufferLength");
static_assert(offsetof(WaveHeader, BytesRecorded) == offsetof(WAVEHDR, dwBytesRecorded), "WAVEHDR.dwBytesRecorded");
static_assert(offsetof(WaveHeader, Flags) == offsetof(WAVEHDR, dwFlags), "WAVEHDR.dwFlags");
static_assert(offsetof(WaveHeader, Next) == offsetof(WAVEHDR, lpNext), "WAVEHDR.lpNext");
static_assert(sizeof(WaveFormat) == sizeof(WAVEFORMATEX), "WAVEFORMATEX size");
static_assert(offsetof(WaveFormat, SamplesPerSec) == offsetof(WAVEFORMATEX, nSamplesPerSec), "nSamplesPerSec");
static_assert(offsetof(WaveFormat, ExtraSize) == offsetof(WAVEFORMATEX, cbSize), "cbSize");
static_assert(sizeof(WaveOutCaps) == sizeof(WAVEOUTCAPSW), "WAVEOUTCAPSW size");
static_assert(offsetof(WaveOutCaps, ProductName) == offsetof(WAVEOUTCAPSW, szPname), "WAVEOUTCAPSW.szPname");
static_assert(sizeof(WaveInCaps) == sizeof(WAVEINCAPSW), "WAVEINCAPSW size");
static_assert(offsetof(WaveInCaps, ProductName) == offsetof(WAVEINCAPSW, szPname), "WAVEINCAPSW.szPname");
static_assert(sizeof(WaveHandle) == sizeof(HWAVEOUT) && sizeof(WaveHandle) == sizeof(HWAVEIN), "handles");
static_assert(sizeof(MMResult) == sizeof(MMRESULT), "MMRESULT");
// The portable header spells these numbers out without including the Windows headers, so this is
// where the two are held together.
static_assert(WHDR_DONE == kWaveHeaderDone && WAVE_MAPPER == kWaveMapper, "constants");
static_assert(MMSYSERR_NODRIVER == kMMSysErrNoDriver && MMSYSERR_INVALHANDLE == kMMSysErrInvalHandle &&
                  MMSYSERR_BADDEVICEID == kMMSysErrBadDeviceID && MMSYSERR_ERROR == kMMSysErrError,
              "MMRESULT values");

namespace {

// With a count of 0 listDevices makes no query, and its list holds just the wave mapper.
uint32_t noDevices() { return 0; }
MMResult noDriver0(WaveHandle) { return kMMSysErrNoDriver; }
MMResult noOutCaps(uintptr_t, WaveOutCaps*, uint32_t) { return kMMSysErrNoDriver; }
MMResult noInCaps(uintptr_t, WaveInCaps*, uint32_t) { return kMMSysErrNoDriver; }
// The handle is left untouched, so a caller has to go by the result before using it.
MMResult noOpen(WaveHandle*, uint32_t, const WaveFormat*, uintptr_t, uintptr_t, uint32_t) {
    return kMMSysErrNoDriver;
}
MMResult noHeader(WaveHandle, WaveHeader*, uint32_t) { return kMMSysErrNoDriver; }

// Fn is deduced from both slot and missing, so a substitute with another signature does not
// compile. The name has no such check: waveOutReset and waveOutClose share a type, and swapping
// their names would compile.
template <class Fn>
void bind(HMODULE dll, const char* name, Fn& slot, Fn missing) {
    // When the DLL did not load, dll is null and each slot takes its substitute.
    FARPROC proc = dll ? GetProcAddress(dll, name) : nullptr;
    // The slot's portable signature is the procedure's own on x64 (checked
    // above, type by type), so calling through it is calling the procedure.
    slot = proc ? reinterpret_cast<Fn>(reinterpret_cast<void*>(proc)) : missing;
}

WinmmTable bindWinmm() {
    // The module is not freed after binding, because the table's pointers lead into its code.
    HMODULE dll = LoadLibraryW(L"winmm.dll");
    WinmmTable t{};
    bind(dll, "waveOutGetNumDevs", t.waveOutGetNumDevs, &noDevices);
    bind(dll, "waveOutGetDevCapsW", t.waveOutGetDevCapsW, &noOutCaps);
    bind(dll, "waveInGetNumDevs", t.waveInGetNumDevs, &noDevices);
    bind(dll, "waveInGetDevCapsW", t.waveInGetDevCapsW, &noInCaps);
    bind(dll, "waveOutOpen", t.waveOutOpen, &noOpen);
    bind(dll, "waveOutPrepareHeader", t.waveOutPrepareHeader, &noHeader);
    bind(dll, "waveOutWrite", t.waveOutWrite, &noHeader);
    bind(dll, "waveOutReset", t.waveOutReset, &noDriver0);
    bind(dll, "waveOutUnprepareHeader", t.waveOutUnprepareHeader, &noHeader);
    bind(dll, "waveOutClose", t.waveOutClose, &noDriver0);
    bind(dll, "waveInOpen", t.waveInOpen, &noOpen);
    bind(dll, "waveInPrepareHeader", t.waveInPrepareHeader, &noHeader);
    bind(dll, "waveInAddBuffer", t.waveInAddBuffer, &noHeader);
    bind(dll, "waveInStart", t.waveInStart, &noDriver0);
    bind(dll, "waveInStop", t.waveInStop, &noDriver0);
    bind(dll, "waveInReset", t.waveInReset, &noDriver0);
    bind(dll, "waveInUnprepareHeader", t.waveInUnprepareHeader, &noHeader);
    bind(dll, "waveInClose", t.waveInClose, &noDriver0);
    return t;
}

}  // namespace

const WinmmTable& winmm() {
    // A function-local static is initialised once, even when several threads make the first call
    // together.
    static const WinmmTable table = bindWinmm();
    return table;
}

}  // namespace qav
