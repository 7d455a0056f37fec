// Program code that includes a test helper.
#include "device/FakeChannel_test.h"
