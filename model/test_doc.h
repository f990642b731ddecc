// The one document class behind both templates. A gallery document uses the gallery fields (the
// root entry, the open .gy file, its path, the writable flag); a timeline document the timeline
// fields (the event list and its undo copy, layout and scale values, play range, time base,
// selection, clipboard clip, intermediate movies, snapshots, storyboard times, clip and timeline
// indexes, single-frame preview). The clip and timeline indexes come from DocumentIndexes.
//
// The layout values derived from others (row heights, unit width, ticks per unit, tracks height,
// timeline width, unit count, scroll range) are computed by the constructor and again by
// UpdateLayoutValues whenever an input changes.
#pragma once

#include <string>

#include "imaging/flic_reader.h"
#include "model/document_indexes.h"
#include "platform/framework/core/document.h"
#include "platform/win/win_types.h"

class CFile;
struct GalleryEntry;
struct IntermediateMovieRange;
struct SelectedClip;
struct SnapshotRecord;
struct StoryboardTime;
struct TimelineEvent;

constexpr int kTimeScaleCount = 12;  // TimeScaleIndex 0..11: 0-2 count frames, 3-11 ms
constexpr int kTrackSizeCount = 4;   // track-height index 0..3
constexpr int kLastFrameScale = 2;
constexpr LONG kDefaultDuration = 1200000;

// previewKind values.
constexpr WORD kPreviewNone = 0;
constexpr WORD kPreviewAvi = 1;
constexpr WORD kPreviewFlic = 2;
constexpr WORD kPreviewSequence = 3;
constexpr WORD kPreviewStill = 4;

class CTestDoc : public CDocument, public DocumentIndexes {
 public:
  static constexpr const char* kRuntimeClassName = "CTestDoc";
  // The dynamic-creation entry of the templates.
  static CDocument* CreateObject();

  CTestDoc();
  ~CTestDoc() override;

  // The steps of the document's life (model/test_doc_lifecycle.cpp).
  void DeleteContents() override;
  BOOL OnNewDocument() override;
  BOOL OnOpenDocument(const char* path) override;
  BOOL OnSaveDocument(const char* path) override;
  void OnCloseDocument() override;
  BOOL SaveModified() override;
  void OnFileSave() override;
  void OnFileSaveAs() override;

  // The kind follows from the template (the application's gallery or timeline template).
  bool IsGalleryDocument() const;
  bool IsTimelineDocument() const;

  // The length of one ruler unit of a time scale in ms: on the frame scales the scaleUnits
  // entry turned from frames into ms at the time base, else the entry itself.
  double UnitLengthMs(int scale) const;
  double UnitLengthMs() const { return UnitLengthMs(timeScale); }
  // Recomputes every derived layout value from its inputs; the timeline width follows
  // `duration`.
  void UpdateLayoutValues();
  // The timeline width in pixels for a duration at the current scale and track size.
  LONG WidthForDuration(LONG durationMs) const;
  // The horizontal scroll range; sets scrollStep and scrollUnitWidth.
  WORD CalcHScrollRange();

  WORD dragOutside = 0;
  WORD snapToClipEdge = 1;
  WORD projectFlag = 0;
  WORD snapToIndex = 1;
  TimelineEvent* eventList = nullptr;
  TimelineEvent* undoList = nullptr;
  SelectedClip* selection = nullptr;
  TimelineEvent* clipboardClip = nullptr;
  GalleryEntry* galleryRoot = nullptr;
  StoryboardTime* storyboardTimes = nullptr;
  CFile* galleryFile = nullptr;
  WORD galleryWritable = 0;
  std::string timelinePath;
  std::string galleryPath;
  WORD clipDisplayMode = 2;
  WORD saveBeforeMovie = 0;
  WORD warnTransitionDelete = 0;
  WORD margin = 5;
  WORD rulerHeight = 17;
  WORD barHeight = 10;
  WORD headerWidth = 65;
  WORD majorTick = 6;
  WORD minorTick = 3;
  LONG duration = kDefaultDuration;
  LONG timelineWidth = 0;
  LONG scrollOffset = 0;
  LONG scrollExtent = 0;
  LONG scaleUnits[kTimeScaleCount] = {1, 2, 4, 1000, 2000, 4000, 10000, 20000, 60000, 120000, 240000, 600000};
  LONG unitCount = 0;
  WORD scrollPos = 0;
  SHORT previewImage = -1;
  WORD unitWidth = 0;
  WORD trackSize = 2;
  WORD timeScale = 3;
  WORD ticksPerUnit = 0;
  WORD selectedCount = 0;
  WORD tickTable[kTrackSizeCount][kTimeScaleCount] = {
      {1, 2, 4, 30, 2, 4, 10, 20, 60, 12, 24, 60},
      {1, 2, 4, 30, 2, 4, 10, 20, 30, 6, 12, 30},
      {1, 2, 4, 1, 2, 4, 10, 20, 5, 10, 20, 10},
      {1, 2, 4, 1, 2, 4, 2, 4, 6, 12, 2, 4},
  };
  WORD border = 1;
  WORD labelHeights[kTrackSizeCount] = {16, 8, 0, 0};
  WORD unitWidths[kTrackSizeCount] = {120, 60, 40, 24};
  WORD rowHeights[kTrackSizeCount] = {};
  WORD trackCount = 9;
  WORD tracksHeight = 0;
  WORD scrollStep = 120;
  WORD scrollUnitWidth = 0;
  WORD scrollRange = 0;
  LONG viewOrigin = 0;
  LONG playIn = 1000;
  LONG playOut = 3000;
  LONG rangeStart = 0;
  LONG rangeEnd = 0;
  LONG gapTime = -1;
  // The frame under the razor or clip-index cursor, for the keys and the release.
  std::int32_t ClipFrame = 0;
  LONG currentTime = 1000;
  WORD previewRangeOn = 0;
  LONG previewRangeStart = 0;
  LONG previewRangeEnd = 0;
  WORD timeBase = 30;
  WORD storyboardRange = 0;
  WORD storyboardCapture = 0;
  IntermediateMovieRange* movieRanges = nullptr;
  IntermediateMovieRange* currentRange = nullptr;
  SnapshotRecord* snapshots = nullptr;
  SnapshotRecord* currentSnapshot = nullptr;
  LONG previewFrame = 0;
  WORD timerCounter = 0;
  WORD showMiniatures = 1;
  void* drawDib = nullptr;     // DrawDib handle of the single-frame preview
  void* frameGetter = nullptr;  // frame getter of the preview
  FlicReader flicReader;
  WORD previewKind = kPreviewNone;
  std::string previewPath;
  RECT previewRect;
  IntermediateMovieRange* cyclePath = nullptr;  // visit path of check_cycle
  IntermediateMovieRange* cyclePathEnd = nullptr;
  // Set by OnNewDocument, cleared by the first successful open or save: the document has no file
  // of its own yet (whatever its title says).
  WORD noFileYet = 0;
  // Set by the project's close question on every document it saved or was told not to save.
  WORD handled = 0;

  // The selection chain (model/selection.cpp). Entries are made by NewSelectedClip (or the
  // view's MakeSelectedClip); the count is the caller's except that removing the last entry
  // sets it to 0.
  void ClearSelection();
  int FindSelectedClip(const TimelineEvent* clip, SelectedClip** out) const;
  bool IsClipSelected(const TimelineEvent* clip) const;
  void AddSelectedClip(SelectedClip* entry);
  int RemoveSelectedClip(SelectedClip* entry);
  // Orders a chain by start time, ascending for a negative direction and descending otherwise
  // (the entry that leads in the direction of a move comes first); contents move, links stay.
  static void SortSelection(SelectedClip* first, WORD unused, int direction);

  // Intermediate-movie ranges and snapshots on the bars above the ruler (model/ruler_marks.cpp).
  // A hit makes the range or snapshot current and stores it in *out when out is given.
  int HitIntermediateMovieStart(int x, IntermediateMovieRange** out = nullptr);
  int HitIntermediateMovieEnd(int x, IntermediateMovieRange** out = nullptr);
  int HitIntermediateMovieInside(int x, IntermediateMovieRange** out = nullptr);
  void InsertIntermediateMovieRange(IntermediateMovieRange* range);
  void DeleteIntermediateMovieRange(IntermediateMovieRange* range);
  int IntermediateMovieOverlaps(LONG start, LONG end) const;
  // Drag limits in view x; the right limit without a next mark is 2000, or viewWidth when the
  // view is wider.
  void GetRangeStartDragLimits(SHORT* minX, SHORT* maxX) const;
  void GetRangeEndDragLimits(SHORT* minX, SHORT* maxX, int viewWidth = 0) const;
  int HitSnapshotMark(int x, SnapshotRecord** out = nullptr);
  void GetSnapshotDragLimits(SHORT* minX, SHORT* maxX, int viewWidth = 0) const;

  // Time and view pixels (model/time_geometry.cpp). TimeToX gives a view x (after the scroll
  // offset); XToTime takes an x counted from the timeline's left edge (view x + scrollOffset).
  LONG TimeToX(LONG time) const;
  LONG XToTime(LONG x) const;

  // Intermediate movies that contain themselves (model/movie_cycle.cpp). check_cycle leaves
  // its visit path in cyclePath..cyclePathEnd; FreeCyclePath empties it.
  int check_cycle(TimelineEvent* clip);
  int HasIntermediateMovieCycle();
  void FreeCyclePath();

  // The storyboard times of this document (model/storyboard_times.cpp): replaces *out; 1, or 0
  // when no time qualifies.
  int BuildStoryboardTimes(StoryboardTime** out) const;

 private:
  int CheckCycle(TimelineEvent* clip, bool* reported);
  // Saves to path (asking for one first when the document has no file yet and ask is set).
  BOOL SaveDocumentTo(std::string path, bool ask);
  BOOL SaveGalleryTo(std::string path, bool ask);
  BOOL SaveTimelineTo(std::string path, bool ask);
  BOOL OpenGallery(const std::string& path);
  BOOL OpenTimeline(const std::string& path);
  void BuildNewTimeline();
  BOOL MakeUntitledGallery();
  // This document set the application's open-timeline flag and clears it when it goes.
  bool setTimelineOpen_ = false;
  // The time scale and track size as table indexes (values outside the tables count as the
  // nearest end).
  int ScaleIndex() const;
  int SizeIndex() const;
};
