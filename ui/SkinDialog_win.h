// The base of every skinned dialog: a frameless dialog painted by its skin
// bitmap, clipped to the bitmap's shape, dragged by any point and placed in
// the middle of the screen (topmost when `AlwaysOnTop` is set).
//
// A skinned dialog is its template, a class derived from CSkinDialog that
// names its skin, and its handler table:
//
//   CMyDlg::CMyDlg(HWND owner) : CSkinDialog(IDD_MY, owner, IDB_SKIN_DIALOG, kSkinKey) {}
//   bool CMyDlg::OnInitDialog() {
//     CSkinDialog::OnInitDialog();          // data, region, placement
//     ok_.SubclassDlgItem(IDOK, Handle());  // then its skinned controls
//     ...
//   }
#pragma once

#include <initializer_list>

#include "base/WinHandles_win.h"
#include "ui/Dialog_win.h"

// The language offset whose dialogs get a Shift-JIS font.
inline constexpr int kJapaneseOffset = 1000;

// The key colour of most skins (pure green).
inline constexpr COLORREF kSkinKey = 0x00FF00;

// How a skinned dialog places itself when it initialises.
enum class SkinPlacement {
  Centre,         // centred, topmost only with `AlwaysOnTop`
  CentreTopmost,  // centred, always topmost
  Template,       // where the template puts it (relative to its owner)
};

class CSkinDialog : public CDialog {
 public:
  // Loads skin bitmap `bitmapId` as a section bitmap and builds its region
  // with `keyColour` (0 bitmapId: no skin). A skin that fails to load leaves
  // the dialog unskinned and rectangular.
  CSkinDialog(int templateId, HWND owner, int bitmapId, COLORREF keyColour);

  HBITMAP Skin() const { return skin_.Get(); }
  bool HasRegion() const { return region_.Valid(); }
  // The language offset the dialog took when it initialised.
  int LanguageOffset() const { return languageOffset_; }

 protected:
  // Settings a derived class changes in its constructor.
  bool applyRegion_ = true;  // give the region to the window at initialisation
  bool dragByBody_ = true;   // WM_NCHITTEST answers HTCAPTION everywhere
  SkinPlacement placement_ = SkinPlacement::Centre;

  bool OnInitDialog() override;
  bool ProcessMessage(CMsg& m) override;

  // Moves the window to the centre of the screen shifted by (dx, dy), topmost
  // or not, shown, keeping its size.
  void PlaceCentred(bool topmost, int dx = 0, int dy = 0);
  // With the Japanese language offset, gives controls `ids` one Shift-JIS
  // font (default face) that lives as long as the dialog.
  void ApplyJapaneseFont(std::initializer_list<int> ids);

 private:
  LRESULT OnEraseBkgnd(WPARAM, LPARAM);
  LRESULT OnCtlColorStatic(WPARAM, LPARAM);
  LRESULT OnNcHitTest(WPARAM, LPARAM);
  LRESULT OnActivate(WPARAM, LPARAM);

  CGdiObject<HBITMAP> skin_;
  CGdiObject<HRGN> region_;
  CGdiObject<HFONT> japaneseFont_;
  HBRUSH hollow_;
  int languageOffset_ = 0;
};

// Loads bitmap resource `id` of the program as a section bitmap (nullptr when missing).
HBITMAP LoadSkinBitmap(int id);
// A font of the default face with the Shift-JIS character set, as the
// Japanese texts need on every skinned dialog.
HFONT CreateJapaneseFont();
