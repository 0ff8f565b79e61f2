// Moved to tests/support/temp_home.h, with the other helpers the test folders share.
#pragma once

#include "tests/support/temp_home.h"
