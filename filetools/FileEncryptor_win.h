// The encrypted containers as the program makes and opens them through the
// zip component (XceedZip.dll, loaded for every file): EncryptFile,
// DecryptFile, the component's event callback, and the batches of the file
// encryption dialog. CFileEncryptDlg is the one user; the prompts go through
// IFileEncryptUi so the GUI tests can answer them.
//
// Results are 1 (done) or 0 (failed, silently; the batch names the files).
#pragma once

#include <windows.h>
// The names of the two operations are the system's macros for its own file
// system encryption, which the program never uses.
#undef EncryptFile
#undef DecryptFile

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class IFileEncryptUi {
 public:
  virtual ~IFileEncryptUi() = default;
  // Message base+201 ("Incorrect Password").
  virtual void ShowIncorrectPassword() = 0;
  // The password prompt for `fileName` with `hint` behind its "?"; false
  // when the user leaves it other than by OK.
  virtual bool AskPassword(const std::string& fileName, const std::string& hint,
                           std::string& password) = 0;
};

class CFileEncryptor {
 public:
  explicit CFileEncryptor(IFileEncryptUi& ui);

  std::string password;  // the next archive's; replaced by what the prompt gets
  std::string hint;      // written as comment; read back from the archive
  int32_t zipping = 0;   // 1 while making an archive, 0 while opening one

  int EncryptFile(const std::string& source, bool replace);
  int DecryptFile(const std::string& container, bool replace);
  // Registered with the component; answers events 13 and 18.
  static void ZipEventCallback(int32_t event, uint8_t* record);

  // One call per file in order, reading `replaceBox` before each; `bar`
  // gets (files done x 64) / files. The files that failed.
  std::vector<std::string> EncryptBatch(const std::vector<std::string>& files,
                                        const std::function<bool()>& replaceBox,
                                        const std::function<void(int)>& bar);
  // The same for containers; resets g_strLastPromptFile and g_nAbandonedFiles first.
  std::vector<std::string> DecryptBatch(const std::vector<std::string>& files,
                                        const std::function<bool()>& replaceBox,
                                        const std::function<void(int)>& bar);

 private:
  IFileEncryptUi& ui_;
};

// The closing message of a batch: "Encryption completely" (303) or
// "Decryption completely" (304) only when every file went through and no
// prompt was cancelled, else "Operation Incomplete" (231) with the names of
// the files that failed. `text(number)` gives the language string.
std::string BatchEndMessage(bool decrypting, const std::vector<std::string>& failed,
                            const std::function<std::string(int)>& text);

// The open dialog's encryptor, set when the dialog initialises.
extern CFileEncryptor* g_pEncryptDlg;
// The file of the last password request answered in this decryption batch.
extern std::string g_strLastPromptFile;
// Password requests the user cancelled in this decryption batch.
extern uint16_t g_nAbandonedFiles;
