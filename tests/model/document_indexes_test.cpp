/*
 * Checks the two mark lists a document keeps: one of marks per clip, grouped in records by path,
 * start and track, and one of entries on the timeline, ordered by time. Both own text blocks for
 * number and note, and both have an undo copy that is filled by a deep copy and exchanged by a
 * swap. Edits, copies and swaps must also clear the current selection once it no longer belongs to
 * the live list. The helpers turn the lists into strings, so that a state can be compared after
 * its nodes have moved or gone.
 */
#include "model/document_indexes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/test_doc.h"
#include "model/text_block.h"
#include "model/timeline_event.h"
#include "platform/win/global_memory.h"

namespace {

// "time number note" of each mark; checks the backward links on the way.
std::vector<std::string> marksOf(const MarkRecord* first) {
  std::vector<std::string> out;
  const MarkRecord* prev = nullptr;
  for (const MarkRecord* m = first; m != nullptr; prev = m, m = m->next) {
    // For the first mark `prev` is still null, so this also checks that nothing is linked in front
    // of it.
    EXPECT_EQ(m->prev, prev) << "broken backward link at " << m->time;
    // An empty note leaves the space before it, which is why expected strings such as "200 b " end
    // in one.
    out.push_back(std::to_string(m->time) + " " + TextBlockString(m->number) + " " + TextBlockString(m->note));
  }
  return out;
}

// "path start track: marks..." of each record.
std::vector<std::string> clipIndexOf(const MarkerRecord* list) {
  std::vector<std::string> out;
  for (const MarkerRecord* r = list; r != nullptr; r = r->next) {
    std::string line = r->path + " " + std::to_string(r->start) + " " + std::to_string(r->track) + ":";
    for (const std::string& m : marksOf(r->marks)) line += " [" + m + "]";
    out.push_back(line);
  }
  return out;
}

// The numbers of the entries forwards, and checks that walking backwards from the last entry
// gives the same entries in reverse.
std::vector<std::string> timelineIndexOf(const IndexEntry* list) {
  std::vector<std::string> forwards;
  std::vector<const IndexEntry*> seen;
  const IndexEntry* last = nullptr;
  for (const IndexEntry* e = list; e != nullptr; e = e->next) {
    if (!seen.empty()) {
      // Equal times are allowed; the expected strings of each test settle the order among them.
      EXPECT_LE(seen.back()->time, e->time);
    }
    seen.push_back(e);
    last = e;
    forwards.push_back(TextBlockString(e->number) + "@" + std::to_string(e->time));
  }
  std::vector<const IndexEntry*> backwards;
  // Each entry goes to the front, so an intact list gives the same sequence as the forward walk; a
  // missing or wrong backward link makes the two differ.
  for (const IndexEntry* e = last; e != nullptr; e = e->prev) backwards.insert(backwards.begin(), e);
  EXPECT_EQ(backwards, seen) << "backward links differ";
  if (list != nullptr) {
    EXPECT_EQ(list->prev, nullptr);
  }
  return forwards;
}

const std::string kClip = "/home/u/my.clips/walk.avi";

}  // namespace

TEST(ClipIndex, ARecordMatchesWithinThirtyThreeMsOnTheSamePathAndTrack) {
  DocumentIndexes doc;
  ASSERT_EQ(doc.AddClipIndexMark(kClip, 1000, 3, "1", 250, "door opens"), 1);
  struct Case {
    std::string path;
    int start;
    int track;
    bool found;
  };
  // The window includes its limits: 967 and 1033 are 33 ms away and match, 966 and 1034 do not.
  // The path is compared whole and with its case.
  const Case cases[] = {
      {kClip, 1000, 3, true},  {kClip, 1033, 3, true},  {kClip, 967, 3, true},
      {kClip, 1034, 3, false}, {kClip, 966, 3, false},  {kClip, 1000, 4, false},
      {"/home/u/my.clips/Walk.avi", 1000, 3, false},    {"/home/u/my.clips/walk.avi2", 1000, 3, false},
  };
  for (const Case& c : cases) {
    // Starting at -1 shows that the count is written on a miss too, where it has to become 0.
    int count = -1;
    const MarkRecord* marks = doc.GetClipIndexMarks(c.path, c.start, static_cast<std::int8_t>(c.track), &count);
    EXPECT_EQ(marks != nullptr, c.found) << c.path << " " << c.start << " " << c.track;
    EXPECT_EQ(count, c.found ? 1 : 0) << c.path << " " << c.start << " " << c.track;
    EXPECT_EQ(doc.FindMarkerRecord(c.path, c.start, static_cast<std::int8_t>(c.track)) != nullptr, c.found);
  }
  // Far-apart start times do not overflow the comparison.
  EXPECT_EQ(doc.FindMarkerRecord(kClip, INT32_MIN, 3), nullptr);
  ASSERT_EQ(doc.AddClipIndexMark("/b.avi", INT32_MAX, 1, "1", 0, ""), 1);
  // In 32 bits the difference between these two times would wrap round to -1 and look like a match
  // within 33 ms.
  EXPECT_EQ(doc.FindMarkerRecord("/b.avi", INT32_MIN, 1), nullptr);
}

TEST(ClipIndex, MarksAppendInCreationOrderAndRecordsAtTheEnd) {
  DocumentIndexes doc;
  // The later mark is added first, which shows that marks keep the order of creation and are not
  // sorted by time.
  ASSERT_EQ(doc.AddClipIndexMark(kClip, 1000, 3, "2", 900, "late"), 1);
  ASSERT_EQ(doc.AddClipIndexMark("/v/a.bmp", 0, 1, "1", 10, ""), 1);
  // The mark joins the record found within the window, and that record keeps its start of 1000.
  ASSERT_EQ(doc.AddClipIndexMark(kClip, 1020, 3, "1", 100, "early"), 1);  // same clip, 20 ms off
  ASSERT_EQ(doc.AddClipIndexMark(kClip, 1000, 4, "1", 5, "other track"), 1);
  EXPECT_EQ(clipIndexOf(doc.clipIndex), (std::vector<std::string>{
                                            kClip + " 1000 3: [900 2 late] [100 1 early]",
                                            "/v/a.bmp 0 1: [10 1 ]",
                                            kClip + " 1000 4: [5 1 other track]",
                                        }));
  EXPECT_EQ(doc.clipIndex->next->marks->note, 0u);  // an empty note has no block
}

TEST(ClipIndex, DeleteUnlinksTheMarkAndKeepsTheRecord) {
  struct Case {
    int time;  // the mark to delete
    int result;
    std::vector<std::string> left;
  };
  const Case cases[] = {
      {100, 1, {"200 b ", "300 c "}},
      {200, 1, {"100 a ", "300 c "}},
      {300, 1, {"100 a ", "200 b "}},
      {250, 0, {"100 a ", "200 b ", "300 c "}},
  };
  for (const Case& c : cases) {
    DocumentIndexes doc;
    for (const auto& [time, number] : {std::pair{100, "a"}, {200, "b"}, {300, "c"}}) {
      ASSERT_EQ(doc.AddClipIndexMark(kClip, 5000, 1, number, time, ""), 1);
    }
    // Together with the lines below, this selects mark 200 in each case. It is deleted in one
    // case, where the selection must become null, and kept in the others, where the selection must
    // stay.
    for (MarkRecord* m = doc.clipIndex->marks; m != nullptr; m = m->next) {
      if (m->time == c.time) doc.currentMark = m;
    }
    MarkRecord* otherSelected = doc.clipIndex->marks->next;  // 200, unless that one goes
    if (c.time != 200) doc.currentMark = otherSelected;
    // The start may be 10 ms off, but the mark's own time has to be exact, so 250 deletes nothing.
    EXPECT_EQ(doc.DeleteClipIndexMark(kClip, 5010, 1, c.time), c.result) << c.time;
    EXPECT_EQ(marksOf(doc.clipIndex->marks), c.left) << c.time;
    EXPECT_EQ(doc.currentMark, c.time == 200 ? nullptr : otherSelected) << c.time;
  }

  // Deleting the only mark leaves a record without marks.
  DocumentIndexes doc;
  const std::size_t live = memtest::LiveBlocks();
  ASSERT_EQ(doc.AddClipIndexMark(kClip, 0, 1, "7", 40, "only"), 1);
  doc.currentMark = doc.clipIndex->marks;
  EXPECT_EQ(doc.DeleteClipIndexMark(kClip, 0, 1, 40), 1);
  EXPECT_EQ(doc.currentMark, nullptr);
  ASSERT_NE(doc.clipIndex, nullptr);
  int count = -1;
  // A record without marks answers like a missing one, with null and a count of 0.
  EXPECT_EQ(doc.GetClipIndexMarks(kClip, 0, 1, &count), nullptr);
  EXPECT_EQ(count, 0);
  // The record is still in the list while the count is back where it began, so the number and note
  // blocks must have gone with the mark.
  EXPECT_EQ(memtest::LiveBlocks(), live);
  EXPECT_EQ(doc.DeleteClipIndexMark(kClip, 0, 1, 40), 0);
  EXPECT_EQ(doc.DeleteClipIndexMark("/none.avi", 0, 1, 40), 0);
}

TEST(ClipIndex, TheFirstOfTwoMatchingRecordsCounts) {
  DocumentIndexes doc;
  ASSERT_EQ(doc.AddClipIndexMark(kClip, 1000, 2, "1", 10, ""), 1);
  // The start is 50 ms from the first record, beyond the window, so a second record is made; the
  // next call then finds that one.
  ASSERT_EQ(doc.AddClipIndexMark(kClip, 1050, 2, "1", 20, ""), 1);  // too far: a record of its own
  ASSERT_EQ(doc.AddClipIndexMark(kClip, 1050, 2, "2", 30, ""), 1);
  ASSERT_EQ(clipIndexOf(doc.clipIndex).size(), 2u);
  int count = -1;
  // 1025 is 25 ms from both records, and the earlier one in the list wins.
  const MarkRecord* marks = doc.GetClipIndexMarks(kClip, 1025, 2, &count);  // both match
  ASSERT_NE(marks, nullptr);
  EXPECT_EQ(marks, doc.clipIndex->marks);
  EXPECT_EQ(count, 1);
  // Add and delete use the same record.
  ASSERT_EQ(doc.AddClipIndexMark(kClip, 1025, 2, "3", 40, ""), 1);
  // The mark at 30 is in the second record. The search stops at the first match and does not go on
  // when the mark is not there.
  EXPECT_EQ(doc.DeleteClipIndexMark(kClip, 1025, 2, 30), 0);
  EXPECT_EQ(clipIndexOf(doc.clipIndex), (std::vector<std::string>{kClip + " 1000 2: [10 1 ] [40 3 ]",
                                                                   kClip + " 1050 2: [20 1 ] [30 2 ]"}));
}

TEST(ClipIndex, AMovedClipTakesItsRecordAlong) {
  DocumentIndexes doc;
  ASSERT_EQ(doc.AddClipIndexMark(kClip, 2000, 5, "1", 100, "n"), 1);
  EXPECT_EQ(doc.MoveClipIndexRecord(kClip, 2000, 4, 9000, 6), 0);  // wrong track: nothing
  // The old start is looked up with the same tolerance, but the record takes the new start as
  // given: 9000, not 9000 less the 30 ms offset.
  EXPECT_EQ(doc.MoveClipIndexRecord(kClip, 2030, 5, 9000, 6), 1);
  EXPECT_EQ(doc.FindMarkerRecord(kClip, 2000, 5), nullptr);
  const MarkerRecord* moved = doc.FindMarkerRecord(kClip, 9000, 6);
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(moved->start, 9000);
  EXPECT_EQ(moved->track, 6);
  // Mark times stay as they are when the clip moves.
  EXPECT_EQ(marksOf(moved->marks), std::vector<std::string>{"100 1 n"});

  // A clip start names its source by its file information, long paths included.
  TimelineEvent clip;
  // The folder is longer than the 80 bytes the fixed block holds, so the record can be found only
  // through the whole path in the file information.
  const std::string longPath = "/media/projects 2026/" + std::string(120, 'x') + "/walk.avi";
  FillClipFileInfo(&clip.fileInfo, longPath);
  ASSERT_EQ(doc.AddClipIndexMark(longPath, 300, 1, "1", 5, ""), 1);
  EXPECT_EQ(doc.MoveClipIndexRecord(&clip, 300, 1, 1300, 3), 1);
  EXPECT_NE(doc.FindMarkerRecord(longPath, 1300, 3), nullptr);
  EXPECT_EQ(doc.MoveClipIndexRecord(nullptr, 300, 1, 1300, 3), 0);
}

TEST(TimelineIndex, KeepsTimeOrderWithEqualTimesAfterTheEarlierOnes) {
  struct Step {
    int time;
    const char* number;
  };
  struct Case {
    std::vector<Step> adds;
    std::vector<int> deletes;
    std::vector<std::string> order;
  };
  // Each delete removes one entry, the first with that time, so three entries at 1000 become two.
  // A new entry goes behind those with the same time: `c` at 500 moves to the front, while `b` and
  // `d` follow `a`. Negative times sort like others.
  const Case cases[] = {
      {{{1000, "1"}}, {}, {"1@1000"}},
      {{{3000, "a"}, {1000, "b"}, {2000, "c"}}, {}, {"b@1000", "c@2000", "a@3000"}},
      {{{1000, "a"}, {1000, "b"}, {500, "c"}, {1000, "d"}}, {}, {"c@500", "a@1000", "b@1000", "d@1000"}},
      {{{1000, "a"}, {2000, "b"}, {3000, "c"}}, {2000}, {"a@1000", "c@3000"}},  // the middle
      {{{1000, "a"}, {2000, "b"}, {3000, "c"}}, {1000}, {"b@2000", "c@3000"}},  // the first
      {{{1000, "a"}, {2000, "b"}, {3000, "c"}}, {3000}, {"a@1000", "b@2000"}},  // the last
      {{{1000, "a"}, {1000, "b"}, {1000, "c"}}, {1000}, {"b@1000", "c@1000"}},  // the first of equals
      {{{1000, "a"}}, {1000, 1000, 5}, {}},
      {{{-40, "a"}, {0, "b"}}, {}, {"a@-40", "b@0"}},
  };
  for (const Case& c : cases) {
    DocumentIndexes doc;
    const std::size_t live = memtest::LiveBlocks();
    for (const Step& s : c.adds) ASSERT_EQ(doc.AddTimelineIndexEntry(s.time, s.number, ""), 1);
    // The result is ignored because some cases delete a time that is no longer there, or never
    // was.
    for (const int t : c.deletes) doc.DeleteTimelineIndexEntry(t);
    EXPECT_EQ(timelineIndexOf(doc.timelineIndex), c.order);
    // The lists are freed by hand, so that blocks can be counted while the document still exists;
    // its destructor then finds them empty.
    doc.FreeIndexLists();
    EXPECT_EQ(doc.timelineIndex, nullptr);
    EXPECT_EQ(memtest::LiveBlocks(), live);
  }
}

TEST(TimelineIndex, DeletingClearsTheCurrentEntryAndStoresEmptyTextsAsNone) {
  DocumentIndexes doc;
  ASSERT_EQ(doc.AddTimelineIndexEntry(1000, "1", ""), 1);
  ASSERT_EQ(doc.AddTimelineIndexEntry(2000, "2", "chorus"), 1);
  // An empty text gets no block at all, so its handle is 0.
  EXPECT_EQ(doc.timelineIndex->note, 0u);
  EXPECT_EQ(TextBlockString(doc.timelineIndex->next->note), "chorus");

  doc.currentIndexEntry = doc.timelineIndex->next;
  EXPECT_EQ(doc.DeleteTimelineIndexEntry(1000), 1);
  EXPECT_NE(doc.currentIndexEntry, nullptr);  // another entry: stays
  // Entries are deleted by exact time, without the 33 ms tolerance that clip starts have.
  EXPECT_EQ(doc.DeleteTimelineIndexEntry(1999), 0);
  EXPECT_EQ(doc.DeleteTimelineIndexEntry(2000), 1);
  EXPECT_EQ(doc.currentIndexEntry, nullptr);

  // By entry: only entries of the live list.
  ASSERT_EQ(doc.AddTimelineIndexEntry(500, "a", ""), 1);
  ASSERT_EQ(doc.AddTimelineIndexEntry(500, "b", ""), 1);
  ASSERT_EQ(doc.CopyTimelineIndexList(doc.timelineIndex, doc.timelineIndexUndo), 1);
  // The undo copy holds the same times and texts, so a delete by entry has to go by address in the
  // live list; an entry from elsewhere is refused.
  EXPECT_EQ(doc.DeleteTimelineIndexEntry(doc.timelineIndexUndo), 0);
  doc.currentIndexEntry = doc.timelineIndex->next;
  // Both entries are at 500. A delete by time would have removed `a`; passing the entry picks `b`.
  EXPECT_EQ(doc.DeleteTimelineIndexEntry(doc.timelineIndex->next), 1);
  EXPECT_EQ(doc.currentIndexEntry, nullptr);
  EXPECT_EQ(timelineIndexOf(doc.timelineIndex), std::vector<std::string>{"a@500"});
  EXPECT_EQ(timelineIndexOf(doc.timelineIndexUndo), (std::vector<std::string>{"a@500", "b@500"}));
}

TEST(IndexUndo, CopiesAreDeepAndSwappingTwiceRestoresBothLists) {
  // Counted outside the inner block, so that the final check includes what the document's
  // destructor frees.
  const std::size_t live = memtest::LiveBlocks();
  {
    DocumentIndexes doc;
    ASSERT_EQ(doc.AddClipIndexMark(kClip, 0, 1, "1", 10, "x"), 1);
    ASSERT_EQ(doc.AddClipIndexMark(kClip, 0, 1, "2", 20, ""), 1);
    ASSERT_EQ(doc.AddTimelineIndexEntry(1000, "1", "start"), 1);
    ASSERT_EQ(doc.CopyClipIndexList(doc.clipIndex, doc.clipIndexUndo), 1);
    ASSERT_EQ(doc.CopyTimelineIndexList(doc.timelineIndex, doc.timelineIndexUndo), 1);
    // A shared handle would be freed twice, and deleting the mark below would also damage the undo
    // copy.
    EXPECT_NE(doc.clipIndexUndo->marks->number, doc.clipIndex->marks->number);  // own blocks

    // An edit after the undo copy.
    ASSERT_EQ(doc.DeleteClipIndexMark(kClip, 0, 1, 10), 1);
    ASSERT_EQ(doc.AddClipIndexMark("/b.wav", 500, 6, "1", 0, "b"), 1);
    ASSERT_EQ(doc.AddTimelineIndexEntry(4000, "2", ""), 1);
    // All four lists are recorded as strings, because the swaps exchange the nodes and pointers
    // could not tell the contents apart.
    const auto clipsNow = clipIndexOf(doc.clipIndex);
    const auto clipsBefore = clipIndexOf(doc.clipIndexUndo);
    const auto entriesNow = timelineIndexOf(doc.timelineIndex);
    const auto entriesBefore = timelineIndexOf(doc.timelineIndexUndo);
    EXPECT_EQ(clipsBefore, std::vector<std::string>{kClip + " 0 1: [10 1 x] [20 2 ]"});
    EXPECT_EQ(entriesBefore, std::vector<std::string>{"1@1000"});

    // Both selections are set in the live lists, which the swap turns into the undo lists.
    doc.currentMark = doc.clipIndex->marks;
    doc.currentIndexEntry = doc.timelineIndex;
    doc.SwapClipIndexLists(doc.clipIndex, doc.clipIndexUndo);
    doc.SwapTimelineIndexLists(doc.timelineIndex, doc.timelineIndexUndo);
    EXPECT_EQ(clipIndexOf(doc.clipIndex), clipsBefore);
    EXPECT_EQ(clipIndexOf(doc.clipIndexUndo), clipsNow);
    EXPECT_EQ(timelineIndexOf(doc.timelineIndex), entriesBefore);
    EXPECT_EQ(timelineIndexOf(doc.timelineIndexUndo), entriesNow);
    // The selection was in the list that became the undo copy.
    EXPECT_EQ(doc.currentMark, nullptr);
    EXPECT_EQ(doc.currentIndexEntry, nullptr);

    // The second swap is the redo: it must bring back the edited lists without loss.
    doc.SwapClipIndexLists(doc.clipIndex, doc.clipIndexUndo);
    doc.SwapTimelineIndexLists(doc.timelineIndex, doc.timelineIndexUndo);
    EXPECT_EQ(clipIndexOf(doc.clipIndex), clipsNow);
    EXPECT_EQ(clipIndexOf(doc.clipIndexUndo), clipsBefore);
    EXPECT_EQ(timelineIndexOf(doc.timelineIndex), entriesNow);
    EXPECT_EQ(timelineIndexOf(doc.timelineIndexUndo), entriesBefore);

    // Copying over the live list frees it and clears a selection that was in it.
    doc.currentMark = doc.clipIndex->marks;
    doc.currentIndexEntry = doc.timelineIndex;
    // The target's old nodes are freed, so a selection left in them would dangle.
    ASSERT_EQ(doc.CopyClipIndexList(doc.clipIndexUndo, doc.clipIndex), 1);
    ASSERT_EQ(doc.CopyTimelineIndexList(doc.timelineIndexUndo, doc.timelineIndex), 1);
    EXPECT_EQ(doc.currentMark, nullptr);
    EXPECT_EQ(doc.currentIndexEntry, nullptr);
    EXPECT_EQ(clipIndexOf(doc.clipIndex), clipsBefore);
    EXPECT_EQ(timelineIndexOf(doc.timelineIndex), entriesBefore);

    // A list copied onto itself stays as it was.
    ASSERT_EQ(doc.CopyClipIndexList(doc.clipIndex, doc.clipIndex), 1);
    EXPECT_EQ(clipIndexOf(doc.clipIndex), clipsBefore);
  }
  EXPECT_EQ(memtest::LiveBlocks(), live);  // the document frees all four lists
}

TEST(IndexUndo, RunningOutOfMemoryChangesNothing) {
  DocumentIndexes doc;
  ASSERT_EQ(doc.AddClipIndexMark(kClip, 0, 1, "1", 10, "note one"), 1);
  ASSERT_EQ(doc.AddClipIndexMark(kClip, 0, 1, "2", 20, "note two"), 1);
  ASSERT_EQ(doc.AddClipIndexMark("/b.avi", 0, 3, "1", 30, "b"), 1);
  ASSERT_EQ(doc.AddTimelineIndexEntry(1000, "1", "n1"), 1);
  ASSERT_EQ(doc.AddTimelineIndexEntry(2000, "2", "n2"), 1);
  ASSERT_EQ(doc.AddClipIndexMark("/old.avi", 0, 1, "9", 0, "old"), 1);
  // The undo lists get just the tail of each live list: one record of three and one entry of two.
  // They therefore differ from the live lists, and a failed copy that had already written its
  // target would show.
  ASSERT_EQ(doc.CopyClipIndexList(doc.clipIndex->next->next, doc.clipIndexUndo), 1);
  ASSERT_EQ(doc.CopyTimelineIndexList(doc.timelineIndex->next, doc.timelineIndexUndo), 1);
  const auto clips = clipIndexOf(doc.clipIndex);
  const auto clipsUndo = clipIndexOf(doc.clipIndexUndo);
  const auto entries = timelineIndexOf(doc.timelineIndex);
  const auto entriesUndo = timelineIndexOf(doc.timelineIndexUndo);
  const std::size_t live = memtest::LiveBlocks();

  // Each allocation (records and text blocks) in turn fails; every operation fails whole.
  for (unsigned n = 1; n <= 40; ++n) {
    memtest::FailNthAllocation(n);
    const int copied = doc.CopyClipIndexList(doc.clipIndex, doc.clipIndexUndo);
    memtest::ResetFailures();
    if (copied == 1) break;
    EXPECT_EQ(clipIndexOf(doc.clipIndexUndo), clipsUndo) << n;
    EXPECT_EQ(memtest::LiveBlocks(), live) << n;
  }
  EXPECT_EQ(clipIndexOf(doc.clipIndexUndo), clips);
  // The short undo list is put back, since the block counts below are compared with a number taken
  // while it was in place.
  ASSERT_EQ(doc.CopyClipIndexList(doc.clipIndex->next->next, doc.clipIndexUndo), 1);

  // Two entries of two texts each: any of the four blocks.
  for (unsigned n = 1; n <= 4; ++n) {
    memtest::FailNthAllocation(n);
    EXPECT_EQ(doc.CopyTimelineIndexList(doc.timelineIndex, doc.timelineIndexUndo), 0) << n;
    memtest::ResetFailures();
    EXPECT_EQ(timelineIndexOf(doc.timelineIndexUndo), entriesUndo) << n;
    EXPECT_EQ(memtest::LiveBlocks(), live) << n;
  }
  // A number and a note: either block.
  for (unsigned n = 1; n <= 2; ++n) {
    // The failure is armed anew for each of the three calls, as the countdown starts from the next
    // allocation.
    memtest::FailNthAllocation(n);
    EXPECT_EQ(doc.AddTimelineIndexEntry(1500, "3", "n3"), 0) << n;
    memtest::FailNthAllocation(n);
    EXPECT_EQ(doc.AddClipIndexMark(kClip, 0, 1, "3", 40, "n3"), 0) << n;
    memtest::FailNthAllocation(n);
    // This path has no record yet, so a failure must not leave a new empty one behind; the
    // comparison of the whole list below would show it.
    EXPECT_EQ(doc.AddClipIndexMark("/new.avi", 0, 1, "1", 0, "n"), 0) << n;
    memtest::ResetFailures();
    EXPECT_EQ(timelineIndexOf(doc.timelineIndex), entries) << n;
    EXPECT_EQ(clipIndexOf(doc.clipIndex), clips) << n;
    EXPECT_EQ(memtest::LiveBlocks(), live) << n;
  }
}

TEST(IndexUndo, TheTimelineDocumentHoldsAndFreesItsIndexes) {
  const std::size_t live = memtest::LiveBlocks();
  {
    CTestDoc doc;
    EXPECT_EQ(doc.clipIndex, nullptr);
    EXPECT_EQ(doc.timelineIndex, nullptr);
    ASSERT_EQ(doc.AddTimelineIndexEntry(1000, "1", ""), 1);
    ASSERT_EQ(doc.AddClipIndexMark(kClip, 0, 1, "1", 10, "n"), 1);
    ASSERT_EQ(doc.CopyClipIndexList(doc.clipIndex, doc.clipIndexUndo), 1);
    ASSERT_EQ(doc.CopyTimelineIndexList(doc.timelineIndex, doc.timelineIndexUndo), 1);
    // Without this check the final comparison would also hold if the document had allocated
    // nothing.
    EXPECT_GT(memtest::LiveBlocks(), live);
  }
  EXPECT_EQ(memtest::LiveBlocks(), live);
}
