// The import of the outside component the lock uses; RodoVezEvod.dll
// (components/keyhook/) implements it.
//
// The key-hook library RodoVezEvod.dll, bound by import (delay-loaded, so
// the program starts where the library is absent; call it only while the
// key-hook flag says the library is there).
//
// DisableTaskKeys(block, chord): block 1 installs a low-level keyboard hook
// that swallows the task-switching keys (components/keyhook/KeyFilter.h);
// with chord 1 the hook also turns Ctrl+Alt+P into command 3030 posted to
// the window "PCLockClassWnd" of class "PCLockClass". block 0 releases the
// keys and removes the hook; the second argument then has no effect.
// Returns 1 when the hook is in the state asked for, 0 when it could not be
// installed.
#pragma once

extern "C" int DisableTaskKeys(int block, int chord);
