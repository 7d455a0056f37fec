// libgcrypt must be told once per process that it is in use; every user of
// it in the core asks here first. False when the library cannot start.
#pragma once

bool GcryptReady();
