// The output settings dialog of the tool dialogs: one settings record shown on four pages
// (video, audio, stills and sequences, animation). OK checks every field, writes the record back
// and remembers the page shown last in the record's dialog word; Cancel leaves the record alone.
#pragma once

#include "platform/framework/dialog.h"
#include "platform/maker/ui/tool_pane.h"

constexpr UINT kSettingsPaneTemplate = 8000;

// The page buttons (the dialog word holds the page index, 0 to 3).
constexpr int kSettingsPageVideo = 8001;
constexpr int kSettingsPageAudio = 8002;
constexpr int kSettingsPageStills = 8003;
constexpr int kSettingsPageAnimation = 8004;
constexpr int kSettingsPages = 4;

// Video page.
constexpr int kSettingsDescription = 8010;
constexpr int kSettingsFps = 8011;           // 1 to 60, decimals allowed
constexpr int kSettingsWidth = 8012;         // 16 to 4096
constexpr int kSettingsHeight = 8013;
constexpr int kSettingsCompressor = 8014;    // item data: the four-character code (0 full frames)
constexpr int kSettingsColours = 8015;       // item data: the colour depth code
constexpr int kSettingsPaletteFile = 8016;
constexpr int kSettingsPaletteBrowse = 8017;
constexpr int kSettingsQuality = 8018;       // 0 to 100
constexpr int kSettingsDataRate = 8019;      // empty: no limit
constexpr int kSettingsKeyFrame = 8020;      // 1 to 999
constexpr int kSettingsInterleave = 8021;    // 1 to 999
constexpr int kSettingsRecompress = 8022;
constexpr int kSettingsNoEffect = 8023;
constexpr int kSettingsStdAntialias = 8024;
constexpr int kSettingsDoubleAntialias = 8025;
constexpr int kSettingsHighRes = 8026;
constexpr int kSettingsCd = 8027;
// Preview block: "Use trailing-effects compile"; make-movie block: "Copy unchanged video clips".
constexpr int kSettingsBlockSwitch = 8028;
// Audio page.
constexpr int kSettingsIncludeAudio = 8030;
constexpr int kSettingsAudioBits = 8031;
constexpr int kSettingsSampleRate = 8032;
constexpr int kSettingsChannels = 8033;
// Stills and sequences page.
constexpr int kSettingsImageWidth = 8040;
constexpr int kSettingsImageHeight = 8041;
constexpr int kSettingsImageType = 8042;
constexpr int kSettingsImageBits = 8043;
constexpr int kSettingsJpegQuality = 8044;   // 1 to 100
constexpr int kSettingsImageCompression = 8045;
constexpr int kSettingsFieldSequence = 8046;
// Animation page.
constexpr int kSettingsAnimationWidth = 8050;
constexpr int kSettingsAnimationHeight = 8051;

// The top bit of the audio bits word: the make-movie block's "copy unchanged video clips".
constexpr std::uint16_t kSettingsTemporalBit = 0x8000;

class CSettingsPaneDlg : public CDialog {
 public:
  explicit CSettingsPaneDlg(ToolPaneSettingsRecord& record, CWnd* parent = nullptr);

  // The page shown (0 video, 1 audio, 2 stills and sequences, 3 animation).
  int Page() const { return page_; }
  void ShowPage(int page);

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;

 private:
  void BrowsePalette();

  ToolPaneSettingsRecord& record_;
  int page_ = 0;
};

// Code 8000 of the tool dialogs: runs the dialog on the call's record and sets the result word to
// 1 when it was confirmed.
void RunSettingsPane(const ToolPaneCall& call);
