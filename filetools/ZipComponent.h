// The zip component XceedZip.dll as the program binds it: the DLL exports
// one table of function pointers, "g_xzFunctions", addressed by entry number
// (entry n at n times the pointer width: 4 bytes in a 32-bit build, 8 in
// our 64-bit one). Every entry but kCreate takes the instance handle first;
// every entry returns a 32-bit value, 0 for success where it reports one.
// Events reach the registered callback synchronously, from inside kMake
// and kExtract, on the caller's thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zipcomponent {

inline constexpr char kLibraryName[] = "XceedZip.dll";
inline constexpr char kTableName[] = "g_xzFunctions";

enum Entry : size_t {
  kCreate = 3,              // () -> handle, 0: no instance
  kFree = 4,                // (h)
  kSetCallback = 8,         // (h, EventCallback)
  kSetPassword = 26,        // (h, const char* password)
  kSetSourceFile = 38,      // (h, const char* path): the one file to store
  kSetKeepFolders = 48,     // (h, int32 0): member names are bare names; only 0 is done
  kClearSourceFiles = 69,   // (h): forgets any file named before
  kSetExtractFolder = 124,  // (h, const char* folder)
  kSetArchive = 130,        // (h, const char* path)
  kQuery = 147,             // (h, int32* files, int32* nameFits, int32* sizeLow, int32* sizeHigh,
                            //  int32* encrypted) -> 0 when the archive could be read
  kExtract = 166,           // (h) -> 0 when the one member was extracted
  kMake = 167,              // (h) -> 0 when the archive was made
  kSetRemoveSource = 186,   // (h, int32): 1 removes the source once it is stored
  kTableSize = 187,
};

// What kQuery's second result says: 1 when the member's name is the
// archive's own name without its last extension (report.doc in
// report.doc.~sk), so extracting it makes exactly that file.

using Handle = uint32_t;
using EventCallback = void (*)(int32_t event, uint8_t* record);

// Event records: the first 8 bytes are the component's own (event number,
// then the size of the text buffer at byte 8).
enum Event : int32_t { kEventComment = 13, kEventPassword = 18 };
inline constexpr size_t kRecordText = 8;        // comment, or the member's name
inline constexpr size_t kRecordPassword = 268;  // the password to try next
inline constexpr size_t kRecordRetry = 528;     // int32: 1 try again, 0 give up
inline constexpr size_t kNameBufferSize = 260;
inline constexpr size_t kPasswordBufferSize = 260;
inline constexpr size_t kPasswordRecordSize = kRecordRetry + 4;
inline constexpr size_t kCommentBufferSize = 65536;  // the largest zip comment, and its NUL
inline constexpr size_t kCommentRecordSize = kRecordText + kCommentBufferSize;

// Results of the entries other than 0.
enum Error : uint32_t {
  kErrNoInstance = 1,
  kErrArguments = 2,
  kErrRead = 3,
  kErrWrite = 4,
  kErrFormat = 5,
  kErrRefused = 6,
  kErrPassword = 7,
  kErrCancelled = 8,
  kErrSpace = 9,
  kErrUnsupported = 10,
};

}  // namespace zipcomponent
