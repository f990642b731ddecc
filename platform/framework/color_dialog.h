// The colour dialog: one service like the file dialogs (Qt's colour dialog in the program, a script
// in tests). The 16 custom colours are one array of the program, shown and updated by every
// colour dialog; they are white at start.
#pragma once

#include <array>

#include "platform/framework/window.h"

constexpr DWORD CC_RGBINIT = 0x0001;
constexpr DWORD CC_FULLOPEN = 0x0002;
constexpr DWORD CC_PREVENTFULLOPEN = 0x0004;

class CColorDialog {
 public:
  explicit CColorDialog(COLORREF initial = 0, DWORD flags = 0, CWnd* parent = nullptr);
  virtual ~CColorDialog() = default;

  // IDOK when a colour was chosen, else IDCANCEL.
  virtual int DoModal();
  // The chosen colour (the initial one until a choice).
  COLORREF GetColor() const { return color_; }
  // The program's custom colours (16).
  static COLORREF* GetSavedCustomColors();

  // What the services see and call.
  DWORD GetFlags() const { return flags_; }
  CWnd* GetParentWindow() const { return parent_; }
  // The colour the dialog opens with: the initial one with CC_RGBINIT, else black.
  COLORREF GetInitialColor() const { return (flags_ & CC_RGBINIT) ? initial_ : RGB(0, 0, 0); }
  // The dialog's copy of the custom colours; what it holds at OK is kept for the next dialogs.
  std::array<COLORREF, 16>& CustomColors() { return custom_; }
  // OK with the colour; Cancel keeps everything as it was.
  void Choose(COLORREF color);
  void Cancel();
  bool IsEnded() const { return ended_; }

 private:
  COLORREF initial_;
  COLORREF color_;
  DWORD flags_;
  CWnd* parent_;
  std::array<COLORREF, 16> custom_{};
  bool ended_ = false;
  int result_ = 0;
};

class ColorDialogService {
 public:
  virtual ~ColorDialogService() = default;
  // Runs the dialog until it has ended (Choose or Cancel).
  virtual void Run(CColorDialog& dialog) = 0;
};

// Installs a service (nullptr: the default, which cancels and says so on stderr); returns the one
// it replaces.
ColorDialogService* SetColorDialogService(ColorDialogService* service);
// Installs Qt's colour dialog (once).
void InstallQtColorDialogService();
