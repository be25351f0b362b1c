#include <windows.h>

#include "station/ui/win/station_app_win.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return qav::stationMain(); }
