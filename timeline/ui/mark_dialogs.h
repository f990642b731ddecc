// The dialogs that name and annotate the marks of a timeline: an intermediate movie's range, the
// choice of a range to place as a clip, a storyboard snapshot, and a clip or timeline index mark.
// Each works on the current timeline document (the document of the application's current
// timeline view) unless the caller gives another one.
#pragma once

#include <cstdint>
#include <string>

#include "platform/framework/dialog.h"

class CTestDoc;
struct IntermediateMovieRange;
struct MarkRecord;
struct SnapshotRecord;

constexpr UINT kIntermediateMovieTemplate = 190;
constexpr UINT kAttachIntMovieTemplate = 202;
constexpr UINT kEditSnapshotTemplate = 284;
constexpr UINT kClipIndexTemplate = 127;
constexpr UINT kClipIndexHelpContext = 5000;

// The document of the application's current timeline view, or nullptr.
CTestDoc* CurrentTimelineDocument();

// Names and annotates a range. Ends with OK when the name was accepted (it is in `name`; the
// caller applies it) or Delete was pressed (deleteFlag 1; the caller deletes the range). The
// note is stored into the range by the dialog.
class CIntermediateMovieDlg : public CDialog {
 public:
  explicit CIntermediateMovieDlg(CWnd* parent = nullptr);

  WORD deleteFlag = 0;
  std::string name;
  IntermediateMovieRange* range = nullptr;
  WORD frameRate = 30;
  CTestDoc* document = nullptr;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
};

// Picks one of the document's named ranges; after OK `chosen` is the first range whose name is
// the chosen line's (it keeps the caller's value when nothing matched).
class CAttachIntMovieDlg : public CDialog {
 public:
  explicit CAttachIntMovieDlg(CWnd* parent = nullptr);

  IntermediateMovieRange* chosen = nullptr;
  IntermediateMovieRange* ranges = nullptr;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
};

// Creates (snapshot null), annotates or deletes a snapshot of the document itself and marks the
// document modified; OK and Delete both end with OK.
class CEditSnapshotDlg : public CDialog {
 public:
  explicit CEditSnapshotDlg(CWnd* parent = nullptr);

  SnapshotRecord* snapshot = nullptr;
  std::int32_t time = 0;
  WORD frameRate = 30;
  CTestDoc* document = nullptr;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;

 private:
  void OnDelete();
};

// Numbers and annotates a clip index mark (timelineFlag 0, the clip's marks in clipMarks) or a
// timeline index entry (timelineFlag 1). After OK the caller takes number and notes and, by
// result (0 new, 1 changed, 2 delete), creates, changes or deletes the mark.
class CClipIndexDlg : public CDialog {
 public:
  explicit CClipIndexDlg(CWnd* parent = nullptr);

  static constexpr int kMaxNumber = 1000;
  static constexpr std::size_t kNotesChars = 255;

  WORD number = 1;
  std::int32_t time = 0;
  WORD timelineFlag = 0;
  std::string notes;
  WORD mode = 0;    // 0 a new mark, 1 an existing one
  WORD result = 0;  // the mode on entry; 2 after Delete
  WORD frameRate = 30;
  MarkRecord* clipMarks = nullptr;
  CTestDoc* document = nullptr;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;

 private:
  void Step(int delta);
  bool NumberTaken(int value) const;
};
