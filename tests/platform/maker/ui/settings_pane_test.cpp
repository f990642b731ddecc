// The output settings dialog: what it shows of a record, what OK writes back, and the fields it
// refuses.
#include "platform/maker/ui/settings_pane.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "platform/framework/controls.h"
#include "tests/support/scripted_user.h"
#include "tests/support/temp_dir.h"

namespace {

// Packs four characters into a DWORD with the first in the lowest byte: "IV32" gives 0x32335649.
// The reference to an array of 5 admits exactly four characters and the terminator, so a literal
// of another length does not compile. The unsigned casts keep a character of 0x80 or more from
// spreading its sign bit.
constexpr DWORD Code(const char (&c)[5]) {
  return static_cast<DWORD>(static_cast<unsigned char>(c[0])) | (static_cast<DWORD>(static_cast<unsigned char>(c[1])) << 8) |
         (static_cast<DWORD>(static_cast<unsigned char>(c[2])) << 16) |
         (static_cast<DWORD>(static_cast<unsigned char>(c[3])) << 24);
}

// A record whose every field differs from its neighbours; its compressor has no encoder here
// and its sample rate is none of the dialog's choices.
ToolPaneSettingsRecord Distinct(WORD block) {
  // Zeroed first because Same compares all bytes, and strcpy leaves the rest of each text field
  // untouched.
  ToolPaneSettingsRecord r{};
  r.block = block;
  std::strcpy(r.description, "Web copy");
  r.framesPerSec = 29.97f;
  r.recompress = 1;
  r.cd = 2;
  r.doubleAntialias = 1;
  r.standardAntialias = 3;
  r.width = 352;
  r.height = 288;
  r.compressor = Code("IV32");
  // 84 is also the value that picking a palette file stores, as the last test shows.
  r.bitsPerPixel = 84;
  r.quality = 65;
  r.dataRate = 150;
  r.keyFrame = 12;
  r.interleave = 3;
  std::strcpy(r.paletteFile, "/tmp/warm.pal");
  // The same dialog switch lands in different fields by block: in block 0 it sets audioCompression
  // to 1, in block 1 it sets the top bit of audioBits. The 7 in block 1 has to survive the dialog
  // untouched.
  r.audioCompression = block == 1 ? 7 : 0;
  r.audioBits = 16;
  r.sampleRate = 48000;
  r.channels = 2;
  r.imageWidth = 640;
  r.imageHeight = 480;
  r.noEffect = 1;
  r.imageFileType = 5;
  r.imageBits = 8;
  r.jpegQuality = 85;
  r.imageCompression = 1;
  r.fieldSequence = 3;
  r.animationWidth = 320;
  r.animationHeight = 200;
  r.highRes = 1;
  r.dialogWord = 0;
  r.includeAudio = 1;
  return r;
}

// Runs the dialog on the record with the step; returns the dialog's result.
int RunPane(ToolPaneSettingsRecord& record, const std::function<void(CDialog&)>& step, ScriptedUser& user) {
  // Registered first, since DoModal does not return until the dialog has ended and the step has to
  // run inside it.
  user.OnDialog(kSettingsPaneTemplate, step);
  CSettingsPaneDlg dlg(record);
  return dlg.DoModal();
}

// Queued behind the notifications of the steps before it.
void Ok(CDialog& dlg) { dlg.PostMessage(WM_COMMAND, IDOK, 0); }

bool Same(const ToolPaneSettingsRecord& a, const ToolPaneSettingsRecord& b) {
  // Compares whole records, unused bytes after the texts included, so a stray write to a field
  // that no case names is noticed.
  return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(SettingsPane, UnchangedDialogGivesTheRecordBackAndCancelTouchesNothing) {
  for (WORD block : {WORD{0}, WORD{1}}) {
    for (bool ok : {true, false}) {
      ToolPaneSettingsRecord record = Distinct(block);
      const ToolPaneSettingsRecord before = record;
      ScriptedUser user;
      const int result = RunPane(record, [&](CDialog& dlg) {
        // Even with fields edited, Cancel writes nothing.
        if (!ok) {
          TypeText(dlg, kSettingsWidth, "17");
          ClickButton(dlg, kSettingsRecompress);
          dlg.SendMessage(WM_COMMAND, IDCANCEL, 0);
          return;
        }
        EXPECT_EQ(dlg.GetDlgItemText(kSettingsFps), "29.97");
        // A compressor with no encoder still gets an entry and is selected, so OK can hand the
        // same code back.
        EXPECT_EQ(dlg.GetComboBox(kSettingsCompressor)->GetLBText(dlg.GetComboBox(kSettingsCompressor)->GetCurSel()),
                  "IV32");
        EXPECT_EQ(dlg.GetComboBox(kSettingsCompressor)->GetLBText(0), "Full Frames (Uncompressed)");
        Ok(dlg);
      }, user);
      EXPECT_EQ(result, ok ? IDOK : IDCANCEL);
      EXPECT_TRUE(Same(record, before)) << "block " << block << (ok ? " OK" : " Cancel");
    }
  }
}

TEST(SettingsPane, EditsReachTheirFields) {
  // Each case states its change twice, as steps in the dialog and as an edit to a copy of the
  // record. Comparing the whole record then also catches a field that moved along with the edited
  // one.
  struct Case {
    const char* name;
    WORD block;
    std::function<void(CDialog&)> edit;
    std::function<void(ToolPaneSettingsRecord&)> expect;  // applied to the record before
  };
  // Picks an entry by its stored value, not its text. A value missing from the list selects
  // nothing, and the case then fails at the comparison.
  const auto choose = [](CDialog& dlg, int id, DWORD value) {
    CComboBox* list = dlg.GetComboBox(id);
    for (int i = 0; i < list->GetCount(); ++i)
      if (list->GetItemData(i) == value) list->Choose(i);
  };
  const Case cases[] = {
      {"fps and size", 1,
       [](CDialog& d) {
         TypeText(d, kSettingsFps, "12.5");
         // 4096 and 16 are the ends of the accepted range, and the blanks around 16 are ignored.
         TypeText(d, kSettingsWidth, "4096");
         TypeText(d, kSettingsHeight, " 16 ");
       },
       [](ToolPaneSettingsRecord& r) {
         r.framesPerSec = 12.5f;
         r.width = 4096;
         r.height = 16;
       }},
      {"empty data rate is no limit", 1, [](CDialog& d) { TypeText(d, kSettingsDataRate, ""); },
       [](ToolPaneSettingsRecord& r) { r.dataRate = -1; }},
      {"full frames", 1, [&](CDialog& d) { choose(d, kSettingsCompressor, 0); },
       [](ToolPaneSettingsRecord& r) { r.compressor = 0; }},
      {"description", 0, [](CDialog& d) { TypeText(d, kSettingsDescription, "Draft"); },
       [](ToolPaneSettingsRecord& r) {
         // The tail must be cleared as well: "Draft" and its terminator cover six bytes, which
         // would leave the "py" of "Web copy" behind.
         std::memset(r.description, 0, sizeof r.description);
         std::strcpy(r.description, "Draft");
       }},
      {"switches off keep nothing, on keep their value", 1,
       [](CDialog& d) {
         ClickButton(d, kSettingsStdAntialias);  // 3 -> off
         ClickButton(d, kSettingsIncludeAudio);  // 1 -> off
         ClickButton(d, kSettingsImageCompression);
       },
       [](ToolPaneSettingsRecord& r) {
         r.standardAntialias = 0;
         r.includeAudio = 0;
         r.imageCompression = 0;
       }},
      {"copy unchanged clips goes in the top bit", 1, [](CDialog& d) { ClickButton(d, kSettingsBlockSwitch); },
       [](ToolPaneSettingsRecord& r) { r.audioBits = 16 | kSettingsTemporalBit; }},
      {"trailing-effects compile", 0, [](CDialog& d) { ClickButton(d, kSettingsBlockSwitch); },
       [](ToolPaneSettingsRecord& r) { r.audioCompression = 1; }},
      {"audio and stills choices", 0,
       [&](CDialog& d) {
         choose(d, kSettingsAudioBits, 8);
         choose(d, kSettingsSampleRate, 22050);
         choose(d, kSettingsChannels, 1);
         choose(d, kSettingsImageType, 0);
         choose(d, kSettingsFieldSequence, 2);
         choose(d, kSettingsColours, 83);
       },
       [](ToolPaneSettingsRecord& r) {
         r.audioBits = 8;
         r.sampleRate = 22050;
         r.channels = 1;
         r.imageFileType = 0;
         r.fieldSequence = 2;
         r.bitsPerPixel = 83;
       }},
      {"the page shown last", 0, [](CDialog& d) { ClickButton(d, kSettingsPageAnimation); },
       [](ToolPaneSettingsRecord& r) { r.dialogWord = 3; }},
  };
  for (const Case& c : cases) {
    ToolPaneSettingsRecord record = Distinct(c.block);
    // Copied before the dialog runs, because OK writes into record itself.
    ToolPaneSettingsRecord expected = record;
    c.expect(expected);
    ScriptedUser user;
    EXPECT_EQ(RunPane(record, [&](CDialog& dlg) {
      c.edit(dlg);
      Ok(dlg);
    }, user), IDOK) << c.name;
    EXPECT_TRUE(Same(record, expected)) << c.name;
  }
}

TEST(SettingsPane, BadFieldsAreRefusedOnTheirPage) {
  struct Case {
    int id;
    const char* text;
    const char* message;
    // The page holding the control; the refusal has to bring it to the front.
    int page;
  };
  const Case cases[] = {
      {kSettingsFps, "0.5", "Please enter a number between 1 and 60.", 0},
      {kSettingsFps, "61", "Please enter a number between 1 and 60.", 0},
      {kSettingsFps, "12fps", "Please enter a number between 1 and 60.", 0},
      {kSettingsWidth, "15", "Please enter an integer between 16 and 4096.", 0},
      {kSettingsQuality, "101", "Please enter an integer between 0 and 100.", 0},
      {kSettingsKeyFrame, "0", "Please enter an integer between 1 and 999.", 0},
      {kSettingsDataRate, "40000", "Please enter an integer between 0 and 32767, or nothing for no limit.", 0},
      {kSettingsJpegQuality, "0", "Please enter an integer between 1 and 100.", 2},
      {kSettingsAnimationHeight, "", "Please enter an integer between 16 and 4096.", 3},
      {kSettingsPaletteFile, nullptr, "The palette file's path is too long.", 0},
  };
  TempDir dir;
  // 130 letters and the extension, behind the directory, make a path longer than the record's
  // palette field can hold.
  const std::string longPalette = dir.write(std::string(130, 'p') + ".pal", "JASC-PAL\n");
  for (const Case& c : cases) {
    ToolPaneSettingsRecord record = Distinct(1);
    const ToolPaneSettingsRecord before = record;
    ScriptedUser user;
    if (c.text == nullptr) user.ChooseFile(longPalette);
    user.ExpectBox(c.message);
    user.OnDialog(kSettingsPaneTemplate, [&](CDialog& dlg) {
      // Page 1 holds none of the fields under test, which are on pages 0, 2 and 3, so ending on
      // c.page shows that the refusal switched pages.
      dynamic_cast<CSettingsPaneDlg&>(dlg).ShowPage(1);
      if (c.text != nullptr) {
        TypeText(dlg, c.id, c.text);
      } else {
        ClickButton(dlg, kSettingsPaletteBrowse);  // a path the record cannot hold
      }
      Ok(dlg);
    });
    // Runs once the posted OK has been dealt with. The dialog must still be open, and the Cancel
    // is needed because nothing else would end DoModal.
    user.WhenIdle(kSettingsPaneTemplate, [&](CDialog& dlg) {
      auto& pane = dynamic_cast<CSettingsPaneDlg&>(dlg);
      EXPECT_FALSE(dlg.IsEnded()) << c.id;
      EXPECT_EQ(pane.Page(), c.page) << c.id;
      EXPECT_TRUE(dlg.GetDlgItem(c.id)->IsWindowVisible()) << c.id;
      dlg.SendMessage(WM_COMMAND, IDCANCEL, 0);
    });
    CSettingsPaneDlg dlg(record);
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_TRUE(Same(record, before)) << c.id;
  }
}

TEST(SettingsPane, OpensOnTheStoredPageAndBrowsesForAPalette) {
  TempDir dir;
  const std::string palette = dir.write("cool.pal", "JASC-PAL\n");
  ToolPaneSettingsRecord record = Distinct(1);
  // 24 differs from the 84 expected at the end, so the change can be put down to the chosen
  // palette.
  record.bitsPerPixel = 24;
  record.dialogWord = 2;
  ScriptedUser user;
  user.ChooseFile(palette);
  user.OnDialog(kSettingsPaneTemplate, [](CDialog& dlg) {
    auto& pane = dynamic_cast<CSettingsPaneDlg&>(dlg);
    EXPECT_EQ(pane.Page(), 2);
    EXPECT_TRUE(dlg.GetDlgItem(kSettingsJpegQuality)->IsWindowVisible());
    EXPECT_FALSE(dlg.GetDlgItem(kSettingsFps)->IsWindowVisible());
    EXPECT_EQ(dlg.IsDlgButtonChecked(kSettingsPageStills), 1u);
    // Its effect is checked in the idle step below, after the click's notification has been
    // handled.
    ClickButton(dlg, kSettingsPageVideo);
  });
  user.WhenIdle(kSettingsPaneTemplate, [](CDialog& dlg) {
    EXPECT_TRUE(dlg.GetDlgItem(kSettingsFps)->IsWindowVisible());
    EXPECT_FALSE(dlg.GetDlgItem(kSettingsJpegQuality)->IsWindowVisible());
    ClickButton(dlg, kSettingsPaletteBrowse);
    Ok(dlg);
  });
  CSettingsPaneDlg dlg(record);
  ASSERT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(std::string(record.paletteFile), palette);
  EXPECT_EQ(record.bitsPerPixel, 84);
  // The Video page was shown last, so its index 0 replaces the stored 2.
  EXPECT_EQ(record.dialogWord, 0);
}

}  // namespace
