#pragma once
// The test helper lives in common/ now, where every test can reach it.
#include "common/test_temp_folder.h"
