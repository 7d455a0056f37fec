// CFileEncryptDlg: the file encryption dialog (template 154). "Encrypt File"
// asks for a hint, lets the user choose files and makes a container of
// each; "Decrypt File" lets the user choose containers and restores them,
// asking for passwords as the zip component requests them. One batch per
// opening: the dialog closes itself after it.
#pragma once

#include <string>
#include <vector>

#include "filetools/FileEncryptor_win.h"
#include "ui/SkinButton_win.h"
#include "ui/SkinDialog_win.h"
#include "ui/SkinProgress_win.h"

// The prompts base comes first, so it is built before the encryptor takes it.
class CFileEncryptDlg : private IFileEncryptUi, public CSkinDialog, public CFileEncryptor {
 public:
  explicit CFileEncryptDlg(HWND owner = nullptr);

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(CDataExchange& dx) override;
  bool ProcessMessage(CMsg& m) override;
  void OnOK() override;  // the encryption batch

  // The system's open-file dialog (several files, starting at the drive's
  // root); false when it was cancelled or failed. Tests choose instead.
  virtual bool ChooseFiles(bool containers, std::vector<std::string>& files);

 private:
  void OnDecrypt();
  bool ReplaceBox() const;
  void SetBar(int pos);
  void BackToHomeFolder();
  void ShowIncorrectPassword() override;
  bool AskPassword(const std::string& fileName, const std::string& hint,
                   std::string& password) override;

  CSkinButton encrypt_, decrypt_, exit_;
  CSkinProgress bar_;
};

// The files of a multiple choice of the open-file dialog: the folder, then
// the names, each ended by a zero, or one full path.
std::vector<std::string> ChosenFiles(const char* buffer);
